// Files full of encoding declarations: every declaration that changes the
// encoding stops the parser and starts the next encoding's conversion.
// 200,000 of them, alternating, mixed or all ISO-2022-JP, each storm once in
// front of a small tail and once in front of a large one, so that a cost per
// declaration that grows with the file shows. And a storm of empty
// ISO-2022-JP shifts, which give no characters.
#include "bench_support.h"
#include "byte_buffer.h"
#include "file_encoding.h"
#include "xml_document.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kDeclarations = 200'000;
constexpr std::size_t kLargeTail = std::size_t{100} << 20;
constexpr std::size_t kEmptyShiftBytes = std::size_t{52} << 20;

enum class Storm { Alternating, Mixed, Iso2022Jp };

// A declaration written in the encoding in force where it stands: UTF-16
// (little-endian, as a file without a mark reads it) or an ASCII-compatible one.
void appendDeclaration(std::string& out, std::string_view name, bool inUtf16) {
    const std::string text = "<?xml encoding=\"" + std::string(name) + "\"?>";
    if (!inUtf16) {
        out += text;
        return;
    }
    for (const char c : text) {
        out += c;
        out += '\0';
    }
}

// The storm, then a switch to windows-1252 and a project whose one name
// holds tailBytes letters.
std::string stormFile(Storm storm, std::size_t tailBytes) {
    std::string out = "<r/>";
    std::mt19937 random(7);
    const auto names = yrt::declaredEncodings();
    std::string_view current = "utf-8";
    for (std::size_t i = 0; i < kDeclarations; ++i) {
        std::string_view next;
        switch (storm) {
        case Storm::Alternating:
            next = i % 2 == 0 ? "windows-1250" : "utf-8";
            break;
        case Storm::Iso2022Jp:
            next = "iso-2022-jp";
            break;
        case Storm::Mixed:
            do {
                next = names[random() % names.size()].name;
            } while (next == current);
            break;
        }
        appendDeclaration(out, next, current == "utf-16");
        current = next;
    }
    appendDeclaration(out, "windows-1252", current == "utf-16");
    out += "<project><name>";
    out.append(tailBytes, 'x');
    out += "\xE9</name></project>";
    return out;
}

std::string emptyShiftFile() {
    std::string out = "<?xml encoding=\"iso-2022-jp\"?><project><name>";
    const std::string_view shifts = "\x1B$B\x1B(B";
    while (out.size() < kEmptyShiftBytes) {
        out += shifts;
    }
    out += "</name></project>";
    return out;
}

yrt::ByteBuffer bufferOf(const std::string& bytes) {
    yrt::ByteBuffer buffer(bytes.size());
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    buffer.setSize(bytes.size());
    return buffer;
}

// The fastest load of each benchmark: the difference of two loads is taken
// below, and on a shared machine the mean carries other work's noise.
std::map<std::string, double>& fastest() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// Times the load alone: the copy it consumes is made outside the clock.
void timeLoads(benchmark::State& state, const char* name, const std::string& bytes) {
    double best = 1e9;
    for (auto _ : state) {
        yrt::ByteBuffer buffer = bufferOf(bytes);
        yrt::XmlDocument document;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = document.load(std::move(buffer)).succeeded();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        if (!loaded) {
            state.SkipWithError("load failed");
            return;
        }
    }
    fastest()[name] = best;
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

const std::string& cached(Storm storm, bool large) {
    static std::vector<std::string> files(6);
    std::string& file = files[static_cast<std::size_t>(storm) * 2 + (large ? 1 : 0)];
    if (file.empty()) {
        file = stormFile(storm, large ? kLargeTail : 16);
    }
    return file;
}

const std::string& tailOnly() {
    static const std::string file = [] {
        std::string out = "<r/><?xml encoding=\"windows-1252\"?><project><name>";
        out.append(kLargeTail, 'x');
        out += "\xE9</name></project>";
        return out;
    }();
    return file;
}

void AlternatingSmallTail(benchmark::State& state) {
    timeLoads(state, __func__, cached(Storm::Alternating, false));
}
void AlternatingLargeTail(benchmark::State& state) {
    timeLoads(state, __func__, cached(Storm::Alternating, true));
}
void MixedSmallTail(benchmark::State& state) {
    timeLoads(state, __func__, cached(Storm::Mixed, false));
}
void MixedLargeTail(benchmark::State& state) {
    timeLoads(state, __func__, cached(Storm::Mixed, true));
}
void Iso2022JpSmallTail(benchmark::State& state) {
    timeLoads(state, __func__, cached(Storm::Iso2022Jp, false));
}
void Iso2022JpLargeTail(benchmark::State& state) {
    timeLoads(state, __func__, cached(Storm::Iso2022Jp, true));
}
void LargeTailAlone(benchmark::State& state) {
    timeLoads(state, __func__, tailOnly());
}
void EmptyShifts(benchmark::State& state) {
    static const std::string file = emptyShiftFile();
    timeLoads(state, __func__, file);
}

#define STORM(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)
STORM(AlternatingSmallTail);
STORM(AlternatingLargeTail);
STORM(MixedSmallTail);
STORM(MixedLargeTail);
STORM(Iso2022JpSmallTail);
STORM(Iso2022JpLargeTail);
STORM(LargeTailAlone);
STORM(EmptyShifts);
#undef STORM

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    yrt::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto best = [](const std::string& name) { return fastest()[name]; };
    const double alone = best("LargeTailAlone");
    std::printf("\n%zu declarations, fastest of 5 loads, in front of a small tail and of a %zu MB\n"
                "one (the latter less the %.3f s the large tail takes alone):\n",
                kDeclarations, kLargeTail >> 20, alone);
    std::printf("%-14s %12s %12s %16s\n", "storm", "small tail s", "large tail s",
                "per declaration");
    for (const char* storm : {"Alternating", "Mixed", "Iso2022Jp"}) {
        const double small = best(std::string(storm) + "SmallTail");
        const double large = best(std::string(storm) + "LargeTail") - alone;
        std::printf("%-14s %12.3f %12.3f %13.2f us\n", storm, small, large,
                    small / static_cast<double>(kDeclarations) * 1e6);
    }
    std::printf("target: storm under 0.5 s, the same in front of either tail\n");
    std::printf("\nempty ISO-2022-JP shifts, %zu MB: %.3f s\n", kEmptyShiftBytes >> 20,
                best("EmptyShifts"));
    return 0;
}
