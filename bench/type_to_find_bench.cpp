// Type-to-find at 1,000,000 entries, offscreen: one key typed to the tree
// after a pause, from the "Globals" row in view, that matches nothing ("q"),
// and one that matches only the very last entry ("z"), each timed from the
// key event to the tree's answer (the search, and for a match the focus
// change and the entry shown), the repaint that follows left out; beside
// them, the same keys typed to a QTreeView over the same model, which runs
// Qt's own search row by row. Then a second key that finds nothing after a
// first that a sixth of the entries start with, the repaint for reference,
// and what making the caption initials adds to a load.
#include "bench_support.h"
#include "caption_initials.h"
#include "frm_yrt_browser.h"
#include "project_index.h"
#include "structure_model.h"
#include "structure_tree.h"
#include "yrt_application.h"

#include <QKeyEvent>
#include <QStatusBar>
#include <QTreeView>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::size_t kEntries = 1'000'000;
constexpr std::size_t kGlobals = 50'000;

// Names shaped like a source tree, as the other benchmarks' projects have
// them; none starts with "q" or "z", but the last, "zz/last_entry.txt".
std::string writeProject(const std::string& folder) {
    const std::string path = folder + "/type-to-find-" + std::to_string(kEntries) + "-entries.yrt";
    if (std::filesystem::exists(path)) {
        return path;
    }
    constexpr std::array<std::string_view, 12> folders = {
        "src", "core", "ui", "net", "db", "util", "tests", "docs", "tools", "model", "io", "app"};
    constexpr std::array<std::string_view, 8> words = {"value", "result", "index",  "buffer",
                                                       "count", "table",  "status", "record"};
    constexpr std::array<std::string_view, 4> extensions = {".pas", ".cpp", ".h", ".txt"};
    std::mt19937_64 random(3);
    const auto pick = [&random](const auto& pool) { return pool[random() % pool.size()]; };
    std::filesystem::create_directories(folder);
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project>\n<globals>\n";
        for (std::size_t i = 0; i < kEntries; ++i) {
            if (i == kGlobals) {
                out << "</globals>\n<files>\n";
            }
            out << "<file><name>";
            if (i + 1 == kEntries) {
                out << "zz/last_entry.txt";
            } else {
                out << pick(folders) << '/' << pick(folders) << '/' << pick(words) << '_' << i
                    << pick(extensions);
            }
            out << "</name><source>eA==</source></file>\n";
        }
        out << "</files>\n</project>\n";
    }
    std::filesystem::rename(partial, path);
    return path;
}

// A key typed to a tree, as a keyboard gives it.
void typeKey(QTreeView& tree, const QString& text) {
    const int key = text.front().toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&tree, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&tree, &release);
}

