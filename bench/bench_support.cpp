/*
 * Helpers shared by the benchmarks, for timing work, measuring its memory and reading files raw.
 * Memory growth and cold times are measured in a forked child, so the parent's heap and earlier
 * rounds don't colour them, and the one figure comes back through a pipe. The other timers run
 * work in the calling process and take the median of their rounds. CollectingReporter stores
 * figures while benchmarks run, so its getters are of use only afterwards.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace yrt::bench {

namespace {

// The colon in the prefix keeps a field from matching a longer name that starts the same. stoull
// skips the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120. A field that isn't
// there gives 0.
std::size_t statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stoull(line.substr(prefix.size()));
        }
    }
    return 0;
}

// Runs work in a child process and hands its one result back through a pipe.
template <class Result> Result inChild(const std::function<Result()>& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Result result = work();
        (void)!write(channel[1], &result, sizeof result);
        // _exit skips exit handlers and doesn't flush the stdio buffers copied from the parent,
        // which would otherwise print their text twice.
        _exit(0);
    }
    // With the parent's write end closed, read reaches end of file if the child dies before it
    // writes, and the zero Result is returned; left open, read would wait forever.
    close(channel[1]);
    Result result{};
    (void)!read(channel[0], &result, sizeof result);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

} // namespace

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregate rows such as means and deviations are passed over. The accumulated time covers
        // all iterations: 2 s over 4 iterations is stored as 0.5. The key is the bare function
        // name, without suffixes, and a later run of the same name replaces the earlier one.
        if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
            const auto iterations = static_cast<double>(run.iterations);
            seconds_[run.run_name.function_name] = run.real_accumulated_time / iterations;
            cpuSeconds_[run.run_name.function_name] = run.cpu_accumulated_time / iterations;
        }
    }
}

// An unknown name, such as a benchmark filtered out on the command line, gives 0 and not an error.
double CollectingReporter::seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0.0 : found->second;
}

double CollectingReporter::cpuSeconds(const std::string& name) const {
    const auto found = cpuSeconds_.find(name);
    return found == cpuSeconds_.end() ? 0.0 : found->second;
}

std::size_t peakMemoryGrowth(const std::function<void()>& work) {
    return inChild<std::size_t>([&work] {
        {
            // Start the high-water mark afresh at what the child holds now.
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        // Taken after the inner block has closed, and so flushed, the reset stream. With 10000 kB
        // before and a peak of 14096 kB the result is 4096 * 1024 = 4194304 bytes.
        const std::size_t before = statusKilobytes("VmRSS");
        work();
        const std::size_t peak = statusKilobytes("VmHWM");
        return peak > before ? (peak - before) * 1024 : std::size_t{0};
    });
}

// rounds must be at least 1, since the median is read from samples. The clock runs inside the
// child, so neither the sleep nor the fork is counted.
double coldSeconds(const std::function<void()>& work, int rounds) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        samples.push_back(inChild<double>([&work] {
            const auto start = std::chrono::steady_clock::now();
            work();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }));
    }
    std::sort(samples.begin(), samples.end());
    // The middle of the sorted samples; for an even count the upper of the two middle ones, so 4
    // samples give index 2.
    return samples[samples.size() / 2];
}

std::size_t streamFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        // End of file and a read error both end the loop, and the total so far is returned.
        if (got <= 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    close(fd);
    return total;
}

std::size_t fileSize(const std::string& path) {
    return std::filesystem::file_size(path);
}

double medianSeconds(int rounds, const std::function<void()>& prepare,
                     const std::function<void()>& work) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        // Runs before the clock starts, so its cost stays out of the sample.
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        samples.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

std::vector<double> medianSecondsTakingTurns(int rounds,
                                             const std::vector<std::function<void()>>& works) {
    // One row of samples for each work, so the medians come back in the order of works. Two works
    // over three rounds run as A B A B A B.
    std::vector<std::vector<double>> samples(works.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t w = 0; w < works.size(); ++w) {
            const auto start = std::chrono::steady_clock::now();
            works[w]();
            samples[w].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::vector<double> medians;
    for (std::vector<double>& each : samples) {
        std::sort(each.begin(), each.end());
        medians.push_back(each[each.size() / 2]);
    }
    return medians;
}

std::string dataFolder() {
    const char* folder = std::getenv("YRT_BENCH_DATA");
    return folder != nullptr ? folder : "bench-data";
}

bool dropPageCache() {
    // The kernel drops only clean pages, so unwritten ones must go to disk first or they would
    // stay cached.
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    // The flush sends the write now; left in the buffer, a refusal would not yet show in the
    // stream's state returned below.
    drop << "1" << std::flush;
    return static_cast<bool>(drop);
}

double pageCacheColdSeconds(int rounds, const std::function<void()>& work) {
    // Tried once up front, so that without the right to do it no round runs and the caller gets
    // -1, which no real timing can be.
    if (!dropPageCache()) {
        return -1;
    }
    return medianSeconds(
        rounds, [] { dropPageCache(); }, work);
}

} // namespace yrt::bench

namespace yrt::bench {

std::size_t readIntoSmallPages(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    // The extra byte keeps the length above zero for an empty file, as mmap refuses a length of 0.
    const auto size = static_cast<std::size_t>(lseek(fd, 0, SEEK_END)) + 1;
    void* const mapping =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        close(fd);
        throw std::bad_alloc();
    }
    // Must come before the first write to the mapping, because pages are provided as pread touches
    // them.
    madvise(mapping, size, MADV_NOHUGEPAGE);
    auto* const bytes = static_cast<char*>(mapping);
    std::size_t filled = 0;
    for (;;) {
        // pread takes its own offset, so the lseek above, which left the file position at the end,
        // doesn't matter.
        const ssize_t got = pread(fd, bytes + filled, size - filled, static_cast<off_t>(filled));
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    munmap(mapping, size);
    return filled;
}

FreshFolder::FreshFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the chosen letters over the X's in place, so pattern must be a writable
    // string and afterwards holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in " +
                                 std::filesystem::temp_directory_path().string());
    }
    path_ = pattern;
}

FreshFolder::~FreshFolder() {
    // The error_code overload keeps remove_all from throwing on a file system error, which in a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace yrt::bench
