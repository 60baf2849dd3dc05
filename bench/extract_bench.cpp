// Extracting every entry of the 200 MB, 100,000-entry project into a fresh
// folder, beside decoding the same payloads with OpenSSL into memory, in one
// run. The phases of an extraction are timed on their own as well, to show
// what dominates: decoding alone, and making the files with nothing in them,
// on one thread and on as many as extraction takes. Then yrtcat -x as a
// whole process beside GNU tar -x of the same tree (an uncompressed archive
// made from our own extraction), each into a fresh empty folder per run.
#include "bench_support.h"
#include "entry_text.h"
#include "extract.h"
#include "extraction_tree.h"
#include "process_run.h"
#include "project_generator.h"
#include "project_index.h"
#include "xml_reader.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr unsigned kThreadCounts[] = {1, 2, 4, 6, 8, 12};

struct Fixture {
    yrt::ProjectIndex entries;
    yrt::ProjectIndex emptyEntries; // the same names, every content empty
    std::vector<std::string> paths; // where extraction puts each entry
    std::size_t payloadBytes = 0;
};

void appendEscaped(std::string& xml, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        default:
            xml += c;
        }
    }
}

yrt::ProjectIndex load(const std::string& path) {
    auto document = std::make_shared<yrt::XmlDocument>();
    if (!yrt::XMLLoadFromFile(*document, path)) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        std::exit(1);
    }
    return yrt::ProjectIndex(document);
}

// A project of the same entries in the same order with nothing in them.
yrt::ProjectIndex withoutContent(const yrt::ProjectIndex& entries, const std::string& path) {
    std::string xml = "<project><globals>";
    for (const yrt::FileList list : {yrt::FileList::Globals, yrt::FileList::Files}) {
        if (list == yrt::FileList::Files) {
            xml += "</globals><files>";
        }
        for (std::size_t entry = 0; entry < entries.size(); ++entry) {
            if (entries.list(entry) == list) {
                xml += "<file><name>";
                appendEscaped(xml, entries.name(entry));
                xml += "</name><source></source></file>";
            }
        }
    }
    xml += "</files></project>";
    std::ofstream(path, std::ios::binary) << xml;
    return load(path);
}

Fixture& fixture() {
    static Fixture f;
    return f;
}

void setUp() {
    Fixture& f = fixture();
    const std::string path = yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), {});
    f.entries = load(path);
    f.emptyEntries = withoutContent(f.entries, path + ".empty.yrt");
    for (std::size_t entry = 0; entry < f.entries.size(); ++entry) {
        std::string where(yrt::listCaption(f.entries.list(entry)));
        where += '/';
        where += f.entries.name(entry);
        f.paths.push_back(std::move(where));
        if (const yrt::XmlElement* source = f.entries.source(entry); source != nullptr) {
            f.payloadBytes += source->rawText().size();
        }
    }
}
// Every entry of entries extracted by extractProject on threads threads (0:
// as many as it takes by itself).
void extractAll(benchmark::State& state, const yrt::ProjectIndex& entries, unsigned threads) {
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<yrt::bench::FreshFolder>();
        yrt::ExtractOptions options;
        options.directory = folder->path();
        options.threads = threads;
        std::ostringstream out;
        std::ostringstream err;
        state.ResumeTiming();
        const int status = yrt::extractProject(entries, options, out, err);
        state.PauseTiming();
        if (status != 0) {
            state.SkipWithError(("extraction failed: " + err.str()).c_str());
        }
        folder.reset();
        state.ResumeTiming();
    }
}

// The payloads as the file holds them, stripped of line breaks into one
// reused buffer and decoded into another: OpenSSL's bare cost.
void OpenSslDecodeAll(benchmark::State& state) {
    const Fixture& f = fixture();
    std::vector<unsigned char> bare;
    std::vector<unsigned char> decoded;
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::size_t entry = 0; entry < f.entries.size(); ++entry) {
            const yrt::XmlElement* source = f.entries.source(entry);
            if (source == nullptr) {
                continue;
            }
            const std::string_view text = source->rawText();
            bare.resize(text.size());
            std::size_t length = 0;
            for (const char c : text) {
                bare[length] = static_cast<unsigned char>(c);
                length += c != '\r' && c != '\n' ? 1 : 0;
            }
            decoded.resize(length / 4 * 3 + 3);
            total += static_cast<std::size_t>(
                EVP_DecodeBlock(decoded.data(), bare.data(), static_cast<int>(length)));
        }
        benchmark::DoNotOptimize(total);
    }
}

// Phase: our decoding of every entry into memory, as extraction does it.
void OursDecodeAll(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::size_t total = 0;
        for (std::size_t entry = 0; entry < f.entries.size(); ++entry) {
            total += yrt::sourceContent(f.entries.source(entry))->size();
        }
        benchmark::DoNotOptimize(total);
    }
}

// Phase: the folders and files alone, every file empty.
void OursCreateEmptyFiles(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<yrt::bench::FreshFolder>();
        state.ResumeTiming();
        {
            int error = 0;
            yrt::ExtractionTree tree(folder->path(), error);
            for (const std::string& path : f.paths) {
                tree.write(path, {}, false);
            }
        }
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
}

