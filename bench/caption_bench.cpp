// The caption request over 1,000,000 entries: ours, from the entry's name,
// for names that are their own caption and for names with quotes and
// brackets that need the rule; beside it, the caption pattern run by PCRE2
// on each entry's selection key, made for the request (JIT) or made ahead
// (interpreter).
#include "bench_support.h"
#include "caption.h"

#include <benchmark/benchmark.h>

// Must stand before pcre2.h, which uses it to map the plain pcre2_ names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kNames = 1'000'000;

// The fixed seed gives both sets the same folders, so they differ only in their marks:
// src/ui/file_7.cpp beside src/ui/file["7"].cpp. The index makes each name unique.
std::vector<std::string> makeNames(bool marked) {
    std::vector<std::string> made;
    made.reserve(kNames);
    std::mt19937 random(11);
    const char* folders[] = {"src", "core", "ui", "net", "tests", "docs"};
    for (std::size_t i = 0; i < kNames; ++i) {
        std::string name = std::string(folders[random() % 6]) + "/" + folders[random() % 6] +
                           (marked ? "/file[\"" : "/file_") + std::to_string(i) +
                           (marked ? "\"].cpp" : ".cpp");
        made.push_back(std::move(name));
    }
    return made;
}

// Built on the first call and kept, so later calls cost next to nothing.
const std::vector<std::string>& plainNames() {
    static const std::vector<std::string> all = makeNames(false);
    return all;
}

const std::vector<std::string>& markedNames() {
    static const std::vector<std::string> all = makeNames(true);
    return all;
}

// Every twentieth entry counts as a global. Entry 7 becomes
// //project/files/file[name="src/ui/file_7.cpp"]; quotes inside a name go in as they are.
std::string keyOf(std::size_t i, const std::string& name) {
    return std::string(i % 20 == 0 ? "//project/globals/file" : "//project/files/file") +
           "[name=\"" + name + "\"]";
}

const std::vector<std::string>& plainKeys() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> made;
        made.reserve(kNames);
        for (std::size_t i = 0; i < kNames; ++i) {
            made.push_back(keyOf(i, plainNames()[i]));
        }
        return made;
    }();
    return all;
}

// Owns three PCRE2 objects, hence no copying. captionLength is const but writes its result into
// match, so one Pattern must not be used by two threads at once.
struct Pattern {
    Pattern() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        // The greedy start runs to the last [name=" and the lazy group stops at the first "] after
        // it. A plain name is captured whole, but src/ui/file["7"].cpp only as src/ui/file["7, 14
        // characters.
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"re(.*\[name="(.*?)"\])re"),
                             PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset, context);
        // pcre2_match picks up the JIT code by itself where it can, so the same Pattern serves
        // both engines and PCRE2_NO_JIT chooses the interpreter for a call.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        match = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pattern() {
        pcre2_match_data_free(match);
        pcre2_code_free(code);
        pcre2_compile_context_free(context);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    std::size_t captionLength(const std::string& key, std::uint32_t options) const {
        // The return value is one more than the highest group set, so 2 means the caption was
        // captured; no match and errors are negative and count as length 0.
        if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(key.data()), key.size(), 0,
                        PCRE2_NOTEMPTY | options, match, nullptr) < 2) {
            return 0;
        }
        // Slots 2 and 3 hold the start and end of group 1 in bytes. For the key of
        // src/ui/file_7.cpp they are 27 and 44, so the length is 17.
        return pcre2_get_ovector_pointer(match)[3] - pcre2_get_ovector_pointer(match)[2];
    }

    pcre2_compile_context* context = nullptr;
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
};

// One iteration is a pass over all the names. Summing the sizes and handing the total to
// DoNotOptimize keeps the compiler from dropping the calls.
void captionsOf(benchmark::State& state, const std::vector<std::string>& names) {
    std::size_t total = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            total += yrt::nameCaption(name).size();
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNames));
}

void OursPlainNames(benchmark::State& state) {
    captionsOf(state, plainNames());
}

void OursMarkedNames(benchmark::State& state) {
    captionsOf(state, markedNames());
}

void keyAndJit(benchmark::State& state, const std::vector<std::string>& names) {
    // Compiled before the loop, so the pattern's compilation is not timed, while making each key
    // is.
    const Pattern pattern;
    std::size_t total = 0;
    std::string key;
    for (auto _ : state) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            key = keyOf(i, names[i]);
            total += pattern.captionLength(key, 0);
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNames));
}

void KeyAndPcre2JitPlain(benchmark::State& state) {
    keyAndJit(state, plainNames());
}

void KeyAndPcre2JitMarked(benchmark::State& state) {
    keyAndJit(state, markedNames());
}

void Pcre2Interpreter(benchmark::State& state) {
    const Pattern pattern;
    std::size_t total = 0;
    for (auto _ : state) {
        // The keys are fetched inside the timed loop, so main has to build them beforehand or the
        // first pass would pay for it.
        for (const std::string& key : plainKeys()) {
            total += pattern.captionLength(key, PCRE2_NO_JIT);
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNames));
}

// The function names registered here are the keys main looks figures up by, so a rename has to be
// made in both places. UseRealTime makes the one-second minimum count wall time, the time main
// prints.
BENCHMARK(OursPlainNames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(OursMarkedNames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(KeyAndPcre2JitPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(KeyAndPcre2JitMarked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(Pcre2Interpreter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Also fills plainNames, from which the keys are made, so all three sets exist before any
    // benchmark runs.
    plainKeys();
    markedNames();
    yrt::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto perName = [&reporter](const char* name) {
        // The stored figure is the seconds of a whole pass: 0.25 s over 1,000,000 names is 250 ns
        // each. A benchmark that didn't run prints as 0.
        return reporter.seconds(name) / kNames * 1e9;
    };
    std::printf("\ncaption per entry, %zu entries:\n", kNames);
    std::printf("  ours, from the name, plain names        %7.0f ns (target <= 400)\n",
                perName("OursPlainNames"));
    std::printf("  the key made, PCRE2 JIT, plain names    %7.0f ns\n",
                perName("KeyAndPcre2JitPlain"));
    std::printf("  ours, names with quotes and brackets    %7.0f ns\n", perName("OursMarkedNames"));
    std::printf("  the key made, PCRE2 JIT, the same       %7.0f ns\n",
                perName("KeyAndPcre2JitMarked"));
    std::printf("  PCRE2 interpreter, keys made ahead      %7.0f ns\n",
                perName("Pcre2Interpreter"));
    return 0;
}
