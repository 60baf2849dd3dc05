// The window's cost over the bare widgets, offscreen: ReloadFile of a 200 MB
// project to the tree painted once, and LoadFile of a 10 MB entry to the
// source view painted once, beside a bare QPlainTextEdit::setPlainText of
// the same text. And ReloadFile of one project written in UTF-8, UTF-16LE
// and windows-1252, the converted forms beside UTF-8.
#include "bench_support.h"
#include "file_reader.h"
#include "frm_yrt_browser.h"
#include "project_generator.h"
#include "source_view.h"
#include "structure_model.h"
#include "structure_tree.h"
#include "yrt_application.h"

#include <QPlainTextEdit>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The tree's model with one caption for every entry row, as a bare tree
// would show it.
class ConstantCaptionModel : public yrt::StructureModel {
  public:
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.isValid() && index.internalId() != 0) {
            return QStringLiteral("src/ui/file.cpp");
        }
        return yrt::StructureModel::data(index, role);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const std::string folder = yrt::bench::dataFolder();
    const std::string big = yrt::bench::cachedProjectFile(folder, yrt::bench::GeneratorOptions{});
    // Cold: the first read in a new process after an idle moment, each in a
    // child of its own, taken before the application starts threads that a
    // child would not have.
    const auto readAsTheReaderDoes = [&] {
        if (!yrt::readProjectFile(big)) {
            std::fprintf(stderr, "cannot read %s\n", big.c_str());
            std::exit(1);
        }
    };
    const double readFreshCold = yrt::bench::coldSeconds(readAsTheReaderDoes);
    const double readSmallPagesCold =
        yrt::bench::coldSeconds([&] { yrt::bench::readIntoSmallPages(big); });
    yrt::YrtApplication app(argc, argv);
    const std::string tenMegabytes = folder + "/single-entry-10M.yrt";
    if (!std::filesystem::exists(tenMegabytes)) {
        std::ofstream out(tenMegabytes, std::ios::binary);
        yrt::bench::writeSingleEntryProject(out, std::size_t{10} << 20, 5);
    }

    TfrmYRTBrowser window;
    window.show();
    QCoreApplication::processEvents();

    const QString bigPath = QString::fromStdString(big);
    // And ReloadFile cold: the window's first load, after the same idle moment.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double reloadCold = yrt::bench::medianSeconds(
        1, [] {},
        [&] {
            window.ReloadFile(bigPath);
            window.vtStructure->viewport()->repaint();
        });
    // The floor for the viewer: the file read into freshly allocated memory,
    // as its reader does before parsing.
    const double readFresh = yrt::bench::medianSeconds(
        5, [] {}, readAsTheReaderDoes);
    // Beside it, the same read into 4 KiB pages faulted one at a time, as a
    // reader that asks for nothing gets them.
    const double readSmallPages = yrt::bench::medianSeconds(
        5, [] {}, [&] { yrt::bench::readIntoSmallPages(big); });
    // And both with the page cache emptied before each, where we may.
    const double readFreshCacheCold = yrt::bench::pageCacheColdSeconds(3, readAsTheReaderDoes);
    const double reloadCacheCold = yrt::bench::pageCacheColdSeconds(3, [&] {
        window.ReloadFile(bigPath);
        window.vtStructure->viewport()->repaint();
    });
    yrt::bench::streamFile(big);
    const double reload = yrt::bench::medianSeconds(
        5, [] {},
        [&] {
            window.ReloadFile(bigPath);
            window.vtStructure->viewport()->repaint();
        });

    // ReloadFile of the same project with accented names in UTF-8, UTF-16LE
    // and windows-1252: the converted forms beside UTF-8.
    const std::array<yrt::bench::FileEncoding, 3> encodings = {
        yrt::bench::FileEncoding::Utf8, yrt::bench::FileEncoding::Utf16Le,
        yrt::bench::FileEncoding::Windows1252};
    std::vector<std::string> encodedPaths;
    std::vector<std::function<void()>> encodedReloads;
    for (const yrt::bench::FileEncoding encoding : encodings) {
        yrt::bench::GeneratorOptions encoded;
        encoded.encoding = encoding;
        encoded.accentedNames = true;
        encodedPaths.push_back(yrt::bench::cachedProjectFile(folder, encoded));
        yrt::bench::streamFile(encodedPaths.back());
        encodedReloads.emplace_back([&window, path = QString::fromStdString(encodedPaths.back())] {
            window.ReloadFile(path);
            window.vtStructure->viewport()->repaint();
        });
    }
    const std::vector<double> encodedReload =
        yrt::bench::medianSecondsTakingTurns(7, encodedReloads);

    window.ReloadFile(QString::fromStdString(tenMegabytes));
    const auto clearView = [&] {
        window.outSource->setDisplayText(QString());
        window.outSource->viewport()->repaint();
    };
    const double loadFile = yrt::bench::medianSeconds(7, clearView, [&] {
        window.LoadFile(0);
        window.outSource->viewport()->repaint();
    });
    const QString text = window.outSource->toPlainText();

    QPlainTextEdit bare;
    bare.setFont(window.outSource->font());
    bare.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    bare.resize(window.outSource->size());
    bare.show();
    QCoreApplication::processEvents();
    const double setPlainText = yrt::bench::medianSeconds(
        7,
        [&] {
            bare.setPlainText(QString());
            bare.viewport()->repaint();
        },
        [&] {
            bare.setPlainText(text);
            bare.viewport()->repaint();
        });

    // The first paint of a loaded 1,000,000-entry tree, beside a bare tree
    // view over a model of the same shape whose captions are one constant.
    yrt::bench::GeneratorOptions million;
    million.entries = 1'000'000;
    million.approximateBytes = std::size_t{150} << 20;
    const QString millionPath =
        QString::fromStdString(yrt::bench::cachedProjectFile(folder, million));
    // Both trees filled once; then each lays out and paints its 1,000,000
    // rows anew: sections expanded, Files scrolled to the top, painted.
    const double reloadAndPaint = yrt::bench::medianSeconds(
        1, [] {},
        [&] {
            window.ReloadFile(millionPath);
            window.vtStructure->viewport()->repaint();
        });
    const auto relayout = [](QTreeView& tree, const QModelIndex& globals,
                             const QModelIndex& files) {
        tree.collapseAll();
        tree.expand(globals);
        tree.expand(files);
        tree.scrollTo(files, QAbstractItemView::PositionAtTop);
        tree.viewport()->repaint();
    };
    const double firstPaint = yrt::bench::medianSeconds(
        5, [] {}, [&] { relayout(*window.vtStructure, window.FNodeGlobals, window.FNodeFiles); });

    ConstantCaptionModel constantModel;
    const QModelIndex globals = constantModel.addSection(-1, yrt::FileList::Globals);
    const QModelIndex files = constantModel.addSection(-2, yrt::FileList::Files);
    constantModel.appendEntries(globals, 0, 50'000);
    constantModel.appendEntries(files, 50'000, 950'000);
    QTreeView bareTree;
    bareTree.setHeaderHidden(true);
    bareTree.setUniformRowHeights(true);
    bareTree.setModel(&constantModel);
    bareTree.resize(window.vtStructure->size());
    bareTree.show();
    QCoreApplication::processEvents();
    const double bareFirstPaint = yrt::bench::medianSeconds(
        5, [] {}, [&] { relayout(bareTree, globals, files); });

    std::printf("ReloadFile + paint, 1,000,000 entries:              %8.1f ms\n",
                reloadAndPaint * 1e3);
    std::printf("lay out and paint 1,000,000 rows, ours:             %8.1f ms\n", firstPaint * 1e3);
    std::printf("the same, bare QTreeView with constant captions:    %8.1f ms\n",
                bareFirstPaint * 1e3);
    std::printf("first paint / bare tree: %.2f (target <= 2)\n\n", firstPaint / bareFirstPaint);
    std::printf("ReloadFile, 200 MB / 100,000 entries, tree painted: %8.1f ms\n", reload * 1e3);
    std::printf("the file read into fresh memory (the floor):         %8.1f ms\n", readFresh * 1e3);
    std::printf("  for reference, read into fresh 4 KiB pages:        %8.1f ms\n",
                readSmallPages * 1e3);
    std::printf("ReloadFile / floor: %.2f (target <= 1.3); / the 4 KiB read: %.2f\n",
                reload / readFresh, reload / readSmallPages);
    std::printf("cold (the first in a new process after an idle moment):\n");
    std::printf("  ReloadFile %.1f ms, floor %.1f ms, 4 KiB read %.1f ms; / floor %.2f, / 4 KiB "
                "read %.2f\n\n",
                reloadCold * 1e3, readFreshCold * 1e3, readSmallPagesCold * 1e3,
                reloadCold / readFreshCold, reloadCold / readSmallPagesCold);
    if (reloadCacheCold >= 0) {
        std::printf("page cache cold (emptied before each, median of 3):\n");
        std::printf("  ReloadFile %.1f ms, floor %.1f ms; / floor %.2f\n", reloadCacheCold * 1e3,
                    readFreshCacheCold * 1e3, reloadCacheCold / readFreshCacheCold);
    } else {
        std::printf("page cache cold: not measured (emptying the page cache takes root)\n");
    }
    std::printf("ReloadFile of the accented project, tree painted, median of 7 (taking turns):\n");
    const std::array<const char*, 3> encodingLabels = {"UTF-8", "UTF-16LE", "windows-1252"};
    for (std::size_t i = 0; i < encodedReload.size(); ++i) {
        std::printf("  %-14s %7.1f MB %8.1f ms  %5.2f x UTF-8\n", encodingLabels[i],
                    static_cast<double>(yrt::bench::fileSize(encodedPaths[i])) / 1e6,
                    encodedReload[i] * 1e3, encodedReload[i] / encodedReload[0]);
    }
    std::printf("  target: UTF-16LE and windows-1252 at most 1.5 x UTF-8\n");
    std::printf("LoadFile, 10 MB entry, source view painted:        %8.1f ms\n", loadFile * 1e3);
    std::printf("bare QPlainTextEdit::setPlainText, same text:      %8.1f ms\n",
                setPlainText * 1e3);
    std::printf("LoadFile / bare widget: %.2f (target <= 1.2)\n", loadFile / setPlainText);
    return 0;
}
