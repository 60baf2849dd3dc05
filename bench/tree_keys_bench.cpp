// A key in the structure tree, offscreen, when one entry's name is odd: the
// key sent to the tree up to the tree painted again, for Down, End, Home
// and a typed "l" in turn, in projects of three entries whose middle one is
// named with 64 Ki, 1 Mi and 16 Mi characters (and 16 Mi after a quote,
// which the caption rule reads further), with "e" and 5,000 combining
// acute accents, and with a right-to-left override; beside the same keys in
// a project of three short names, the reference. Then at 1,000,000 entries:
// one of them named with 16 Mi characters, beside all of them short. And
// in each, clicks on captions, wheel steps, resizes of the window and the
// load itself: ReloadFile to the tree painted, beside the file read into
// fresh memory as the reader reads it, the floor of any load.
#include "bench_support.h"
#include "file_reader.h"
#include "frm_yrt_browser.h"
#include "structure_tree.h"
#include "yrt_application.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A project of three entries, the middle one named name (UTF-8, no markup).
std::string writeThreeEntries(const std::string& folder, const std::string& file,
                              const std::string& name) {
    const std::string path = folder + "/" + file;
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project><globals/><files>"
           "<file><name>first.txt</name><source>eA==</source></file>"
           "<file><name>"
        << name
        << "</name><source>eA==</source></file>"
           "<file><name>last.txt</name><source>eA==</source></file>"
           "</files></project>\n";
    return path;
}

// A project of 1,000,000 short-named entries, 50,000 of them globals; the
// middle one of the files named middle when it is given.
std::string writeMillion(const std::string& folder, const std::string& file,
                         const std::string& middle) {
    const std::string path = folder + "/" + file;
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project><globals>\n";
    for (int i = 0; i < 1'000'000; ++i) {
        if (i == 50'000) {
            out << "</globals><files>\n";
        }
        out << "<file><name>";
        if (i == 500'000 && !middle.empty()) {
            out << middle;
        } else {
            out << "src/core/value_" << i << ".txt";
        }
        out << "</name><source>eA==</source></file>\n";
    }
    out << "</files></project>\n";
    return path;
}

std::string repeated(const std::string& unit, std::size_t characters) {
    std::string text;
    text.reserve(characters + unit.size());
    while (text.size() < characters) {
        text += unit;
    }
    text.resize(characters);
    return text;
}

