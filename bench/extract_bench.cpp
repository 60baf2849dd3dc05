// Extracting every entry of the 200 MB, 100,000-entry project into a fresh
// folder, beside decoding the same payloads with OpenSSL into memory, in one
// run. The phases of an extraction are timed on their own as well, to show
// what dominates: decoding alone, and making the files with nothing in them.
#include "bench_support.h"
#include "extract.h"
#include "extraction_tree.h"
#include "project_generator.h"
#include "project_index.h"
#include "source_text.h"
#include "xml_reader.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Fixture {
    yrt::ProjectIndex entries;
    std::vector<std::string> paths; // where extraction puts each entry
    std::size_t payloadBytes = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void setUp() {
    Fixture& f = fixture();
    const std::string path = yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), {});
    auto document = std::make_shared<yrt::XmlDocument>();
    if (!yrt::XMLLoadFromFile(*document, path)) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        std::exit(1);
    }
    f.entries = yrt::ProjectIndex(document);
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

// A fresh folder beside the system's temporary files, removed when it goes;
// made and removed outside the timed part.
class FreshFolder {
  public:
    FreshFolder() {
        std::string pattern = (fs::temp_directory_path() / "yrt-extract-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~FreshFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void OursExtractAll(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<FreshFolder>();
        yrt::ExtractOptions options;
        options.directory = folder->path();
        std::ostringstream out;
        std::ostringstream err;
        state.ResumeTiming();
        const int status = yrt::extractProject(fixture().entries, options, out, err);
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
        auto folder = std::make_unique<FreshFolder>();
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
BENCHMARK(OursExtractAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OpenSslDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(OursDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(OursCreateEmptyFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setUp();
    yrt::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const Fixture& f = fixture();
    std::printf("\n%zu entries, %.1f MB of Base64 with line breaks, into %s\n", f.entries.size(),
                static_cast<double>(f.payloadBytes) / 1e6, fs::temp_directory_path().c_str());
    std::printf("%-48s %10s %10s\n", "", "wall", "CPU");
    const auto row = [&reporter](const char* label, const char* name) {
        std::printf("%-48s %7.1f ms %7.1f ms\n", label, reporter.seconds(name) * 1e3,
                    reporter.cpuSeconds(name) * 1e3);
    };
    row("ours: extract every entry to files", "OursExtractAll");
    row("OpenSSL: strip line breaks, decode into memory", "OpenSslDecodeAll");
    row("  phase: our decoding into memory", "OursDecodeAll");
    row("  phase: folders and empty files", "OursCreateEmptyFiles");
    const auto ratio = [&reporter](const auto& time) {
        return time(reporter, "OursExtractAll") / time(reporter, "OpenSslDecodeAll");
    };
    std::printf(
        "extraction / OpenSSL: %.2f wall, %.2f CPU (goal <= 1.5)\n",
        ratio([](const yrt::bench::CollectingReporter& r, const char* n) { return r.seconds(n); }),
        ratio([](const yrt::bench::CollectingReporter& r, const char* n) {
            return r.cpuSeconds(n);
        }));
    return 0;
}
