// Loading a 200 MB, 100,000-entry project file and a 1,000,000-entry one and
// reading every entry's name: our two loads against pugixml and against the
// floor each of them cannot go below, in one run. The viewer reads the file
// into fresh memory of its own; yrtcat parses it from a mapping. Then yrtcat
// listing each file as a whole process beside a pugixml program that does
// the same. Then the same project, with accented names, written in UTF-8,
// in UTF-16LE and in windows-1252: the converted encodings beside UTF-8,
// loaded as the viewer's reader does and listed by yrtcat as whole
// processes.
#include "bench_support.h"
#include "byte_buffer.h"
#include "project_generator.h"
#include "xml_reader.h"
#include "yrtcat.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// The environment of this process, which processTimes hands unchanged to the programs it starts.
extern char** environ;

namespace {

// The path of the 100,000-entry project. main sets it before the benchmarks run; the functions
// without a path parameter, such as yrtcatListing and pugixmlIndex, read it here. The static is
// made on first use, so the order of static initialisation does not matter.
std::string& projectPath() {
    static std::string path;
    return path;
}

// The accented project in UTF-8, UTF-16LE and windows-1252.
constexpr std::array<yrt::bench::FileEncoding, 3> kEncodings = {
    yrt::bench::FileEncoding::Utf8, yrt::bench::FileEncoding::Utf16Le,
    yrt::bench::FileEncoding::Windows1252};
// Filled by main in the order of kEncodings, and tied to it by index alone: 0 is UTF-8, which the
// other two are divided by, 1 is UTF-16LE and 2 is windows-1252. The labels and names arrays in
// main keep the same order, so a change to one needs a change to all.
std::array<std::string, 3>& encodedPaths() {
    static std::array<std::string, 3> paths;
    return paths;
}

// Every name element's text, as the index will need them.
std::size_t walkNames(const yrt::XmlDocument& document) {
    // The total is handed back so that the caller can give it to DoNotOptimize; without a used
    // result the compiler could drop the walk.
    std::size_t bytes = 0;
    const yrt::XmlElement* node = document.root().firstChild();
    while (node != nullptr) {
        if (node->name() == "name") {
            bytes += yrt::GetNodeText(node).size();
        }
        node = node->nextInDocumentOrder();
    }
    return bytes;
}

// The same total from pugixml, found by an XPath query. Each name is copied into a string, so
// making those strings is part of pugixml's time.
std::size_t walkNames(const pugi::xml_document& document) {
    std::size_t bytes = 0;
    for (const pugi::xpath_node& name : document.select_nodes("//name")) {
        bytes += std::string(name.node().child_value()).size();
    }
    return bytes;
}

// pugixml's side of indexing: the same keys, by the same walk.
std::size_t pugixmlKeys(const pugi::xml_document& document) {
    std::vector<std::string> keys;
    const auto projects = document.select_nodes("//project");
    for (const char* section : {"globals", "files"}) {
        // For a files entry named a.txt the key becomes //project/files/file[name="a.txt"]. The
        // globals of all projects come before the first files entry, because the section is the
        // outer loop.
        const std::string path = std::string("//project/") + section + "/file[name=\"";
        for (const pugi::xpath_node& project : projects) {
            for (const pugi::xml_node list : project.node().children(section)) {
                for (const pugi::xml_node file : list.children("file")) {
                    for (const pugi::xml_node name : file.children("name")) {
                        keys.push_back(path + name.child_value() + "\"]");
                    }
                }
            }
        }
    }
    // Only the count goes back, but each key has been built and stored by then, which is the work
    // to be timed.
    return keys.size();
}

// Floor (1): the file mapped from the page cache and every cache line of it
// read once (a byte per 64), as a parser that reads it where it lies must.
std::size_t mapAndTouch(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    // Seeking to the end returns the offset there, which is the file's size. An empty file ends in
    // the second throw below, since mmap refuses a length of zero.
    const auto size = static_cast<std::size_t>(lseek(fd, 0, SEEK_END));
    void* const mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives the descriptor, so it can be closed here, ahead of the check, and
    // neither way out leaks it.
    close(fd);
    if (mapping == MAP_FAILED) {
        throw std::runtime_error("cannot map " + path);
    }
    const auto* bytes = static_cast<const unsigned char*>(mapping);
    std::size_t sum = 0;
    // A mapping starts on a page boundary, so each multiple of 64 begins a new 64-byte line: for
    // 200 bytes the reads are at 0, 64, 128 and 192. The sum is returned to keep the loop from
    // being optimised away.
    for (std::size_t i = 0; i < size; i += 64) {
        sum += bytes[i];
    }
    munmap(mapping, size);
    return sum;
}

// What converting a form costs at the least beyond reading UTF-8 where it
// lies: the converted text (the UTF-8 form's size) written into fresh
// memory, as the reader asks for it, and, for a larger form, the bytes it
// has beyond the UTF-8 form mapped and read.
double conversionFloorSeconds(const std::string& utf8Path, const std::string& formPath) {
    const std::size_t size = yrt::bench::fileSize(utf8Path);
    // Filled outside the timed part, so that the samples copy from memory already present and only
    // the target's pages are fresh.
    const std::string source(size, 'x');
    const double write = yrt::bench::medianSeconds(
        5, [] {},
        [&] {
            // Made anew for each sample: a buffer kept between them would already have its pages,
            // and the cost of fresh memory would vanish from the figure.
            yrt::ByteBuffer converted(size + 1);
            converted.prefault(size);
            std::memcpy(converted.data(), source.data(), size);
            benchmark::DoNotOptimize(converted.data());
        });
    // A form no larger than the UTF-8 file has no extra bytes to read. In windows-1252 an accented
    // letter takes one byte against two in UTF-8.
    if (yrt::bench::fileSize(formPath) <= size) {
        return write;
    }
    // Both files go through the same function, so the difference of the two medians leaves the
    // cost of the extra bytes alone.
    const auto touch = [](const std::string& path) {
        return yrt::bench::medianSeconds(
            5, [] {}, [&] { benchmark::DoNotOptimize(mapAndTouch(path)); });
    };
    // With 0.040 s for the write and 0.030 s against 0.016 s for the two files, the floor is 0.054
    // s. The max keeps timing noise from making the extra bytes count as negative and pulling the
    // floor below the write.
    return write + std::max(0.0, touch(formPath) - touch(utf8Path));
}

// Floor (2): the file read into freshly allocated memory, a new buffer each
// time, as the viewer's reader does: huge pages, asked for at once.
std::size_t readIntoFreshBuffer(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    const auto size = static_cast<std::size_t>(lseek(fd, 0, SEEK_END));
    // The byte beyond the size leaves room after the whole file is in, so that the last pread
    // still asks for something and its 0 means the end of the file.
    yrt::ByteBuffer buffer(size + 1);
    buffer.prefault(size);
    std::size_t filled = 0;
    for (;;) {
        // pread may return less than was asked, hence the loop. It reads at the offset given and
        // ignores the file position, which lseek has left at the end.
        const ssize_t got = pread(fd, buffer.data() + filled, buffer.capacity() - filled,
                                  static_cast<off_t>(filled));
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    return filled;
}

// One project file of the comparison. The tag joins the benchmarks registered for it to the table
// rows that look them up; the target is printed beside the measured ratio and nothing fails when
// it is missed.
struct Project {
    const char* label;
    const char* tag; // in benchmark names
    double target;   // yrtcat listing / pugixml listing, whole processes
    std::string path;
};

// The paths stay empty until main fills them. Index 0 has to remain the 100,000-entry project,
// since main gives it the same file as projectPath() and prints its label beside figures taken
// from that file.
std::array<Project, 2>& projects() {
    static std::array<Project, 2> list = {Project{"100,000 entries", "100k", 0.35, {}},
                                          Project{"1,000,000 entries", "1M", 0.5, {}}};
    return list;
}

// Registers six benchmarks for one project, named like MapAndTouch_100k. main finds their results
// by these names, so renaming one means changing its row there too. The project's path must be set
// before the call, because it is copied here.
void registerFloorsAndLoads(const Project& project) {
    const std::string tag = project.tag;
    const std::string path = project.path;
    const auto add = [&](const std::string& name, int iterations, auto body) {
        // The body and the path are captured by value: the benchmark runs from
        // RunSpecifiedBenchmarks, long after this function has returned, when references to its
        // locals would dangle.
        benchmark::RegisterBenchmark((name + "_" + tag).c_str(),
                                     [body, path](benchmark::State& state) {
                                         for (auto _ : state) {
                                             // A body that returns false ends its benchmark with
                                             // an error instead of a time; the three floors return
                                             // true to fit the same shape.
                                             if (!body(path)) {
                                                 state.SkipWithError("load failed");
                                                 return;
                                             }
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
    };
    add("MapAndTouch", 5, [](const std::string& file) {
        benchmark::DoNotOptimize(mapAndTouch(file));
        return true;
    });
    add("ReadIntoFreshBuffer", 5, [](const std::string& file) {
        benchmark::DoNotOptimize(readIntoFreshBuffer(file));
        return true;
    });
    add("ReadIntoSmallPages", 5, [](const std::string& file) {
        benchmark::DoNotOptimize(yrt::bench::readIntoSmallPages(file));
        return true;
    });
    // The document is local to the body, so freeing it falls within the timed iteration. The
    // mapped and the pugixml loads below are built the same way and bear the same cost.
    add("ViewerLoadAndWalk", 5, [](const std::string& file) {
        yrt::XmlDocument document;
        if (!yrt::XMLLoadFromFile(document, file)) {
            return false;
        }
        benchmark::DoNotOptimize(walkNames(document));
        return true;
    });
    add("MappedLoadAndWalk", 5, [](const std::string& file) {
        yrt::XmlDocument document;
        if (!yrt::loadMappedProjectFile(document, file, "reader_bench: changed\n")) {
            return false;
        }
        benchmark::DoNotOptimize(walkNames(document));
        return true;
    });
    add("PugixmlLoadAndWalk", 3, [](const std::string& file) {
        pugi::xml_document document;
        if (!document.load_file(file.c_str())) {
            return false;
        }
        benchmark::DoNotOptimize(walkNames(document));
        return true;
    });
}

// The two medians are taken separately, so the wall and CPU figures of one command may come from
// different rounds.
struct ProcessTimes {
    double wall = 0; // median seconds
    double cpu = 0;  // median user + system seconds
};

// Runs each command rounds times, taking turns, stdout to /dev/null;
// beforeEach, when given, runs before each start.
std::vector<ProcessTimes> processTimes(const std::vector<std::vector<std::string>>& commands,
                                       int rounds, const std::function<void()>& beforeEach = {}) {
    std::vector<std::vector<double>> walls(commands.size());
    std::vector<std::vector<double>> cpus(commands.size());
    // Rounds are the outer loop, so two commands run as A B A B and not A A B B. A slow drift of
    // the machine then falls on both alike and hardly moves their ratio.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // The child's stdout goes to /dev/null: it still formats and writes its listing, but
            // neither a terminal nor a disk takes part in the time, and our own tables stay clear
            // of it.
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            std::vector<char*> argv;
            for (const std::string& part : commands[c]) {
                argv.push_back(const_cast<char*>(part.c_str()));
            }
            argv.push_back(nullptr);
            // Called before the clock starts, so that emptying the page cache is not counted as
            // time of the program.
            if (beforeEach) {
                beforeEach();
            }
            const auto start = std::chrono::steady_clock::now();
            pid_t child = 0;
            // posix_spawn does not search PATH, so the first part of each command has to be a path
            // to the program.
            if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
                throw std::runtime_error("cannot start " + commands[c][0]);
            }
            int status = 0;
            struct rusage usage {};
            // Reaps this child and gives the usage of it alone; a total over all children would
            // mix the commands.
            wait4(child, &status, 0, &usage);
            walls[c].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            posix_spawn_file_actions_destroy(&actions);
            // A program that stops early would look fast, so a signal or a nonzero exit status
            // ends the whole comparison instead of entering the medians.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                throw std::runtime_error(commands[c][0] + " failed");
            }
            const auto seconds = [](const timeval& t) {
                return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
            };
            cpus[c].push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
        }
    }
    // Takes its samples by value, since sorting must not disturb the caller's. Of 7 samples it
    // returns index 3, the middle one; of an even number, the upper of the two in the middle.
    const auto median = [](std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    std::vector<ProcessTimes> times;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        times.push_back({median(walls[c]), median(cpus[c])});
    }
    return times;
}

// Runs the listing inside this process, so starting a program is not in its time. It takes no
// arguments, which lets both the YrtcatListing benchmark and coldSeconds call it.
void yrtcatListing() {
    std::ofstream out("/dev/null", std::ios::binary);
    const char* argv[] = {"yrtcat", projectPath().c_str()};
    std::ofstream err("/dev/null");
    benchmark::DoNotOptimize(yrt::yrtcatMain(2, argv, out, err));
}

// The counterpart of yrtcatListing for pugixml: load and build the keys, without writing any
// listing. It too serves both a benchmark and coldSeconds.
void pugixmlIndex() {
    pugi::xml_document document;
    document.load_file(projectPath().c_str());
    benchmark::DoNotOptimize(pugixmlKeys(document));
}

void YrtcatListing(benchmark::State& state) {
    for (auto _ : state) {
        yrtcatListing();
    }
}

void PugixmlLoadAndKeys(benchmark::State& state) {
    for (auto _ : state) {
        pugixmlIndex();
    }
}

// Streams the file without parsing it. main divides the viewer's load by this time for its
// page-cache floor line.
void PageCacheFloor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(yrt::bench::streamFile(projectPath()));
    }
}

