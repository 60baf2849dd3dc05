// Loading a 200 MB, 100,000-entry project file and reading every entry's
// name: our reader against pugixml and the page-cache floor, in one run.
#include "bench_support.h"
#include "project_generator.h"
#include "xml_reader.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>

namespace {

std::string& projectPath() {
    static std::string path;
    return path;
}

// Every name element's text, as the index will need them.
std::size_t walkNames(const yrt::XmlDocument& document) {
    std::size_t bytes = 0;
    const yrt::XmlElement* node = document.root().firstChild();
    while (node != nullptr) {
        if (node->name() == "name") {
            bytes += yrt::GetNodeText(node).size();
        }
        node = node->nextInDocumentOrder();
    }
    return bytes;
}

std::size_t walkNames(const pugi::xml_document& document) {
    std::size_t bytes = 0;
    for (const pugi::xpath_node& name : document.select_nodes("//name")) {
        bytes += std::string(name.node().child_value()).size();
    }
    return bytes;
}

void PageCacheFloor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(yrt::bench::streamFile(projectPath()));
    }
}

void OursLoadAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        yrt::XmlDocument document;
        if (!yrt::XMLLoadFromFile(document, projectPath())) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(walkNames(document));
    }
}

void PugixmlLoadAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_file(projectPath().c_str())) {
            state.SkipWithError("pugixml load failed");
            return;
        }
        benchmark::DoNotOptimize(walkNames(document));
    }
}

BENCHMARK(PageCacheFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(OursLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PugixmlLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    yrt::bench::GeneratorOptions options; // 100,000 entries, about 206 MB
    projectPath() = yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), options);
    const double size = static_cast<double>(yrt::bench::fileSize(projectPath()));
    yrt::bench::streamFile(projectPath()); // into the page cache

    yrt::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto oursOnce = [] {
        yrt::XmlDocument document;
        yrt::XMLLoadFromFile(document, projectPath());
        benchmark::DoNotOptimize(walkNames(document));
    };
    const auto pugixmlOnce = [] {
        pugi::xml_document document;
        document.load_file(projectPath().c_str());
        benchmark::DoNotOptimize(walkNames(document));
    };
    const std::size_t growth = yrt::bench::peakMemoryGrowth(oursOnce);
    const double oursCold = yrt::bench::coldSeconds(oursOnce);
    const double pugiCold = yrt::bench::coldSeconds(pugixmlOnce);
    const double ours = reporter.seconds("OursLoadAndWalk");
    const double pugi = reporter.seconds("PugixmlLoadAndWalk");
    const double floor = reporter.seconds("PageCacheFloor");
    std::printf("\nfile: %s, %.1f MB, %zu entries\n", projectPath().c_str(), size / 1e6,
                options.entries);
    std::printf("%-28s %12s %12s\n", "", "warm s", "cold s");
    std::printf("%-28s %12.3f %12s\n", "page-cache floor", floor, "");
    std::printf("%-28s %12.3f %12.3f\n", "ours: load + walk names", ours, oursCold);
    std::printf("%-28s %12.3f %12.3f\n", "pugixml: load + walk names", pugi, pugiCold);
    std::printf("ours / pugixml: warm %.3f, cold %.3f (target <= 0.25)\n", ours / pugi,
                oursCold / pugiCold);
    std::printf("ours / page-cache floor: warm %.2f (aim 4)\n", ours / floor);
    std::printf("peak memory growth / file size: %.3f (target <= 1.2)\n",
                static_cast<double>(growth) / size);
    return 0;
}
