// yrtcat --grep over the 200 MB, 100,000-entry project beside GNU grep -rn
// over the tree yrtcat -x extracted from it, both as whole processes, in one
// run, the page cache warm: a literal that matches on a few lines, one that
// matches on about one line in five, one that matches nothing, a regular
// expression, an alternation and a literal with -i. The goal is at most the
// time of grep -rn in a UTF-8 locale, where grep too reads characters; grep
// in the C locale, reading bytes, is shown beside it.
#include "bench_support.h"
#include "process_run.h"
#include "project_generator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using yrt::bench::ProcessCommand;

struct Times {
    double wall = 0; // median seconds
    double cpu = 0;  // median user + system seconds
    std::size_t lines = 0;
    int status = 0;
};

// Runs the command once, stdout to a file (GNU grep stops at the first
// match when it writes to /dev/null), and times it.
Times runOnce(const ProcessCommand& command) {
    const yrt::bench::ProcessRun run = yrt::bench::runProcess(command);
    if (run.status != 0 && run.status != 1) {
        throw std::runtime_error(command.argv[0] + " failed with status " +
                                 std::to_string(run.status));
    }
    Times times{run.wall, run.cpu, 0, run.status};
    std::ifstream written(command.output, std::ios::binary);
    times.lines = static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(written),
                                                      std::istreambuf_iterator<char>(), '\n'));
    return times;
}

// Each command once to warm the page cache, then rounds runs of each, taking
// turns; medians.
std::vector<Times> timeCommands(const std::vector<ProcessCommand>& commands, int rounds) {
    for (const ProcessCommand& command : commands) {
        runOnce(command);
    }
    std::vector<std::vector<Times>> runs(commands.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            runs[c].push_back(runOnce(commands[c]));
        }
    }
    std::vector<Times> medians;
    for (std::vector<Times>& samples : runs) {
        Times median = samples.front();
        std::vector<double> walls;
        std::vector<double> cpus;
        for (const Times& sample : samples) {
            walls.push_back(sample.wall);
            cpus.push_back(sample.cpu);
        }
        std::sort(walls.begin(), walls.end());
        std::sort(cpus.begin(), cpus.end());
        median.wall = walls[walls.size() / 2];
        median.cpu = cpus[cpus.size() / 2];
        medians.push_back(median);
    }
    return medians;
}
struct Pattern {
    const char* label;
    std::vector<std::string> ours;     // yrtcat's options, PATTERN last (PCRE2)
    std::vector<std::string> grepArgs; // grep's options, PATTERN last: the same lines
};

} // namespace

int main() {
    const std::string project =
        fs::absolute(yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), {})).string();
    const yrt::bench::FreshFolder work;
    const std::string tree = work.path() + "/tree";
    const std::string output = work.path() + "/output";
    const Times extraction =
        runOnce({{YRT_YRTCAT_PATH, "-x", project, "-d", tree}, "", "", output});
    if (extraction.status != 0) {
        std::fprintf(stderr, "yrtcat -x failed\n");
        return 1;
    }
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
        if (item.is_regular_file()) {
            ++files;
            bytes += item.file_size();
        }
    }
    std::printf("%s: %.1f MB; extracted by yrtcat -x into %s: %zu files, %.1f MB\n",
                project.c_str(), static_cast<double>(yrt::bench::fileSize(project)) / 1e6,
                work.path().c_str(), files, static_cast<double>(bytes) / 1e6);
    std::printf("whole processes, page cache warm, stdout to a file; median of 5 runs each\n\n");

    const Pattern patterns[] = {
        {"literal, rare", {"buffer record table string"}, {"buffer record table string"}},
        {"literal, often", {"value"}, {"value"}},
        {"literal, never", {"zzqqx"}, {"zzqqx"}},
        {"regex", {"sel[a-z]*t *wh"}, {"sel[a-z]*t *wh"}},
        {"alternation", {"select|insert"}, {"-E", "select|insert"}},
        {"-i literal", {"-i", "VALUE"}, {"-i", "VALUE"}},
    };
    std::printf("%-16s %-16s %8s %8s %8s %9s  %s\n", "pattern", "", "lines", "wall s", "CPU s",
                "wall/grep", "(goal <= 1.0 beside grep -rn, C.UTF-8)");
    double worst = 0;
    for (const Pattern& p : patterns) {
        ProcessCommand ours{{YRT_YRTCAT_PATH, "--code-page", "65001"}, work.path(), "", output};
        ours.argv.insert(ours.argv.end(), p.ours.begin(), p.ours.end() - 1);
        ours.argv.insert(ours.argv.end(), {"--grep", p.ours.back(), project});
        ProcessCommand grep{{"grep", "-rn"}, tree, "C.UTF-8", output};
        grep.argv.insert(grep.argv.end(), p.grepArgs.begin(), p.grepArgs.end() - 1);
        grep.argv.insert(grep.argv.end(), {"-e", p.grepArgs.back(), "."});
        ProcessCommand grepBytes = grep;
        grepBytes.locale = "C";
        const std::vector<Times> times = timeCommands({ours, grep, grepBytes}, 5);
        const char* names[] = {"yrtcat --grep", "grep -rn UTF-8", "grep -rn C"};
        for (std::size_t c = 0; c < times.size(); ++c) {
            std::printf("%-16s %-16s %8zu %8.3f %8.3f %9.2f\n", c == 0 ? p.label : "", names[c],
                        times[c].lines, times[c].wall, times[c].cpu, times[c].wall / times[1].wall);
        }
        worst = std::max(worst, times[0].wall / times[1].wall);
        std::printf("%-16s yrtcat / grep -rn (C.UTF-8): wall %.2f, CPU %.2f (goal <= 1.0)%s\n\n",
                    "", times[0].wall / times[1].wall, times[0].cpu / times[1].cpu,
                    times[0].lines == times[1].lines ? "" : "  (line counts differ!)");
    }
    std::printf("highest yrtcat / grep -rn wall ratio: %.2f (goal <= 1.0)\n", worst);
    return 0;
}
