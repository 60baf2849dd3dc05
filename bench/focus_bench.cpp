// Focusing an entry of a 1,000,000-entry project, offscreen: the focus
// change through the window's handler up to the text set in the source view,
// before paint, for entries at the start, the middle and the end of the
// list; beside it, resolving the same entries the way the rule is written,
// by FindSourceNode walking the list afresh for the entry's key, and by an
// index that resolves on request (yrtcat's for one entry), from the entry
// without a key. First, the peak memory the load of that project takes.
#include "bench_support.h"
#include "frm_yrt_browser.h"
#include "project_generator.h"
#include "project_index.h"
#include "structure_model.h"
#include "structure_tree.h"
#include "yrt_application.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

// Starts the peak resident size afresh from the current one.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    yrt::YrtApplication app(argc, argv);
    yrt::bench::GeneratorOptions million;
    million.entries = 1'000'000;
    million.approximateBytes = std::size_t{150} << 20;
    const QString path =
        QString::fromStdString(yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), million));

    TfrmYRTBrowser window;
    window.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    resetPeak();
    const std::size_t before = statusBytes("VmRSS");
    window.ReloadFile(path);
    window.vtStructure->viewport()->repaint();
    QCoreApplication::processEvents();
    const std::size_t growth = statusBytes("VmHWM") - before;
    const auto fileBytes = static_cast<double>(QFileInfo(path).size());
    std::printf("ReloadFile to the tree painted: peak memory growth %.0f MB, %.2f x the file "
                "(%.0f MB; goal <= 1.5 x)\n",
                static_cast<double>(growth) / 1e6, static_cast<double>(growth) / fileBytes,
                fileBytes / 1e6);
    const yrt::ProjectIndex& files = *window.FXMLFiles;
    const QAbstractItemModel& model = *window.vtStructure->model();
    const int fileRows = model.rowCount(window.FNodeFiles);

    std::printf("%zu entries; focus = the focus change up to the text set in the view\n",
                files.size());
    const yrt::ProjectIndex onRequest(window.FXML, yrt::ProjectIndex::Sources::OnRequest);
    std::printf("%-8s %14s %22s %8s %18s\n", "entry", "focus (ms)", "FindSourceNode (ms)", "ratio",
                "on request (ms)");
    constexpr int kRounds = 21;
    for (const auto& [label, row] :
         {std::pair{"first", 0}, {"middle", fileRows / 2}, {"last", fileRows - 1}}) {
        const QModelIndex target = model.index(row, 0, window.FNodeFiles);
        const QModelIndex other = model.index(row == 0 ? 1 : row - 1, 0, window.FNodeFiles);
        const double focus = yrt::bench::medianSeconds(
            kRounds, [&] { window.vtStructure->setCurrentIndex(other); },
            [&] { window.vtStructure->setCurrentIndex(target); });
        const auto entry = static_cast<std::size_t>(yrt::StructureModel::payload(target));
        const std::string key(files.key(entry));
        const yrt::XmlElement* found = nullptr;
        const double walk = yrt::bench::medianSeconds(
            kRounds, [] {}, [&] { found = yrt::FindSourceNode(*window.FXML, key); });
        const yrt::XmlElement* resolved = nullptr;
        const double request = yrt::bench::medianSeconds(
            kRounds, [] {}, [&] { resolved = onRequest.source(entry); });
        if (found != files.source(entry) || resolved != found) {
            std::fprintf(stderr, "entry %zu resolves elsewhere\n", entry);
            return 1;
        }
        std::printf("%-8s %14.4f %22.4f %8.0fx %18.4f\n", label, focus * 1e3, walk * 1e3,
                    walk / focus, request * 1e3);
    }
    std::printf("goal: focus <= 1 ms wherever the entry stands\n");
    return 0;
}
