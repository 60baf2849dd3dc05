// yrtcat --grep over the 200 MB, 100,000-entry project beside GNU grep -rn
// over the tree yrtcat -x extracted from it, both as whole processes, in one
// run, the page cache warm: a literal that matches on about one line in
// five, one that matches nothing, and a regular expression. The goal is at
// most the time of grep -rn in a UTF-8 locale, where grep too reads
// characters; grep in the C locale, reading bytes, is shown beside it.
#include "bench_support.h"
#include "project_generator.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Command {
    std::vector<std::string> argv; // argv[0] looked up on PATH
    std::string folder;            // where it runs
    std::string locale;            // LC_ALL for it; empty: as ours
};

struct Times {
    double wall = 0; // median seconds
    double cpu = 0;  // median user + system seconds
    std::size_t lines = 0;
    int status = 0;
};

// Runs the command once, stdout to a file (GNU grep stops at the first
// match when it writes to /dev/null), and times it.
Times runOnce(const Command& command, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());
    std::vector<char*> argv;
    for (const std::string& part : command.argv) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (command.locale.empty() || std::string(*variable).rfind("LC_ALL=", 0) != 0) {
            variables.emplace_back(*variable);
        }
    }
    if (!command.locale.empty()) {
        variables.push_back("LC_ALL=" + command.locale);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        throw std::runtime_error("cannot run " + command.argv[0]);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    Times times;
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    times.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    times.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (times.status != 0 && times.status != 1) {
        throw std::runtime_error(command.argv[0] + " failed with status " +
                                 std::to_string(times.status));
    }
    std::ifstream written(output, std::ios::binary);
    times.lines = static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(written),
                                                      std::istreambuf_iterator<char>(), '\n'));
    return times;
}

// Each command once to warm the page cache, then rounds runs of each, taking
// turns; medians.
std::vector<Times> timeCommands(const std::vector<Command>& commands, int rounds,
                                const std::string& output) {
    for (const Command& command : commands) {
        runOnce(command, output);
    }
    std::vector<std::vector<Times>> runs(commands.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            runs[c].push_back(runOnce(commands[c], output));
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

// A fresh folder beside the system's temporary files, removed when it goes.
class FreshFolder {
  public:
    FreshFolder() {
        std::string pattern = (fs::temp_directory_path() / "yrt-grep-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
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

} // namespace

int main() {
    const std::string project =
        fs::absolute(yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), {})).string();
    const FreshFolder work;
    const std::string tree = work.path() + "/tree";
    const std::string output = work.path() + "/output";
    const Times extraction =
        runOnce({{YRT_YRTCAT_PATH, "-x", project, "-d", tree}, work.path(), ""}, output);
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

    struct Pattern {
        const char* label;
        const char* pattern; // the same lines in grep's basic syntax and in PCRE2
    };
    const Pattern patterns[] = {
        {"literal, often", "value"},
        {"literal, never", "zzqqx"},
        {"regex", "sel[a-z]*t *wh"},
    };
    std::printf("%-16s %-16s %8s %8s %8s %9s  %s\n", "pattern", "", "lines", "wall s", "CPU s",
                "wall/grep", "(goal <= 1.0 beside grep -rn, C.UTF-8)");
    for (const Pattern& p : patterns) {
        const std::vector<Command> commands = {
            {{YRT_YRTCAT_PATH, "--code-page", "65001", "--grep", p.pattern, project},
             work.path(),
             ""},
            {{"grep", "-rn", "-e", p.pattern, "."}, tree, "C.UTF-8"},
            {{"grep", "-rn", "-e", p.pattern, "."}, tree, "C"},
        };
        const std::vector<Times> times = timeCommands(commands, 5, output);
        const char* names[] = {"yrtcat --grep", "grep -rn UTF-8", "grep -rn C"};
        for (std::size_t c = 0; c < commands.size(); ++c) {
            std::printf("%-16s %-16s %8zu %8.3f %8.3f %9.2f\n", c == 0 ? p.label : "", names[c],
                        times[c].lines, times[c].wall, times[c].cpu, times[c].wall / times[1].wall);
        }
        std::printf("%-16s yrtcat / grep -rn (C.UTF-8): wall %.2f, CPU %.2f (goal <= 1.0)%s\n\n",
                    "", times[0].wall / times[1].wall, times[0].cpu / times[1].cpu,
                    times[0].lines == times[1].lines ? "" : "  (line counts differ!)");
    }
    return 0;
}
