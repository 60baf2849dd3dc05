// Loading a 200 MB, 100,000-entry project file and reading every entry's
// name: our reader against pugixml and the page-cache floor, in one run.
// Then the same project, with accented names, written in UTF-8, in UTF-16LE
// and in windows-1252: the converted encodings beside UTF-8.
#include "bench_support.h"
#include "project_generator.h"
#include "xml_reader.h"
#include "yrtcat.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Beside the wall time, each benchmark's CPU time: on a machine shared with
// other work the wall time of a load varies more than its CPU time does.
class Reporter : public yrt::bench::CollectingReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        CollectingReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                cpuSeconds_[run.run_name.function_name] =
                    run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }
    [[nodiscard]] double cpuSeconds(const std::string& name) const {
        const auto found = cpuSeconds_.find(name);
        return found == cpuSeconds_.end() ? 0.0 : found->second;
    }

  private:
    std::map<std::string, double> cpuSeconds_;
};

std::string& projectPath() {
    static std::string path;
    return path;
}

// The accented project in UTF-8, UTF-16LE and windows-1252.
constexpr std::array<yrt::bench::FileEncoding, 3> kEncodings = {
    yrt::bench::FileEncoding::Utf8, yrt::bench::FileEncoding::Utf16Le,
    yrt::bench::FileEncoding::Windows1252};
std::array<std::string, 3>& encodedPaths() {
    static std::array<std::string, 3> paths;
    return paths;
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

// pugixml's side of indexing: the same keys, by the same walk.
std::size_t pugixmlKeys(const pugi::xml_document& document) {
    std::vector<std::string> keys;
    const auto projects = document.select_nodes("//project");
    for (const char* section : {"globals", "files"}) {
        const std::string path = std::string("//project/") + section + "/file[name=\"";
        for (const pugi::xpath_node& project : projects) {
            for (const pugi::xml_node list : project.node().children(section)) {
                for (const pugi::xml_node file : list.children("file")) {
                    for (const pugi::xml_node name : file.children("name")) {
                        keys.push_back(path + name.child_value() + "\"]");
                    }
                }
            }
        }
    }
    return keys.size();
}

void yrtcatListing() {
    std::ofstream out("/dev/null", std::ios::binary);
    const char* argv[] = {"yrtcat", projectPath().c_str()};
    std::ofstream err("/dev/null");
    benchmark::DoNotOptimize(yrt::yrtcatMain(2, argv, out, err));
}

void pugixmlIndex() {
    pugi::xml_document document;
    document.load_file(projectPath().c_str());
    benchmark::DoNotOptimize(pugixmlKeys(document));
}

void YrtcatListing(benchmark::State& state) {
    for (auto _ : state) {
        yrtcatListing();
    }
}

void PugixmlLoadAndKeys(benchmark::State& state) {
    for (auto _ : state) {
        pugixmlIndex();
    }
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

void loadAndWalk(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        yrt::XmlDocument document;
        if (!yrt::XMLLoadFromFile(document, path)) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(walkNames(document));
    }
}

void AccentedUtf8(benchmark::State& state) {
    loadAndWalk(state, encodedPaths()[0]);
}
void AccentedUtf16Le(benchmark::State& state) {
    loadAndWalk(state, encodedPaths()[1]);
}
void AccentedWindows1252(benchmark::State& state) {
    loadAndWalk(state, encodedPaths()[2]);
}

BENCHMARK(PageCacheFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(OursLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PugixmlLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(YrtcatListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PugixmlLoadAndKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(AccentedUtf8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AccentedUtf16Le)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AccentedWindows1252)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    yrt::bench::GeneratorOptions options; // 100,000 entries, about 206 MB
    projectPath() = yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), options);
    const double size = static_cast<double>(yrt::bench::fileSize(projectPath()));
    yrt::bench::streamFile(projectPath()); // into the page cache
    for (std::size_t i = 0; i < kEncodings.size(); ++i) {
        yrt::bench::GeneratorOptions encoded;
        encoded.encoding = kEncodings[i];
        encoded.accentedNames = true;
        encodedPaths()[i] = yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), encoded);
        yrt::bench::streamFile(encodedPaths()[i]);
    }

    Reporter reporter;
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

    const double listing = reporter.seconds("YrtcatListing");
    const double pugiKeys = reporter.seconds("PugixmlLoadAndKeys");
    const double listingCold = yrt::bench::coldSeconds(yrtcatListing);
    const double pugiKeysCold = yrt::bench::coldSeconds(pugixmlIndex);
    std::printf("\nindexing: %-28s %12s %12s\n", "", "warm s", "cold s");
    std::printf("%-38s %12.3f %12.3f\n", "yrtcat listing (load, keys, captions)", listing,
                listingCold);
    std::printf("%-38s %12.3f %12.3f\n", "pugixml load + the same keys", pugiKeys, pugiKeysCold);
    std::printf("yrtcat listing / pugixml: warm %.3f, cold %.3f (target <= 0.35)\n",
                listing / pugiKeys, listingCold / pugiKeysCold);

    const double utf8 = reporter.seconds("AccentedUtf8");
    const double utf8Cpu = reporter.cpuSeconds("AccentedUtf8");
    std::printf("\nthe same project with accented names, load + walk names:\n");
    std::printf("%-14s %8s %10s %8s %10s %8s\n", "", "MB", "warm s", "/ UTF-8", "CPU s", "/ UTF-8");
    const char* labels[] = {"UTF-8", "UTF-16LE", "windows-1252"};
    const char* names[] = {"AccentedUtf8", "AccentedUtf16Le", "AccentedWindows1252"};
    for (std::size_t i = 0; i < kEncodings.size(); ++i) {
        const double seconds = reporter.seconds(names[i]);
        const double cpu = reporter.cpuSeconds(names[i]);
        std::printf("%-14s %8.1f %10.3f %8.2f %10.3f %8.2f\n", labels[i],
                    static_cast<double>(yrt::bench::fileSize(encodedPaths()[i])) / 1e6, seconds,
                    seconds / utf8, cpu, cpu / utf8Cpu);
    }
    std::printf("target: UTF-16LE and windows-1252 at most 2 x UTF-8\n");
    return 0;
}
