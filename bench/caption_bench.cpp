// The caption request over 1,000,000 selection keys: ours (PCRE2, JIT)
// beside the same pattern run by PCRE2's interpreter.
#include "bench_support.h"
#include "caption.h"
#include "project_index.h"

#include <benchmark/benchmark.h>

// The PCRE2 header refuses to compile unless this is defined before the include. With 8, plain
// names such as pcre2_match stand for the 8-bit functions, which fit the char keys below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kKeys = 1'000'000;

// Built on the first call and kept for both benchmarks. The fixed seed repeats the same random
// draws in every run, and main calls this before the benchmarks so that building the keys is not
// timed.
const std::vector<std::string>& keys() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> made;
        made.reserve(kKeys);
        std::mt19937 random(11);
        const char* folders[] = {"src", "core", "ui", "net", "tests", "docs"};
        for (std::size_t i = 0; i < kKeys; ++i) {
            std::string name = std::string(folders[random() % 6]) + "/" + folders[random() % 6] +
                               "/file_" + std::to_string(i) + ".cpp";
            // One key in twenty (i = 0, 20, 40 and so on) belongs to Globals: 50,000 of the
            // 1,000,000.
            made.push_back(yrt::makeSelectionKey(
                i % 20 == 0 ? yrt::FileList::Globals : yrt::FileList::Files, name));
        }
        return made;
    }();
    return all;
}

void OursCaptionJit(benchmark::State& state) {
    std::size_t total = 0;
    for (auto _ : state) {
        for (const std::string& key : keys()) {
            total += yrt::entryCaption(key).size();
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kKeys));
}

void Pcre2Interpreter(benchmark::State& state) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
    // Compiled once, outside the timed loop. The greedy .* makes the last [name=" that still has a
    // closing "] win, while the lazy group ends at the first "] after it.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"re(.*\[name="(.*?)"\])re"),
                                     PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset, context);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    std::size_t total = 0;
    for (auto _ : state) {
        for (const std::string& key : keys()) {
            // A match returns one more than its highest set group, so 2 means the name was
            // captured; failures are negative.
            if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(key.data()), key.size(), 0,
                            PCRE2_NOTEMPTY | PCRE2_NO_JIT, match, nullptr) >= 2) {
                // Slots 2 and 3 hold the start and end of group 1: for x[name="ab"] they are 8 and
                // 10, adding 2.
                total += pcre2_get_ovector_pointer(match)[3] - pcre2_get_ovector_pointer(match)[2];
            }
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kKeys));
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    pcre2_compile_context_free(context);
}

BENCHMARK(OursCaptionJit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(Pcre2Interpreter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keys();
    yrt::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // One iteration covers all keys, so 0.4 s per iteration becomes 400 ns per key.
    const double ours = reporter.seconds("OursCaptionJit") / kKeys * 1e9;
    const double interpreter = reporter.seconds("Pcre2Interpreter") / kKeys * 1e9;
    std::printf("\ncaption per key, %zu keys:\n", kKeys);
    std::printf("  ours (PCRE2 JIT)        %7.0f ns (target <= 400)\n", ours);
    std::printf("  PCRE2 interpreter       %7.0f ns\n", interpreter);
    return 0;
}