// The shared body of the three accented benchmarks. A new document is made and freed in each
// iteration, both within the measured time.
void loadAndWalk(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        yrt::XmlDocument document;
        if (!yrt::XMLLoadFromFile(document, path)) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(walkNames(document));
    }
}

// BENCHMARK takes a function of the state alone, so each encoding has a small wrapper that picks
// its path by index.
void AccentedUtf8(benchmark::State& state) {
    loadAndWalk(state, encodedPaths()[0]);
}
void AccentedUtf16Le(benchmark::State& state) {
    loadAndWalk(state, encodedPaths()[1]);
}
void AccentedWindows1252(benchmark::State& state) {
    loadAndWalk(state, encodedPaths()[2]);
}

// These lines run during static initialisation, when the paths are still empty. That works because
// the functions look the paths up when they run, after main has set them. The function names
// double as the keys by which main asks for the results.
BENCHMARK(PageCacheFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(YrtcatListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PugixmlLoadAndKeys)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(AccentedUtf8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AccentedUtf16Le)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(AccentedWindows1252)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv and has to come before the benchmarks are run.
    benchmark::Initialize(&argc, argv);
    yrt::bench::GeneratorOptions options; // 100,000 entries, about 206 MB
    projectPath() = yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), options);
    yrt::bench::GeneratorOptions million;
    million.entries = 1'000'000;
    million.approximateBytes = std::size_t{150} << 20;
    // Both paths are set ahead of the loop below, which copies each into the benchmarks it
    // registers.
    projects()[0].path = projectPath();
    projects()[1].path = yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), million);
    for (const Project& project : projects()) {
        yrt::bench::streamFile(project.path); // into the page cache
        registerFloorsAndLoads(project);
    }
    // Kept as a double, so that the memory growth divided by it further down is a fraction and not
    // a truncated integer.
    const double size = static_cast<double>(yrt::bench::fileSize(projectPath()));
    // The other options keep their defaults, so the three files hold the same entries and differ
    // in encoding only.
    for (std::size_t i = 0; i < kEncodings.size(); ++i) {
        yrt::bench::GeneratorOptions encoded;
        encoded.encoding = kEncodings[i];
        encoded.accentedNames = true;
        encodedPaths()[i] = yrt::bench::cachedProjectFile(yrt::bench::dataFolder(), encoded);
        yrt::bench::streamFile(encodedPaths()[i]);
    }

    yrt::bench::CollectingReporter reporter;
    // Runs everything registered, both by the BENCHMARK lines and by registerFloorsAndLoads. The
    // tables below only look results up in the reporter, so they must come after this.
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Each load beside the floor that applies to it: the mapped load cannot
    // beat touching the mapping, the viewer's cannot beat reading into
    // fresh memory.
    for (const Project& project : projects()) {
        const std::string tag = std::string("_") + project.tag;
        // Prints one line of the table. With a floor named, the last column is the time divided by
        // that floor of the same project: 0.030 s over 0.025 s prints 1.20. A null floor leaves
        // the column empty.
        const auto row = [&](const char* label, const char* name, const char* floorName) {
            const double seconds = reporter.seconds(name + tag);
            const double cpu = reporter.cpuSeconds(name + tag);
            std::printf("%-44s %9.3f %9.3f", label, seconds, cpu);
            if (floorName != nullptr) {
                std::printf(" %9.2f", seconds / reporter.seconds(floorName + tag));
            }
            std::printf("\n");
        };
        std::printf("\nfile: %s, %.1f MB, %s, page cache warm\n", project.path.c_str(),
                    static_cast<double>(yrt::bench::fileSize(project.path)) / 1e6, project.label);
        std::printf("%-44s %9s %9s %9s\n", "", "wall s", "CPU s", "x floor");
        row("(1) map, read a byte per 64", "MapAndTouch", nullptr);
        row("(2) read into a fresh buffer", "ReadIntoFreshBuffer", nullptr);
        row("    for reference: into fresh 4 KiB pages", "ReadIntoSmallPages", nullptr);
        row("ours, yrtcat: mapped load + walk names", "MappedLoadAndWalk", "MapAndTouch");
        row("ours, viewer: XMLLoadFromFile + walk names", "ViewerLoadAndWalk",
            "ReadIntoFreshBuffer");
        row("pugixml: load + walk names", "PugixmlLoadAndWalk", nullptr);
        const double pugi = reporter.seconds("PugixmlLoadAndWalk" + tag);
        std::printf("/ pugixml: yrtcat's load %.3f, viewer's load %.3f\n",
                    reporter.seconds("MappedLoadAndWalk" + tag) / pugi,
                    reporter.seconds("ViewerLoadAndWalk" + tag) / pugi);
    }

    // The goal is stated for whole processes: start, load, index, format,
    // write, end.
    std::printf("\nwhole processes, listing to /dev/null, median of 7 (taking turns):\n");
    std::printf("%-20s %-34s %9s %9s\n", "", "", "wall s", "CPU s");
    for (const Project& project : projects()) {
        // The results keep the order of the commands: times[0] is yrtcat and times[1] is
        // pugixml_listing, which the ratios below rely on.
        const std::vector<ProcessTimes> times = processTimes(
            {{YRT_YRTCAT_PATH, project.path}, {YRT_PUGIXML_LISTING_PATH, project.path}}, 7);
        std::printf("%-20s %-34s %9.3f %9.3f\n", project.label, "yrtcat FILE", times[0].wall,
                    times[0].cpu);
        std::printf("%-20s %-34s %9.3f %9.3f\n", "", "pugixml_listing FILE", times[1].wall,
                    times[1].cpu);
        std::printf("%-20s yrtcat / pugixml: wall %.3f, CPU %.3f (target <= %.2f)\n", "",
                    times[0].wall / times[1].wall, times[0].cpu / times[1].cpu, project.target);
    }

    // The same with the page cache emptied before each process, where we
    // may empty it: the file then comes from the disk, for both.
    if (yrt::bench::dropPageCache()) {
        std::printf("\nthe same, page cache cold (emptied before each process), median of 3:\n");
        for (const Project& project : projects()) {
            // Each run fills the page cache again, so the callback empties it before all six runs
            // of a project, three rounds of two programs, and not once per project.
            const std::vector<ProcessTimes> times = processTimes(
                {{YRT_YRTCAT_PATH, project.path}, {YRT_PUGIXML_LISTING_PATH, project.path}}, 3,
                [] { yrt::bench::dropPageCache(); });
            std::printf("%-20s yrtcat %.3f s, pugixml_listing %.3f s: yrtcat / pugixml %.3f "
                        "(target <= %.2f)\n",
                        project.label, times[0].wall, times[1].wall, times[0].wall / times[1].wall,
                        project.target);
        }
        // The floor and the viewer's load are both taken cold, three samples each, so that their
        // quotient compares like with like; the warm floor would make the load look far slower
        // than the disk allows.
        const double floorCold = yrt::bench::pageCacheColdSeconds(
            3, [] { benchmark::DoNotOptimize(readIntoFreshBuffer(projectPath())); });
        const double viewerCold = yrt::bench::pageCacheColdSeconds(3, [] {
            yrt::XmlDocument document;
            yrt::XMLLoadFromFile(document, projectPath());
            benchmark::DoNotOptimize(walkNames(document));
        });
        std::printf("%-20s (2) read into a fresh buffer %.3f s, viewer's load + walk names "
                    "%.3f s: %.2f x floor\n",
                    projects()[0].label, floorCold, viewerCold, viewerCold / floorCold);
        yrt::bench::streamFile(projectPath()); // back into the page cache
        for (const Project& project : projects()) {
            yrt::bench::streamFile(project.path);
        }
    } else {
        std::printf("\npage cache cold: not measured (emptying the page cache takes root)\n");
    }

    // One load and walk without a benchmark around it, in a form that peakMemoryGrowth and
    // coldSeconds can both call.
    const auto oursOnce = [] {
        yrt::XmlDocument document;
        yrt::XMLLoadFromFile(document, projectPath());
        benchmark::DoNotOptimize(walkNames(document));
    };
    const auto pugixmlOnce = [] {
        pugi::xml_document document;
        document.load_file(projectPath().c_str());
        benchmark::DoNotOptimize(walkNames(document));
    };
    // Measured in bytes and set against the file size below: growth of 220 MB for a file of 200 MB
    // prints 1.100.
    const std::size_t growth = yrt::bench::peakMemoryGrowth(oursOnce);
    const double oursCold = yrt::bench::coldSeconds(oursOnce);
    const double pugiCold = yrt::bench::coldSeconds(pugixmlOnce);
    // The suffix is the tag of the first entry in projects(), written out by hand; a changed tag
    // has to be changed here as well.
    const double ours = reporter.seconds("ViewerLoadAndWalk_100k");
    const double pugi = reporter.seconds("PugixmlLoadAndWalk_100k");
    const double floor = reporter.seconds("PageCacheFloor");
    std::printf("\nthe viewer's load, fresh memory cold (a new process after an idle moment):\n");
    std::printf("file: %s, %.1f MB, %zu entries\n", projectPath().c_str(), size / 1e6,
                options.entries);
    std::printf("%-28s %12s %12s\n", "", "warm s", "cold s");
    std::printf("%-28s %12.3f %12s\n", "page-cache floor", floor, "");
    std::printf("%-28s %12.3f %12.3f\n", "ours: load + walk names", ours, oursCold);
    std::printf("%-28s %12.3f %12.3f\n", "pugixml: load + walk names", pugi, pugiCold);
    std::printf("ours / pugixml: warm %.3f, cold %.3f (target <= 0.25)\n", ours / pugi,
                oursCold / pugiCold);
    std::printf("ours / page-cache floor: warm %.2f (aim 4)\n", ours / floor);
    std::printf("peak memory growth / file size: %.3f (target <= 1.2)\n",
                static_cast<double>(growth) / size);

    // These two are timed within this process, so unlike the whole-process table above they leave
    // out starting and ending a program.
    const double listing = reporter.seconds("YrtcatListing");
    const double pugiKeys = reporter.seconds("PugixmlLoadAndKeys");
    const double listingCold = yrt::bench::coldSeconds(yrtcatListing);
    const double pugiKeysCold = yrt::bench::coldSeconds(pugixmlIndex);
    std::printf("\nindexing: %-28s %12s %12s\n", "", "warm s", "cold s");
    std::printf("%-38s %12.3f %12.3f\n", "yrtcat listing (load, keys, captions)", listing,
                listingCold);
    std::printf("%-38s %12.3f %12.3f\n", "pugixml load + the same keys", pugiKeys, pugiKeysCold);
    std::printf("yrtcat listing / pugixml: warm %.3f, cold %.3f (target <= 0.35)\n",
                listing / pugiKeys, listingCold / pugiKeysCold);

    // The divisors for the table: the UTF-8 row is divided by itself and prints 1.00, and the
    // other rows show how much more a converted encoding costs.
    const double utf8 = reporter.seconds("AccentedUtf8");
    const double utf8Cpu = reporter.cpuSeconds("AccentedUtf8");
    std::printf("\nthe same project with accented names, load + walk names:\n");
    std::printf("%-14s %8s %10s %8s %10s %8s\n", "", "MB", "warm s", "/ UTF-8", "CPU s", "/ UTF-8");
    const char* labels[] = {"UTF-8", "UTF-16LE", "windows-1252"};
    const char* names[] = {"AccentedUtf8", "AccentedUtf16Le", "AccentedWindows1252"};
    // labels, names and encodedPaths() are read with one index, so row i is right only while all
    // three keep the order of kEncodings.
    for (std::size_t i = 0; i < kEncodings.size(); ++i) {
        const double seconds = reporter.seconds(names[i]);
        const double cpu = reporter.cpuSeconds(names[i]);
        std::printf("%-14s %8.1f %10.3f %8.2f %10.3f %8.2f\n", labels[i],
                    static_cast<double>(yrt::bench::fileSize(encodedPaths()[i])) / 1e6, seconds,
                    seconds / utf8, cpu, cpu / utf8Cpu);
    }
    std::printf("target: UTF-16LE and windows-1252 at most 1.5 x UTF-8\n");

    // The same three forms listed by yrtcat, whole processes: start, load
    // from the mapping (converting the other two), index, list, end.
    std::vector<std::vector<std::string>> listings;
    // Keeps the order of encodedPaths(), so that forms[0] below is the UTF-8 listing.
    for (const std::string& path : encodedPaths()) {
        listings.push_back({YRT_YRTCAT_PATH, path});
    }
    // Nine rounds of three commands make 27 processes; each figure is the fifth smallest of its
    // nine samples.
    const std::vector<ProcessTimes> forms = processTimes(listings, 9);
    std::printf("\nyrtcat listing each form, whole processes to /dev/null, median of 9 "
                "(taking turns):\n");
    std::printf("%-14s %8s %10s %8s %10s %8s\n", "", "MB", "wall s", "/ UTF-8", "CPU s", "/ UTF-8");
    for (std::size_t i = 0; i < forms.size(); ++i) {
        std::printf("%-14s %8.1f %10.3f %8.2f %10.3f %8.2f\n", labels[i],
                    static_cast<double>(yrt::bench::fileSize(encodedPaths()[i])) / 1e6,
                    forms[i].wall, forms[i].wall / forms[0].wall, forms[i].cpu,
                    forms[i].cpu / forms[0].cpu);
    }
    std::printf("target: UTF-16LE and windows-1252 at most 1.5 x UTF-8\n");
    std::printf("floor, the UTF-8 listing plus what converting must cost at the least (the\n"
                "converted text written into fresh memory, the extra bytes mapped and read):\n");
    // Starts at 1, because UTF-8 is the base of the floor and has nothing to convert.
    for (std::size_t i = 1; i < forms.size(); ++i) {
        // If the UTF-8 listing takes 0.100 s and converting at least 0.030 s, the floor is 0.130
        // s, or 1.30 times UTF-8. A form listed in 0.156 s then prints 1.20 as ours / floor, which
        // tells the reader's own overhead apart from the cost no conversion can avoid.
        const double floorSeconds =
            forms[0].wall + conversionFloorSeconds(encodedPaths()[0], encodedPaths()[i]);
        std::printf("%-14s %8s %10.3f %8.2f   ours / floor %.2f\n", labels[i], "", floorSeconds,
                    floorSeconds / forms[0].wall, forms[i].wall / floorSeconds);
    }
    return 0;
}
