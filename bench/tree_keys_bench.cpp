// A key in the structure tree, offscreen, when one entry's name is odd: the
// key sent to the tree up to the tree painted again, for Down, End, Home
// and a typed "l" in turn, in projects of three entries whose middle one is
// named with 64 Ki, 1 Mi and 16 Mi characters, with "e" and 5,000 combining
// acute accents, and with a right-to-left override; beside the same keys in
// a project of three short names, the reference. Then at 1,000,000 entries:
// one of them named with 16 Mi characters, beside all of them short. And
// the load of each: ReloadFile to the tree painted.
#include "bench_support.h"
#include "frm_yrt_browser.h"
#include "structure_tree.h"
#include "yrt_application.h"

#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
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
    double loadSeconds = 0;
    double medianKey = 0;
    double slowestKey = 0;
};

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Loads the project and plays the keys at the tree, each to the tree
// painted, rounds times over.
Figures play(TfrmYRTBrowser& window, const std::string& path, int rounds) {
    Figures figures;
    yrt::StructureTree* tree = window.vtStructure;
    figures.loadSeconds = secondsOf([&] {
        window.ReloadFile(QString::fromStdString(path));
        QCoreApplication::processEvents();
        tree->viewport()->repaint();
    });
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
                QCoreApplication::processEvents();
                tree->viewport()->repaint();
            }));
        }
    }
    std::sort(keys.begin(), keys.end());
    figures.medianKey = keys[keys.size() / 2];
    figures.slowestKey = keys.back();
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
            std::printf("  %-34s %10.1f %10.3f %10.3f %12.3f\n", rows[i].label,
                        measured[i].loadSeconds * 1e3, measured[i].medianKey * 1e3,
                        measured[i].slowestKey * 1e3, (measured[i].medianKey - reference) * 1e3);
        }
    };
    std::printf("a key in the tree (Down, End, Home, \"l\" to find) to the tree painted, median "
                "of %d, offscreen:\n",
                kRounds * 5);
    std::printf("  %-34s %10s %10s %10s %12s\n", "middle entry's name", "load ms", "key ms",
                "slowest", "key - ref ms");
    print(cases, figures);
    print(millions, millionFigures);
    std::printf("  target: every key within 16 ms of the reference\n");
    return 0;
}
