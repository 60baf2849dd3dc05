// yrtcat --diff of two 100,000-entry projects that differ in 100 entries
// beside GNU diff -ruN (and --brief beside diff -rq) over the trees yrtcat
// -x extracted; two projects of one 64 MB entry with a few changed lines
// beside diff -u of the two files; and the listing with -l (sizes from the
// Base64 alone) and --json beside the plain listing. Whole processes, in
// one run, the page cache warm, stdout to a file; medians of 5 runs, the
// commands taking turns.
#include "bench_support.h"
#include "process_run.h"
#include "project_generator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using yrt::bench::ProcessCommand;

// Builds pairs of old and new inputs in a work folder, runs competing programs on each pair and
// prints their wall time, CPU time and output size. timeCommands reduces the samples to one Times
// per command, in the order given, and print matches those to its labels by position. The second
// command of each list is the reference for the ratio column, so the order of the commands carries
// meaning. main writes and extracts the inputs before it times anything that reads them.
struct Times {
    double wall = 0;
    double cpu = 0;
    int status = 0;
    std::size_t bytes = 0; // of the output
};

// Needs at least one round, since the median is taken from the samples by index.
std::vector<Times> timeCommands(const std::vector<ProcessCommand>& commands, int rounds) {
    std::vector<std::vector<Times>> runs(commands.size());
    // Five rounds mean six runs of each command, of which the first is not recorded. The inner
    // loop goes through all commands before any repeats, so a slow spell on the machine is spread
    // over them instead of hitting one.
    for (int round = -1; round < rounds; ++round) { // round -1 warms the cache
        for (std::size_t c = 0; c < commands.size(); ++c) {
            const yrt::bench::ProcessRun run = yrt::bench::runProcess(commands[c]);
            // Status 1 has to pass as well as 0: diff exits with 1 when its inputs differ, which
            // they do here by design. Anything above that means trouble.
            if (run.status < 0 || run.status > 1) {
                throw std::runtime_error(commands[c].argv[0] + " failed with status " +
                                         std::to_string(run.status));
            }
            if (round >= 0) {
                // The size is read straight after the run, before the next round writes to the
                // same output file.
                runs[c].push_back({run.wall, run.cpu, run.status,
                                   static_cast<std::size_t>(fs::file_size(commands[c].output))});
            }
        }
    }
    std::vector<Times> medians;
    for (std::vector<Times>& samples : runs) {
        std::sort(samples.begin(), samples.end(),
                  [](const Times& a, const Times& b) { return a.wall < b.wall; });
        // Wall time, status and output size come from the run with the median wall time. The CPU
        // time is replaced below by its own median, which may belong to another run.
        Times median = samples[samples.size() / 2];
        std::vector<double> cpus;
        for (const Times& sample : samples) {
            cpus.push_back(sample.cpu);
        }
        std::sort(cpus.begin(), cpus.end());
        median.cpu = cpus[cpus.size() / 2];
        medians.push_back(median);
    }
    return medians;
}