struct Figures {
    double readSeconds = 0; // the file read into fresh memory: the load's floor
    double loadSeconds = 0;
    double medianKey = 0;
    double slowestKey = 0;
    double medianClick = 0;
    double medianWheel = 0;
    double medianResize = 0;
};

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// Loads the project and plays keys, clicks, wheel steps and resizes at the
// tree, each to the tree painted, rounds times over.
Figures play(TfrmYRTBrowser& window, const std::string& path, int rounds) {
    Figures figures;
    yrt::StructureTree* tree = window.vtStructure;
    QWidget* viewport = tree->viewport();
    const auto painted = [&] {
        QCoreApplication::processEvents();
        viewport->repaint();
    };
    std::vector<double> loads;
    for (int round = 0; round < 5; ++round) {
        loads.push_back(secondsOf([&] {
            window.ReloadFile(QString::fromStdString(path));
            painted();
        }));
    }
    figures.loadSeconds = median(loads);
    std::vector<double> reads;
    for (int round = 0; round < 5; ++round) {
        reads.push_back(secondsOf([&] {
            if (!yrt::readProjectFile(path)) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                std::exit(1);
            }
        }));
    }
    figures.readSeconds = median(reads);
    tree->setFocus();
    QCoreApplication::processEvents();

    std::vector<double> keys;
    // "l" finds "long name/..." and "last.txt" in turn.
    const std::array<std::pair<Qt::Key, QString>, 5> kKeys = {{{Qt::Key_Down, {}},
                                                               {Qt::Key_Down, {}},
                                                               {Qt::Key_End, {}},
                                                               {Qt::Key_Home, {}},
                                                               {Qt::Key_L, QStringLiteral("l")}}};
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [key, text] : kKeys) {
            keys.push_back(secondsOf([&] {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                QCoreApplication::sendEvent(tree, &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
                QCoreApplication::sendEvent(tree, &release);
                painted();
            }));
        }
    }
    figures.medianKey = median(keys);
    figures.slowestKey = *std::max_element(keys.begin(), keys.end());

    // Clicks on the captions of the third, fourth and fifth rows from the
    // top (first.txt, the odd name and last.txt in the three-entry trees).
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &home);
    tree->horizontalScrollBar()->setValue(0);
    painted();
    const int rowHeight = std::max(tree->sizeHintForRow(0), 1);
    std::vector<double> clicks;
    for (int round = 0; round < rounds; ++round) {
        for (int row = 2; row < 5; ++row) {
            const QModelIndex index = tree->indexAt(QPoint(1, row * rowHeight + rowHeight / 2));
            const QPointF at(tree->captionRect(index).topLeft() + QPoint(8, rowHeight / 2));
            clicks.push_back(secondsOf([&] {
                QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(viewport, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(viewport, &release);
                painted();
            }));
        }
    }
    figures.medianClick = median(clicks);

    // Wheel steps down, right, up and left.
    std::vector<double> wheels;
    const QPointF middle(viewport->rect().center());
    for (int round = 0; round < rounds; ++round) {
        for (const QPoint step :
             {QPoint(0, -120), QPoint(-120, 0), QPoint(0, 120), QPoint(120, 0)}) {
            wheels.push_back(secondsOf([&] {
                QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), step,
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(viewport, &wheel);
                painted();
            }));
        }
    }
    figures.medianWheel = median(wheels);

    // The window a little narrower and back, the tree laid out again.
    std::vector<double> resizes;
    const QSize size = window.size();
    for (int round = 0; round < rounds; ++round) {
        for (const int narrower : {40, 0}) {
            resizes.push_back(secondsOf([&] {
                window.resize(size.width() - narrower, size.height());
                painted();
            }));
        }
    }
    figures.medianResize = median(resizes);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const yrt::bench::FreshFolder folder("yrt-tree-keys");
    struct Case {
        const char* label;
        std::string path;
    };
    const std::string accents = "e" + [] {
        std::string marks;
        for (int i = 0; i < 5000; ++i) {
            marks += "\xCC\x81"; // U+0301
        }
        return marks;
    }();
    const std::vector<Case> cases = {
        {"three short names (reference)", writeThreeEntries(folder.path(), "short.yrt", "b.txt")},
        {"64 Ki-character name",
         writeThreeEntries(folder.path(), "64k.yrt", repeated("long name/", std::size_t{1} << 16))},
        {"1 Mi-character name",
         writeThreeEntries(folder.path(), "1m.yrt", repeated("long name/", std::size_t{1} << 20))},
        {"16 Mi-character name",
         writeThreeEntries(folder.path(), "16m.yrt", repeated("long name/", std::size_t{1} << 24))},
        {"16 Mi characters after a quote",
         writeThreeEntries(folder.path(), "16m-quote.yrt",
                           "&quot;" + repeated("long name/", (std::size_t{1} << 24) - 1))},
        {"\"e\" and 5,000 combining accents",
         writeThreeEntries(folder.path(), "marks.yrt", accents)},
        {"right-to-left override name",
         writeThreeEntries(folder.path(), "rlo.yrt", "report\xE2\x80\xAEtxt.exe")},
    };
    const std::vector<Case> millions = {
        {"1,000,000 short names (reference)", writeMillion(folder.path(), "million.yrt", {})},
        {"one of them with 16 Mi characters",
         writeMillion(folder.path(), "million-16m.yrt",
                      repeated("long name/", std::size_t{1} << 24))},
    };

    yrt::YrtApplication app(argc, argv);
    TfrmYRTBrowser window;
    window.resize(900, 600);
    window.show();
    QCoreApplication::processEvents();

    constexpr int kRounds = 15;
    std::vector<Figures> figures;
    for (const Case& each : cases) {
        play(window, each.path, 2); // once untimed, so that every case starts warm
        figures.push_back(play(window, each.path, kRounds));
    }
    std::vector<Figures> millionFigures;
    for (const Case& each : millions) {
        play(window, each.path, 2);
        millionFigures.push_back(play(window, each.path, kRounds));
    }

    const auto print = [](const std::vector<Case>& rows, const std::vector<Figures>& measured) {
        const double reference = measured.front().medianKey;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Figures& f = measured[i];
            std::printf("  %-34s %8.1f %8.1f %8.3f %8.3f %8.3f %8.3f %8.3f %9.3f\n", rows[i].label,
                        f.readSeconds * 1e3, f.loadSeconds * 1e3, f.medianKey * 1e3,
                        f.slowestKey * 1e3, f.medianClick * 1e3, f.medianWheel * 1e3,
                        f.medianResize * 1e3, (f.medianKey - reference) * 1e3);
        }
    };
    std::printf(
        "in the tree, to the tree painted, offscreen, in ms: medians of %d keys (Down, "
        "Down, End, Home,\n\"l\" to find) and the slowest, of %d clicks on a caption, %d "
        "wheel steps and %d resizes; the load, and the file read into fresh memory (its floor),\n"
        "medians of 5:\n",
        kRounds * 5, kRounds * 3, kRounds * 4, kRounds * 2);
    std::printf("  %-34s %8s %8s %8s %8s %8s %8s %8s %9s\n", "name(s)", "read", "load", "key",
                "slowest", "click", "wheel", "resize", "key - ref");
    print(cases, figures);
    print(millions, millionFigures);
    std::printf("  target: every key, click, wheel step, resize and load within 16 ms of the "
                "reference\n  (three short names; 1,000,000 short names)\n");
    return 0;
}
