// Decoding a 64 MB Base64 payload broken into CR LF lines every 76 columns:
// our whole pipeline up to the display text against OpenSSL's bare decode,
// our kernel against modp_b64, and yrtcat's extraction as a process against
// a small OpenSSL program.
#include "base64.h"
#include "bench_support.h"
#include "code_page.h"
#include "entry_text.h"
#include "project_generator.h"
#include "project_index.h"
#include "xml_reader.h"

#include <benchmark/benchmark.h>
#include <modp_b64.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Loads one large project entry into a shared fixture, times five decoding steps over it with
// Google Benchmark, then times two whole programs and prints the ratios. main must call setUp
// before the benchmarks run, because each of them reads the payload, the stripped text or the
// index that setUp leaves in the fixture. The reporter collects the times, and main looks them up
// by function name. The process runs come last and read the two files on disk, not anything held
// in memory.
extern char** environ;

namespace {

// 48 MiB is 50,331,648 bytes, a multiple of three, so Base64 makes 67,108,864 characters of it
// without padding. That is 64 MiB, but the report divides by 1e6 and prints 67.1 MB.
constexpr std::size_t kContentBytes = std::size_t{48} << 20; // 64 MB of Base64

struct Fixture {
    std::string projectPath;
    std::string bareBase64Path;
    std::shared_ptr<yrt::XmlDocument> document = std::make_shared<yrt::XmlDocument>();
    yrt::ProjectIndex index;
    std::string lines;    // the payload as the file holds it
    std::string stripped; // without its line breaks
    // Scratch output that both kernel benchmarks overwrite. setUp sizes it once, so neither pays
    // for an allocation.
    std::vector<unsigned char> out;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The order matters: the file must exist before the load, the document must be loaded before the
// index is built from it, and lines must be filled before the bare file and stripped are derived
// from it.
void setUp() {
    Fixture& f = fixture();
    const std::string folder = yrt::bench::dataFolder();
    std::filesystem::create_directories(folder);
    f.projectPath = folder + "/single-entry-64M.yrt";
    f.bareBase64Path = folder + "/single-entry-64M.b64";
    // A file from an earlier run is reused as it is. After a change to kContentBytes or to the
    // generator's arguments, both cached files have to be deleted, or the old payload goes on
    // being measured. The stream closes at the end of this block, so the file is complete before
    // it is loaded.
    if (!std::filesystem::exists(f.projectPath)) {
        std::ofstream out(f.projectPath, std::ios::binary);
        yrt::bench::writeSingleEntryProject(out, kContentBytes, 3);
    }
    if (!yrt::XMLLoadFromFile(*f.document, f.projectPath)) {
        std::fprintf(stderr, "cannot load %s\n", f.projectPath.c_str());
        std::exit(1);
    }
    f.index = yrt::ProjectIndex(f.document);
    const yrt::XmlElement* source = f.index.source(0);
    f.lines = std::string(source->rawText());
    if (!std::filesystem::exists(f.bareBase64Path)) {
        std::ofstream(f.bareBase64Path, std::ios::binary) << f.lines;
    }
    f.stripped.reserve(f.lines.size());
    for (const char c : f.lines) {
        if (c != '\r' && c != '\n') {
            f.stripped += c;
        }
    }
    // Four characters decode to three bytes, so 67,108,864 characters need 50,331,648 bytes; the
    // other 8 are slack past the end.
    f.out.resize(f.stripped.size() / 4 * 3 + 8);
}

// What the window's LoadFile does for a focused entry, up to the text the
// view shows: the source its index entry resolves to, decoded straight into
// the view's buffers, which SourceView::prepareText takes in turn and reuses,
// so the text is written over memory the process already holds.
void OursPipelineToDisplayText(benchmark::State& state) {
    const yrt::CodePage page(1252);
    std::unique_ptr<char16_t[]> buffers[2];
    std::size_t capacity[2] = {0, 0};
    int next = 0;
    for (auto _ : state) {
        const std::optional<std::size_t> length =
            yrt::writeDisplayText(fixture().index.source(0), page, [&](std::size_t units) {
                // Allocates only when this buffer is too small. The payload stays the same, so
                // once both buffers have grown to fit it, later iterations allocate nothing.
                if (capacity[next] < units) {
                    buffers[next] = std::make_unique_for_overwrite<char16_t[]>(units);
                    capacity[next] = units;
                }
                return buffers[next].get();
            });
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffers[next].get());
        next = 1 - next;
    }
}

// Reads stripped and writes to the fixture's out, just as ModpKernel does, so the two times differ
// by the decoders alone.
void OursKernel(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            yrt::decodeBase64Groups(reinterpret_cast<const unsigned char*>(f.stripped.data()),
                                    f.stripped.size(), f.out.data()));
    }
}