// Needs at least two results, because times[1] is the reference and its own row shows 1.00. names
// must be at least as long as times. The label appears on the first row only.
void print(const char* label, const std::vector<const char*>& names,
           const std::vector<Times>& times) {
    for (std::size_t c = 0; c < times.size(); ++c) {
        std::printf("%-24s %-22s %10zu %8.3f %8.3f %8.2f\n", c == 0 ? label : "", names[c],
                    times[c].bytes, times[c].wall, times[c].cpu, times[c].wall / times[1].wall);
    }
    std::printf("\n");
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The project with every thousandth source replaced: 100 entries of new
// text, the rest byte for byte the same.
std::string withChangedEntries(const std::string& project) {
    std::string changed;
    changed.reserve(project.size());
    std::size_t at = 0;
    std::size_t number = 0;
    while (true) {
        const std::size_t open = project.find("<source>", at);
        if (open == std::string::npos) {
            break;
        }
        // Eight is the length of "<source>", so begin is the first byte of the content. Every such
        // tag needs a closing one after it.
        const std::size_t begin = open + 8;
        const std::size_t close = project.find("</source>", begin);
        // Copies everything from the previous closing tag up to and including this opening tag.
        changed.append(project, at, begin - at);
        // Sources 0, 1000, 2000 and so on are replaced, up to 99,000 in a project of 100,000.
        // number has already gone up when the text is made, so the first reads "changed entry 1"
        // and the next "changed entry 1001".
        if (number++ % 1000 == 0) {
            changed += yrt::bench::base64Lines("changed entry " + std::to_string(number) +
                                               "\nwith a line or two\nof its own\n");
        } else {
            changed.append(project, begin, close - begin);
        }
        // Stops in front of "</source>", so that the next append, or the one after the loop,
        // copies the closing tag.
        at = close;
    }
    changed.append(project, at, std::string::npos);
    return changed;
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main() {
    // The path must be absolute: the symlink below lies in another folder, and a relative target
    // would be resolved from there.
    const std::string project =
        fs::absolute(yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), {})).string();
    const yrt::bench::FreshFolder work;
    const std::string output = work.path() + "/output";
    const std::string oldFile = work.path() + "/old.yrt";
    const std::string newFile = work.path() + "/new.yrt";
    fs::create_symlink(project, oldFile);
    write(newFile, withChangedEntries(contentOf(project)));
    // The trees are named old.yrt and new.yrt like the project files, so diff and yrtcat can be
    // given the same two names, each in its own folder.
    for (const char* name : {"old", "new"}) {
        const yrt::bench::ProcessRun run =
            yrt::bench::runProcess({{YRT_YRTCAT_PATH, "-x", work.path() + "/" + name + ".yrt", "-d",
                                     work.path() + "/trees/" + name + ".yrt"},
                                    "",
                                    "",
                                    output});
        if (run.status != 0) {
            std::fprintf(stderr, "yrtcat -x failed\n");
            return 1;
        }
    }
    std::printf("%s: %.1f MB, 100,000 entries; a copy with 100 entries changed; both extracted "
                "by yrtcat -x\n",
                project.c_str(), static_cast<double>(yrt::bench::fileSize(project)) / 1e6);
    std::printf("whole processes, page cache warm, stdout to a file; median of 5 runs each\n\n");
    std::printf("%-24s %-22s %10s %8s %8s %8s\n", "", "", "out bytes", "wall s", "CPU s", "x ref");

    const std::string trees = work.path() + "/trees";
    const std::vector<Times> diff =
        timeCommands({{{YRT_YRTCAT_PATH, "--diff", "old.yrt", "new.yrt"}, work.path(), "C", output},
                      {{"diff", "-ruN", "old.yrt", "new.yrt"}, trees, "C", output + "-diff"}},
                     5);
    print("100 entries changed", {"yrtcat --diff", "diff -ruN (trees)"}, diff);
    const std::vector<Times> brief = timeCommands(
        {{{YRT_YRTCAT_PATH, "--diff", "--brief", "old.yrt", "new.yrt"}, work.path(), "C", output},
         {{"diff", "-rq", "old.yrt", "new.yrt"}, trees, "C", output + "-diff"}},
        5);
    print("the names alone", {"yrtcat --diff --brief", "diff -rq (trees)"}, brief);

    // One entry of 64 MB, a few lines changed at the start, the middle and
    // the end.
    std::string text;
    // Numbering makes every line different, so each has just one match in the other file. The text
    // ends with the first line that reaches 67,108,864 bytes.
    for (std::size_t line = 0; text.size() < (std::size_t{64} << 20); ++line) {
        text += "line " + std::to_string(line) + " of a long entry, with some text after it\n";
    }
    std::string changedText = text;
    // The three positions are worked out once, before any insertion.
    for (const std::size_t at :
         {std::size_t{100}, changedText.size() / 2, changedText.size() - 50}) {
        const std::size_t start = changedText.rfind('\n', at) + 1;
        changedText.insert(start, "an inserted line\n");
    }
    // Nothing is escaped here: neither the fixed name nor Base64 text contains a character that
    // XML reserves.
    const auto single = [](const std::string& content) {
        return "<project><files><file><name>big.txt</name><source>" +
               yrt::bench::base64Lines(content) + "</source></file></files></project>";
    };
    write(work.path() + "/big-old.yrt", single(text));
    write(work.path() + "/big-new.yrt", single(changedText));
    write(work.path() + "/big-old.txt", text);
    write(work.path() + "/big-new.txt", changedText);
    // yrtcat has to decode both entries before it can compare them, while diff gets the same texts
    // as plain files.
    const std::vector<Times> big = timeCommands(
        {{{YRT_YRTCAT_PATH, "--diff", "big-old.yrt", "big-new.yrt"}, work.path(), "C", output},
         {{"diff", "-u", "big-old.txt", "big-new.txt"}, work.path(), "C", output + "-diff"}},
        5);
    print("a 64 MB entry, 3 lines", {"yrtcat --diff", "diff -u (the files)"}, big);

    // The plain listing stands second so that print takes it as the reference for both -l and
    // --json.
    const std::vector<Times> listing =
        timeCommands({{{YRT_YRTCAT_PATH, "-l", project}, "", "C", output},
                      {{YRT_YRTCAT_PATH, project}, "", "C", output + "-plain"},
                      {{YRT_YRTCAT_PATH, "--json", project}, "", "C", output + "-json"}},
                     5);
    print("the listing", {"yrtcat -l", "yrtcat (plain)", "yrtcat --json"}, listing);
    return 0;
}
