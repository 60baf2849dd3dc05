// yrtcat --grep over the 200 MB, 100,000-entry project, and over 8 such
// files at once, beside ripgrep (rg -n, on every core as ours is) and GNU
// grep -rn over the tree(s) yrtcat -x extracted, all as whole processes, in
// one run, the page cache warm: a literal that matches on a few lines, one
// that matches on about one line in five, one that matches nothing, a
// regular expression, an alternation and a literal with -i. The goal is at
// most 0.5 x the time of rg -n; grep -rn in a UTF-8 locale, where grep too
// reads characters, and in the C locale, reading bytes, are shown beside it.
// Without rg on the PATH its column is left out.
#include "bench_support.h"
#include "process_run.h"
#include "project_generator.h"

#include <unistd.h>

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
// Whether a program is on the PATH.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH"); // NOLINT(concurrency-mt-unsafe): one thread
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    return false;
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
    const bool ripgrep = onPath("rg");
    if (!ripgrep) {
        std::printf("rg is not on the PATH: its column is left out\n\n");
    }
    // Eight projects at once: the same file under eight names, its tree
    // under eight folder names.
    std::vector<std::string> projects;
    std::vector<std::string> trees;
    for (int copy = 1; copy <= 8; ++copy) {
        const std::string name = work.path() + "/p" + std::to_string(copy) + ".yrt";
        fs::create_symlink(project, name);
        projects.push_back(name);
        const std::string folder = work.path() + "/t" + std::to_string(copy);
        fs::create_directory_symlink(tree, folder);
        trees.push_back(folder);
    }
    double worstRg = 0;
    double worstGrep = 0;
    for (const bool eight : {false, true}) {
        std::printf("%s\n", eight ? "== 8 project files at once (8 trees for rg and grep)"
                                  : "== one project file (its tree for rg and grep)");
        std::printf("%-16s %-16s %8s %8s %8s %9s %9s\n", "pattern", "", "lines", "wall s", "CPU s",
                    "wall/rg", "wall/grep");
        for (const Pattern& p : patterns) {
            ProcessCommand ours{{YRT_YRTCAT_PATH, "--code-page", "65001"}, work.path(), "", output};
            ours.argv.insert(ours.argv.end(), p.ours.begin(), p.ours.end() - 1);
            ours.argv.insert(ours.argv.end(), {"--grep", p.ours.back()});
            if (eight) {
                ours.argv.insert(ours.argv.end(), projects.begin(), projects.end());
            } else {
                ours.argv.push_back(project);
            }
            ProcessCommand grep{{"grep", "-rn"}, eight ? work.path() : tree, "C.UTF-8", output};
            grep.argv.insert(grep.argv.end(), p.grepArgs.begin(), p.grepArgs.end() - 1);
            grep.argv.insert(grep.argv.end(), {"-e", p.grepArgs.back()});
            if (eight) {
                grep.argv.insert(grep.argv.end(), trees.begin(), trees.end());
            } else {
                grep.argv.emplace_back(".");
            }
            ProcessCommand grepBytes = grep;
            grepBytes.locale = "C";
            // rg reads the expression as ours does; -E means nothing to it.
            ProcessCommand rg = grep;
            rg.argv = {"rg", "-n", "--no-heading", "--color=never"};
            for (const std::string& arg : p.grepArgs) {
                if (arg != "-E") {
                    rg.argv.push_back(arg == p.grepArgs.back() ? "-e" : arg);
                    if (arg == p.grepArgs.back()) {
                        rg.argv.push_back(arg);
                    }
                }
            }
            if (eight) {
                rg.argv.insert(rg.argv.end(), trees.begin(), trees.end());
            } else {
                rg.argv.emplace_back(".");
            }
            std::vector<ProcessCommand> commands = {ours, grep, grepBytes};
            std::vector<const char*> names = {"yrtcat --grep", "grep -rn UTF-8", "grep -rn C"};
            if (ripgrep) {
                commands.push_back(rg);
                names.push_back("rg -n");
            }
            const std::vector<Times> times = timeCommands(commands, 5);
            const double rgWall = ripgrep ? times[3].wall : 0;
            for (std::size_t c = 0; c < times.size(); ++c) {
                std::printf("%-16s %-16s %8zu %8.3f %8.3f %9.2f %9.2f\n", c == 0 ? p.label : "",
                            names[c], times[c].lines, times[c].wall, times[c].cpu,
                            ripgrep ? times[c].wall / rgWall : 0.0, times[c].wall / times[1].wall);
            }
            worstGrep = std::max(worstGrep, times[0].wall / times[1].wall);
            if (ripgrep) {
                worstRg = std::max(worstRg, times[0].wall / rgWall);
                std::printf("%-16s yrtcat / rg -n: wall %.2f (goal <= 0.5)%s\n\n", "",
                            times[0].wall / rgWall,
                            times[0].lines == times[3].lines ? "" : "  (line counts differ)");
            } else {
                std::printf("\n");
            }
        }
    }
    if (ripgrep) {
        std::printf("highest yrtcat / rg -n wall ratio: %.2f (goal <= 0.5)\n", worstRg);
    }
    std::printf("highest yrtcat / grep -rn (C.UTF-8) wall ratio: %.2f\n", worstGrep);
    return 0;
}