// With no keyboard interval, a moment is a pause.
void waitAMoment() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    yrt::YrtApplication app(argc, argv);
    const QString path = QString::fromStdString(writeProject(yrt::bench::dataFolder()));

    TfrmYRTBrowser window;
    window.show();
    QCoreApplication::processEvents();
    const double reload = yrt::bench::medianSeconds(
        3, [] {}, [&] { window.ReloadFile(path); });
    if (window.StatusBar->currentMessage() != QStringLiteral("Loaded")) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return 1;
    }
    window.vtStructure->viewport()->repaint();
    QCoreApplication::processEvents();
    const yrt::ProjectIndex& index = *window.FXMLFiles;
    const double initials = yrt::bench::medianSeconds(
        5, [] {}, [&] { const yrt::CaptionInitials made(index); });

    yrt::StructureModel& model = *window.structureModel();
    QTreeView qts;
    qts.setHeaderHidden(true);
    qts.setUniformRowHeights(true);
    qts.setModel(&model);
    qts.expand(window.FNodeGlobals);
    qts.expand(window.FNodeFiles);
    qts.resize(window.vtStructure->size());
    qts.show();
    QCoreApplication::processEvents();

    const QModelIndex lastEntry =
        model.index(model.rowCount(window.FNodeFiles) - 1, 0, window.FNodeFiles);
    QApplication::setKeyboardInputInterval(0);
    struct Case {
        const char* label;
        QString key;
        QModelIndex expected;
    };
    const std::array<Case, 2> cases = {
        Case{"matches nothing (\"q\")", QStringLiteral("q"), QModelIndex(window.FNodeGlobals)},
        Case{"matches the last entry (\"z\")", QStringLiteral("z"), lastEntry}};
    std::printf("%zu entries (%zu globals); one key after a pause, from the Globals row, to the "
                "tree's answer before it repaints;\n"
                "ours split into finding the row (the model asked for each group's match) and "
                "the focus change\n",
                index.size(), kGlobals);
    std::printf("%-30s %10s %10s %10s %12s %10s\n", "key", "ours (ms)", "finding", "focus",
                "Qt's (ms)", "Qt / ours");
    for (const Case& c : cases) {
        const auto fromGlobals = [&](QTreeView& tree) {
            tree.setCurrentIndex(window.FNodeGlobals);
            tree.viewport()->repaint();
            waitAMoment();
        };
        // Ours: the window's tree, whose focus change shows the entry.
        const double ours = yrt::bench::medianSeconds(
            21, [&] { fromGlobals(*window.vtStructure); },
            [&] { typeKey(*window.vtStructure, c.key); });
        if (window.vtStructure->currentIndex() != c.expected) {
            std::fprintf(stderr, "ours focused another row for %s\n", c.label);
            return 1;
        }
        const double finding = yrt::bench::medianSeconds(
            21, [] {},
            [&] {
                for (const QModelIndex& group : {QModelIndex(), QModelIndex(window.FNodeGlobals),
                                                 QModelIndex(window.FNodeFiles)}) {
                    static_cast<void>(model.findCaption(group, 0, c.key));
                }
            });
        const double focus = c.expected == window.FNodeGlobals
                                 ? 0.0
                                 : yrt::bench::medianSeconds(
                                       21, [&] { fromGlobals(*window.vtStructure); },
                                       [&] { window.vtStructure->setCurrentIndex(c.expected); });
        const double qtSearch = yrt::bench::medianSeconds(
            3, [&] { fromGlobals(qts); }, [&] { typeKey(qts, c.key); });
        if (qts.currentIndex() != c.expected) {
            std::fprintf(stderr, "Qt's search focused another row for %s\n", c.label);
            return 1;
        }
        std::printf("%-30s %10.3f %10.3f %10.3f %12.1f %9.0fx\n", c.label, ours * 1e3,
                    finding * 1e3, focus * 1e3, qtSearch * 1e3, qtSearch / ours);
    }
    std::printf("goal: ours <= 1 ms each; the focus change is QTreeView's own, as for any key "
                "that moves the focus that far (End)\n\n");

    // Two keys without a pause, from the Globals row: "t", which a sixth of
    // the entries start with, then a letter that makes it match nothing. The
    // second key compares in full every entry that starts with "t".
    const auto typeAfter = [&](QTreeView& tree, int rounds) {
        const double seconds = yrt::bench::medianSeconds(
            rounds,
            [&] {
                QApplication::setKeyboardInputInterval(0);
                tree.setCurrentIndex(window.FNodeGlobals);
                tree.viewport()->repaint();
                waitAMoment();
                typeKey(tree, QStringLiteral("t"));
                QApplication::setKeyboardInputInterval(3'600'000);
            },
            [&] { typeKey(tree, QStringLiteral("x")); });
        QApplication::setKeyboardInputInterval(0);
        return seconds;
    };
    const double oursTx = typeAfter(*window.vtStructure, 11);
    const double qtTx = typeAfter(qts, 3);
    std::printf("%-30s %10.3f %10s %10s %12.1f %9.0fx\n", "\"x\" after \"t\" (no match)",
                oursTx * 1e3, "", "", qtTx * 1e3, qtTx / oursTx);

    const double repaint = yrt::bench::medianSeconds(
        11, [&] { window.vtStructure->viewport()->update(); },
        [&] { window.vtStructure->viewport()->repaint(); });
    std::printf("\nfor reference: the tree's repaint after a key %.3f ms; ReloadFile %.0f ms, of "
                "which making the caption initials %.1f ms\n",
                repaint * 1e3, reload * 1e3, initials * 1e3);
    qts.setModel(nullptr);
    return 0;
}
