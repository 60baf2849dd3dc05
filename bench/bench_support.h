#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace yrt::bench {

// Prints Google Benchmark's usual table and keeps each benchmark's mean real
// time and CPU time (seconds) so that main can print figures side by side.
// On a machine shared with other work the CPU time varies less.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override;
    [[nodiscard]] double seconds(const std::string& name) const;
    [[nodiscard]] double cpuSeconds(const std::string& name) const;

  private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> cpuSeconds_;
};

// Runs work in a child process and returns how far its peak resident memory
// rose above what the child held when it began, in bytes.
std::size_t peakMemoryGrowth(const std::function<void()>& work);

// Times work in a fresh child process after the machine has been idle for
// a moment, as a user's first load meets it: freed memory has gone back to
// the host by then and must be provided anew. Returns the median of rounds.
double coldSeconds(const std::function<void()>& work, int rounds = 3);

// Reads the file through a reused 1 MiB buffer: the floor any reader pays.
std::size_t streamFile(const std::string& path);

std::size_t fileSize(const std::string& path);

// The file read with plain read() calls into a fresh anonymous mapping of
// 4 KiB pages, faulted one at a time: how a reader that asks for nothing
// does it, beside the floors our readers work against.
std::size_t readIntoSmallPages(const std::string& path);

// Empties the system's page cache, so that the next read comes from the
// disk; false where we may not (it takes root).
bool dropPageCache();

// The median seconds of work, the page cache emptied before each round; a
// negative figure where it cannot be emptied.
double pageCacheColdSeconds(int rounds, const std::function<void()>& work);

// The median wall time of rounds runs of work, each after an untimed
// prepare.
double medianSeconds(int rounds, const std::function<void()>& prepare,
                     const std::function<void()>& work);

// The median wall time of each of works over rounds rounds, the works
// taking turns within a round, so that a load on the machine that comes and
// goes meets each of them alike.
std::vector<double> medianSecondsTakingTurns(int rounds,
                                             const std::vector<std::function<void()>>& works);

// A fresh folder beside the system's temporary files, its name starting
// with prefix, removed with all it holds when it goes; made and removed
// outside any timed part.
class FreshFolder {
  public:
    explicit FreshFolder(const std::string& prefix = "yrt-bench");
    ~FreshFolder();
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The folder for generated benchmark files (YRT_BENCH_DATA, else ./bench-data).
std::string dataFolder();

} // namespace yrt::bench