// Each timed run is seconds long, and the folder's removal between runs is
// longer still: a few runs give a steady mean.
BENCHMARK(OpenSslDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(OursDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(OursCreateEmptyFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Extraction on its own choice of threads and on a few counts, to show where
// more stop helping; and extraction of the same names with empty contents,
// the floor of making this tree on every core.
void registerExtractions() {
    const auto add = [](const std::string& name, const yrt::ProjectIndex& entries,
                        unsigned threads) {
        benchmark::RegisterBenchmark(
            name.c_str(),
            [&entries, threads](benchmark::State& state) { extractAll(state, entries, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    };
    add("OursExtractAll", fixture().entries, 0);
    for (const unsigned threads : kThreadCounts) {
        add("OursExtractOn" + std::to_string(threads), fixture().entries, threads);
    }
    add("OursExtractEmpty", fixture().emptyEntries, 0);
}

struct ProcessTimes {
    double ours = 0; // median wall seconds of yrtcat -x
    double tar = 0;  // median wall seconds of tar -x
    double oursCpu = 0;
    double tarCpu = 0;
};

// The program run here with its stdout to /dev/null.
yrt::bench::ProcessRun run(std::vector<std::string> argv) {
    yrt::bench::ProcessCommand command;
    command.argv = std::move(argv);
    return yrt::bench::runProcess(command);
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// yrtcat -x and tar -x as whole processes, taking turns, each into a fresh
// empty folder; the folder of the run before is removed, and what it wrote
// put to disk, outside the timed part, so that neither pays for the other.
ProcessTimes extractLikeTar(const std::string& project, int rounds) {
    const yrt::bench::FreshFolder work;
    const std::string source = work.path() + "/source";
    const std::string archive = work.path() + "/tree.tar";
    if (run({YRT_YRTCAT_PATH, "-x", project, "-d", source}).status != 0 ||
        run({"tar", "-cf", archive, "-C", source, "."}).status != 0) {
        std::fprintf(stderr, "cannot make the archive\n");
        std::exit(1);
    }
    fs::remove_all(source);
    const std::string target = work.path() + "/target";
    const auto fresh = [&target] {
        fs::remove_all(target);
        fs::create_directory(target);
        sync();
    };
    std::vector<double> ours;
    std::vector<double> tar;
    std::vector<double> oursCpu;
    std::vector<double> tarCpu;
    for (int round = 0; round < rounds; ++round) {
        fresh();
        const yrt::bench::ProcessRun our = run({YRT_YRTCAT_PATH, "-x", project, "-d", target});
        fresh();
        const yrt::bench::ProcessRun their = run({"tar", "-xf", archive, "-C", target});
        if (our.status != 0 || their.status != 0) {
            std::fprintf(stderr, "extraction failed: yrtcat %d, tar %d\n", our.status,
                         their.status);
            std::exit(1);
        }
        ours.push_back(our.wall);
        tar.push_back(their.wall);
        oursCpu.push_back(our.cpu);
        tarCpu.push_back(their.cpu);
    }
    fs::remove_all(target);
    return {median(ours), median(tar), median(oursCpu), median(tarCpu)};
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setUp();
    registerExtractions();
    yrt::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const Fixture& f = fixture();
    std::printf("\n%zu entries, %.1f MB of Base64 with line breaks, into %s\n", f.entries.size(),
                static_cast<double>(f.payloadBytes) / 1e6, fs::temp_directory_path().c_str());
    // CPU: of the thread that runs the benchmark, which with threads is only
    // part of the work.
    std::printf("%-48s %10s %10s\n", "", "wall", "CPU");
    const auto row = [&reporter](const char* label, const char* name) {
        std::printf("%-48s %7.1f ms %7.1f ms\n", label, reporter.seconds(name) * 1e3,
                    reporter.cpuSeconds(name) * 1e3);
    };
    row("ours: extract every entry to files", "OursExtractAll");
    for (const unsigned threads : kThreadCounts) {
        const std::string name = "OursExtractOn" + std::to_string(threads);
        const std::string label = "  on " + std::to_string(threads) + " thread(s)";
        row(label.c_str(), name.c_str());
    }
    row("OpenSSL: strip line breaks, decode into memory", "OpenSslDecodeAll");
    row("  phase: our decoding into memory", "OursDecodeAll");
    row("  phase: folders and empty files", "OursCreateEmptyFiles");
    row("  floor: the same tree, every file empty", "OursExtractEmpty");
    const auto ratio = [&reporter](const auto& time) {
        return time(reporter, "OursExtractAll") / time(reporter, "OpenSslDecodeAll");
    };
    std::printf(
        "extraction / OpenSSL: %.2f wall, %.2f CPU (goal <= 1.5)\n",
        ratio([](const yrt::bench::CollectingReporter& r, const char* n) { return r.seconds(n); }),
        ratio([](const yrt::bench::CollectingReporter& r, const char* n) {
            return r.cpuSeconds(n);
        }));
    // Making the folders and empty files alone, on as many threads, is as
    // low as extraction can go: the goal above cannot be met below it.
    std::printf("floor (the same tree, every file empty) / OpenSSL: %.2f wall\n",
                reporter.seconds("OursExtractEmpty") / reporter.seconds("OpenSslDecodeAll"));

    constexpr int kRounds = 5;
    const ProcessTimes processes = extractLikeTar(
        fs::absolute(yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), {})).string(),
        kRounds);
    std::printf("\nwhole processes into a fresh empty folder, median of %d runs each; CPU of\n"
                "every thread\n",
                kRounds);
    std::printf("%-48s %7.1f ms %7.1f ms\n", "yrtcat -x FILE -d DIR", processes.ours * 1e3,
                processes.oursCpu * 1e3);
    std::printf("%-48s %7.1f ms %7.1f ms\n", "tar -xf TREE.tar -C DIR (GNU tar, uncompressed)",
                processes.tar * 1e3, processes.tarCpu * 1e3);
    std::printf("yrtcat -x / tar -x: %.2f wall (goal <= 0.8)\n", processes.ours / processes.tar);
    return 0;
}