void ModpKernel(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(modp_b64_decode(reinterpret_cast<char*>(f.out.data()),
                                                 f.stripped.data(), f.stripped.size()));
    }
}

void OpenSslDecodeIntoFreshBuffer(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Made inside the loop, so every iteration also pays for the allocation, for the zeroing
        // that make_unique does and for the release.
        auto out = std::make_unique<unsigned char[]>(f.stripped.size() / 4 * 3 + 3);
        benchmark::DoNotOptimize(
            EVP_DecodeBlock(out.get(), reinterpret_cast<const unsigned char*>(f.stripped.data()),
                            static_cast<int>(f.stripped.size())));
        benchmark::DoNotOptimize(out.get());
    }
}

void StripLineBreaks(benchmark::State& state) {
    Fixture& f = fixture();
    std::string bare(f.lines.size(), '\0');
    for (auto _ : state) {
        std::size_t length = 0;
        // Copies whole lines between breaks. For "ab\r\ncd" the first pass finds the CR at 2,
        // copies two bytes and moves to 4; the second finds none, copies up to the end at 6 and
        // sets at to 8, which ends the loop. Skipping two bytes relies on an LF after every CR.
        for (std::size_t at = 0; at < f.lines.size();) {
            const void* found = std::memchr(f.lines.data() + at, '\r', f.lines.size() - at);
            const std::size_t end = found != nullptr
                                        ? static_cast<const char*>(found) - f.lines.data()
                                        : f.lines.size();
            std::memcpy(bare.data() + length, f.lines.data() + at, end - at);
            length += end - at;
            at = end + 2;
        }
        benchmark::DoNotOptimize(length);
    }
}

// UseRealTime reports wall time, and MinTime repeats each step for at least a second. main asks
// the reporter for these function names as strings, so a rename has to be made in both places.
BENCHMARK(OursPipelineToDisplayText)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(OpenSslDecodeIntoFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(OursKernel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ModpKernel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(StripLineBreaks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Median wall time of a whole process with stdout to /dev/null.
double processSeconds(const std::vector<std::string>& command, int rounds = 5) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& part : command) {
            // The pointers borrow from command's strings, which outlive the child's start. The
            // cast is needed because posix_spawn takes pointers to non-const char.
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        // posix_spawn takes argv[0] as a path and does not search PATH, so a command has to begin
        // with the program's path. The clock is already running, so starting the process counts
        // towards its time.
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            return 0;
        }
        int status = 0;
        waitpid(child, &status, 0);
        samples.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        posix_spawn_file_actions_destroy(&actions);
    }
    std::sort(samples.begin(), samples.end());
    // With five rounds this is index 2, the middle sample, so one slow run does not shift the
    // result.
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setUp();
    yrt::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const Fixture& f = fixture();
    const double size = static_cast<double>(f.stripped.size());
    // Every rate is in Base64 characters without line breaks: 67.1 MB in 10 ms prints as 6.71
    // GB/s.
    const auto row = [&](const char* name, double seconds) {
        std::printf("%-40s %9.1f ms %8.2f GB/s\n", name, seconds * 1e3, size / seconds / 1e9);
    };
    const double pipeline = reporter.seconds("OursPipelineToDisplayText");
    const double openssl = reporter.seconds("OpenSslDecodeIntoFreshBuffer");
    const double kernel = reporter.seconds("OursKernel");
    const double modp = reporter.seconds("ModpKernel");
    std::printf("\npayload: %.1f MB of Base64 in lines of 76 with CR LF\n", size / 1e6);
    row("ours: whole pipeline to display text", pipeline);
    row("OpenSSL EVP_DecodeBlock, fresh buffer", openssl);
    row("ours: decoding kernel", kernel);
    row("modp_b64_decode", modp);
    row("strip CR LF (memchr + memcpy)", reporter.seconds("StripLineBreaks"));
    std::printf("pipeline / OpenSSL: %.2f (target <= 1.0)\n", pipeline / openssl);
    std::printf("kernel / modp_b64:  %.2f (target <= 1.0)\n", kernel / modp);

    // yrtcat starts from the project file and has to load and index it, while the other program is
    // handed the payload already cut out of the XML.
    const double yrtcat = processSeconds({YRT_YRTCAT_PATH, f.projectPath, "0"});
    const double tool = processSeconds({YRT_OPENSSL_TOOL_PATH, f.bareBase64Path});
    std::printf("\nwhole processes, stdout to /dev/null (median of 5):\n");
    std::printf("%-40s %9.1f ms\n", "yrtcat FILE 0 (load, index, decode)", yrtcat * 1e3);
    std::printf("%-40s %9.1f ms\n", "read bare Base64, strip, OpenSSL decode", tool * 1e3);
    std::printf("yrtcat / OpenSSL program: %.2f (target <= 1.0)\n", yrtcat / tool);
    return 0;
}
