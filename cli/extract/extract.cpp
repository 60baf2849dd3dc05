#include "extract.h"

#include "entry_path.h"
#include "entry_text.h"
#include "exit_status.h"
#include "extraction_tree.h"
#include "skip_line.h"
#include "terminal_text.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace yrt {

namespace {

constexpr std::size_t kNoEntry = SIZE_MAX;

// Threads beyond this only queue on the file system's locks
// (bench/extract_bench.cpp shows the times on several counts).
constexpr unsigned kMostThreads = 12;

// The entries go in windows of this many, one after the other, each
// window's files sorted by folder. A write error leaves at most the rest of
// its window to finish, since every entry before the one that failed is
// still written. Larger windows gain little once each folder's files go to
// one thread (see the takes below).
constexpr std::size_t kWindow = 8192;

// Files a thread takes at a time, and then the rest of the last one's
// folder: a window's folder is written by one thread, so that threads never
// queue on one folder's lock (files made in one folder by several threads at
// once take about twice as long as files made in folders of their own), and
// a thread finds the folder open from the file before. Enough files that
// taking them costs nothing, few enough that the threads end together.
constexpr std::size_t kFilesPerTake = 16;

// A folder of more files than this in one window is shared after all, or
// one thread would write a flat project's files alone.
constexpr std::size_t kMostFilesPerTake = 128;

// As many as asked, or as cores, yet no more than the descriptors the
// process may hold open leave room for: a low limit takes fewer threads,
// never a write error that one thread would not meet.
unsigned threadsToUse(unsigned asked) {
    unsigned threads = asked;
    if (threads == 0) {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        const int count = ::sched_getaffinity(0, sizeof cores, &cores) == 0
                              ? CPU_COUNT(&cores)
                              : static_cast<int>(std::thread::hardware_concurrency());
        threads = std::clamp(static_cast<unsigned>(std::max(count, 1)), 1U, kMostThreads);
    }
    return static_cast<unsigned>(std::min<std::size_t>(threads, ExtractionTree::mostTrees()));
}

// Where the entries' paths lead, in the entries' order: for each path the
// first entry that names it as a file, and a number when it is a folder on
// some entry's way. Paths are views of text that outlives the plan.
class PathPlan {
  public:
    static constexpr std::uint32_t kNoFolder = UINT32_MAX;

    struct Added {
        std::size_t earlier = kNoEntry; // the entry that had this path first
        // The path is a folder on an earlier entry's way, or a folder on its
        // way is an earlier entry's file: what happens depends on which of
        // the two is written first.
        bool entangled = false;
        std::uint32_t folder = kNoFolder; // the number of the folder it is in
    };

    explicit PathPlan(std::size_t entries) { nodes_.reserve(entries + entries / 8); }

    Added add(std::string_view path, std::size_t entry) {
        Node& node = nodes_[path];
        if (node.file != kNoEntry) {
            return {node.file, false, kNoFolder};
        }
        node.file = entry;
        Added added{kNoEntry, node.folder != kNoFolder, kNoFolder};
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            Node& folder = nodes_[path.substr(0, slash)];
            added.entangled = added.entangled || folder.file != kNoEntry;
            if (folder.folder == kNoFolder) {
                folder.folder = folders_++;
            }
            added.folder = folder.folder;
        }
        return added;
    }

  private:
    struct Node {
        std::size_t file = kNoEntry;
        std::uint32_t folder = kNoFolder;
    };
    std::unordered_map<std::string_view, Node> nodes_;
    std::uint32_t folders_ = 0;
};

// The tree the entries would make, for --list-only: what the file system
// would tell about clashes between them.
class PlannedTree {
  public:
    ExtractionTree::Result add(std::string_view path) {
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            if (files_.contains(path.substr(0, slash))) {
                return {ExtractionTree::Outcome::NotAFolder, slash, 0};
            }
        }
        if (folders_.contains(path)) {
            return {ExtractionTree::Outcome::IsAFolder, path.size(), 0};
        }
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            folders_.emplace(path.substr(0, slash));
        }
        files_.emplace(path);
        return {ExtractionTree::Outcome::Written, path.size(), 0};
    }

  private:
    std::unordered_set<std::string, StringHash, std::equal_to<>> files_;
    std::unordered_set<std::string, StringHash, std::equal_to<>> folders_;
};

// How a skipped entry bears on the status.
enum class Effect : unsigned char { None, Refused, Undecodable };

struct Skip {
    std::size_t entry;
    Effect effect;
    std::string line; // "yrtcat: skipped ...", with its line feed
};

struct WriteFailure {
    std::size_t entry = kNoEntry;
    std::string path; // relative to the target, as written
    int error = 0;
};

// An entry to decode and write, with its path in the plan's text.
struct Job {
    std::size_t entry = 0;
    std::size_t pathBegin = 0;
    std::size_t pathLength = 0;
    std::uint32_t folder = 0; // to write a window's files folder by folder
};

class Extraction;

// What one thread does with entries: decodes each, writes it through a tree
// of its own (or plans it, for --list-only) and keeps what is to be told.
class Worker {
  public:
    Worker(Extraction& extraction, std::optional<ExtractionTree> tree)
        : extraction_(extraction), tree_(std::move(tree)) {}

    // False after a write error, which failure() then holds.
    bool extract(const Job& job);

    std::vector<Skip>& skips() { return skips_; }
    [[nodiscard]] const WriteFailure& failure() const { return failure_; }

  private:
    bool report(const Job& job, std::string_view path, const ExtractionTree::Result& result);

    Extraction& extraction_;
    std::optional<ExtractionTree> tree_;
    PlannedTree planned_;
    std::vector<Skip> skips_;
    WriteFailure failure_;
};

// The entry is named by the path it would have, SECTION/NAME, as --grep
// and --diff name it.
std::string skipLine(FileList list, std::string_view name, std::string_view why) {
    std::string path;
    appendEntryPath(path, list, name);
    return yrt::skipLine("yrtcat", path, why);
}

// The extraction runs in three parts at once. This thread plans the entries
// in order, a window at a time: names refused or repeated are told, the
// rest get their paths, and each window's jobs are put folder by folder and
// handed out. Every thread, this one too once the planning is done, takes
// the next few jobs and the rest of their folder, and decodes and writes
// them. Last, this thread writes the entangled entries in order.
//
// Which thread writes an entry, and when, changes nothing: two entries meet
// in the file system only when one is entangled with the other, and an
// entangled entry is written after every other. The lines are kept and
// told in the entries' order at the end, as the entries would have been
// written one after the other: up to the first entry that failed to be
// written, every entry before which is written still.
class Extraction {
  public:
    Extraction(const ProjectIndex& entries, const ExtractOptions& options, std::ostream& out,
               std::ostream& err)
        : entries_(entries), options_(options), out_(out), err_(err) {
        if (!options.only.empty()) {
            chosen_.assign(entries.size(), false);
            for (const std::size_t entry : options.only) {
                chosen_.at(entry) = true;
            }
        }
    }

    int run() {
        reservePaths();
        if (options_.listOnly) {
            return listOnly();
        }
        const unsigned threads = threadsToUse(options_.threads);
        std::error_code ignored; // opening it tells
        std::filesystem::create_directories(options_.directory, ignored);
        int error = 0;
        ExtractionTree tree(options_.directory, error, threads);
        if (!tree.valid()) {
            tellWriteError(options_.directory, error);
            return kYrtcatWriteError;
        }
        write(std::move(tree), threads);
        return finish();
    }

    [[nodiscard]] const ProjectIndex& entries() const { return entries_; }
    [[nodiscard]] const ExtractOptions& options() const { return options_; }
    [[nodiscard]] std::string_view path(const Job& job) const {
        return {pathText_ + job.pathBegin, job.pathLength};
    }
    // Where --list-only's paths go.
    std::ostream& out() { return out_; }

    // What a thread that skipped an entry tells; on --list-only's single
    // thread, at once.
    void skip(std::vector<Skip>& skips, std::size_t entry, Effect effect, std::string line) {
        if (options_.listOnly) {
            tell({entry, effect, std::move(line)});
        } else {
            skips.push_back({entry, effect, std::move(line)});
        }
    }

  private:
    // The published count of jobs, with this bit once no more will come.
    static constexpr std::size_t kPlanned = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

    // Room for every entry's path at once: the text never moves, so other
    // threads read the paths planned while more are added.
    void reservePaths() {
        std::size_t bytes = 0;
        for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
            bytes += listCaption(entries_.list(entry)).size() + 1 + entries_.name(entry).size();
        }
        paths_.reserve(bytes);
        pathText_ = paths_.data();
    }

    // A refused or repeated name is told here; otherwise the entry's path is
    // planned and its job returned.
    std::optional<Job> planEntry(std::size_t entry, PathPlan& plan, bool& entangled) {
        if (!chosen_.empty() && !chosen_[entry]) {
            return std::nullopt;
        }
        const std::string_view name = entries_.name(entry);
        if (const std::string_view why = refuseEntryName(name); !why.empty()) {
            skip(skips_, entry, Effect::Refused, skipLine(entries_.list(entry), name, why));
            return std::nullopt;
        }
        Job job{entry, paths_.size(), 0, 0};
        appendEntryPath(paths_, entries_.list(entry), name);
        job.pathLength = paths_.size() - job.pathBegin;
        const std::string_view path = this->path(job);
        const PathPlan::Added added = plan.add(path, entry);
        if (added.earlier != kNoEntry) {
            paths_.resize(job.pathBegin);
            const bool sameName = entries_.name(added.earlier) == name;
            skip(skips_, entry, sameName ? Effect::None : Effect::Refused,
                 skipLine(entries_.list(entry), name, repeatedPathReason(sameName, added.earlier)));
            return std::nullopt;
        }
        // While another thread replaces a file, its temporary stands beside
        // it; an entry that could meet one waits until no other thread runs.
        entangled = added.entangled || path.find("/.yrtcat-") != std::string_view::npos;
        job.folder = added.folder;
        return job;
    }

    // Plans the entries a window at a time and hands out each window's jobs
    // folder by folder, in the entries' order within a folder.
    void plan() {
        PathPlan plan(entries_.size());
        std::size_t planned = 0;
        for (std::size_t begin = 0; begin < entries_.size(); begin += kWindow) {
            if (begin > stopAfter_.load(std::memory_order_relaxed)) {
                break; // nothing from here on would be told
            }
            const std::size_t end = std::min(begin + kWindow, entries_.size());
            const std::size_t first = planned;
            for (std::size_t entry = begin; entry < end; ++entry) {
                bool entangled = false;
                if (const std::optional<Job> job = planEntry(entry, plan, entangled)) {
                    if (entangled) {
                        lastJobs_.push_back(*job);
                    } else {
                        jobs_[planned++] = *job;
                    }
                }
            }
            std::stable_sort(jobs_.begin() + static_cast<std::ptrdiff_t>(first),
                             jobs_.begin() + static_cast<std::ptrdiff_t>(planned),
                             [](const Job& a, const Job& b) { return a.folder < b.folder; });
            published_.store(planned, std::memory_order_release);
            published_.notify_all();
        }
        published_.store(planned | kPlanned, std::memory_order_release);
        published_.notify_all();
    }

    void write(ExtractionTree tree, unsigned threads) {
        jobs_.resize(entries_.size());
        std::vector<std::unique_ptr<Worker>> workers;
        for (unsigned more = 1; more < threads; ++more) {
            ExtractionTree sibling = tree.sibling();
            if (!sibling.valid()) {
                break; // fewer threads, the same work
            }
            workers.push_back(std::make_unique<Worker>(*this, std::move(sibling)));
        }
        Worker own(*this, std::move(tree));
        {
            std::vector<std::jthread> running;
            running.reserve(workers.size());
            for (const auto& worker : workers) {
                try {
                    running.emplace_back([this, &worker] { work(*worker); });
                } catch (...) {
                    break; // those running take its share
                }
            }
            try {
                plan();
            } catch (...) {
                // The threads learn that no more jobs come before this one
                // waits for them.
                keep(std::current_exception());
                published_.store(published_.load() | kPlanned);
                published_.notify_all();
            }
            work(own);
        }
        for (const Job& job : lastJobs_) {
            if (job.entry > stopAfter_.load(std::memory_order_relaxed) || !own.extract(job)) {
                break;
            }
        }
        if (thrown_) {
            std::rethrow_exception(thrown_);
        }
        collect(own);
        for (const auto& worker : workers) {
            collect(*worker);
        }
    }

    // Takes jobs until there are none, or none that would be told.
    void work(Worker& worker) noexcept {
        try {
            std::size_t at = next_.load(std::memory_order_relaxed);
            while (true) {
                const std::size_t published = published_.load(std::memory_order_acquire);
                const std::size_t count = published & ~kPlanned;
                if (at >= count) {
                    if ((published & kPlanned) != 0) {
                        return;
                    }
                    published_.wait(published, std::memory_order_acquire);
                    at = next_.load(std::memory_order_relaxed);
                    continue;
                }
                std::size_t end = std::min(at + kFilesPerTake, count);
                const std::size_t most = std::min(at + kMostFilesPerTake, count);
                while (end < most && jobs_[end].folder == jobs_[end - 1].folder) {
                    ++end; // the folder's files next to them too
                }
                if (!next_.compare_exchange_weak(at, end, std::memory_order_relaxed)) {
                    continue; // at is the next one now
                }
                for (; at < end; ++at) {
                    const Job& job = jobs_[at];
                    const std::size_t stop = stopAfter_.load(std::memory_order_relaxed);
                    // Every entry before one that failed is written still,
                    // those after it are never told about: the jobs of its
                    // window are passed over, and later windows not begun.
                    if (job.entry > stop) {
                        if (job.entry / kWindow > stop / kWindow) {
                            return;
                        }
                        continue;
                    }
                    if (!worker.extract(job)) {
                        stopAt(job.entry);
                    }
                }
                at = next_.load(std::memory_order_relaxed);
            }
        } catch (...) {
            keep(std::current_exception());
        }
    }

    void keep(std::exception_ptr thrown) {
        {
            const std::lock_guard lock(thrownMutex_);
            if (!thrown_) {
                thrown_ = std::move(thrown);
            }
        }
        stopAt(0);
    }

    void stopAt(std::size_t entry) {
        std::size_t stop = stopAfter_.load(std::memory_order_relaxed);
        while (entry < stop && !stopAfter_.compare_exchange_weak(stop, entry)) {
        }
    }

    void collect(Worker& worker) {
        if (worker.failure().entry < failure_.entry) {
            failure_ = worker.failure();
        }
        std::move(worker.skips().begin(), worker.skips().end(), std::back_inserter(skips_));
    }

    // The lines in the entries' order, up to the write error if one came.
    int finish() {
        std::sort(skips_.begin(), skips_.end(),
                  [](const Skip& a, const Skip& b) { return a.entry < b.entry; });
        for (const Skip& skip : skips_) {
            if (skip.entry > failure_.entry) {
                break;
            }
            tell(skip);
        }
        if (failure_.entry != kNoEntry) {
            tellWriteError(options_.directory + "/" + failure_.path, failure_.error);
            return kYrtcatWriteError;
        }
        return status();
    }

    // --list-only: one entry after the other on this thread, the lines and
    // the paths told as they come.
    int listOnly() {
        PathPlan plan(entries_.size());
        Worker worker(*this, std::nullopt);
        for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
            bool entangled = false;
            if (const std::optional<Job> job = planEntry(entry, plan, entangled)) {
                worker.extract(*job);
            }
        }
        return status();
    }

    [[nodiscard]] int status() const {
        if (refused_) {
            return kYrtcatRefusedName;
        }
        return undecodable_ ? kYrtcatUndecodable : kYrtcatSuccess;
    }

    void tell(const Skip& skip) {
        err_ << skip.line;
        refused_ = refused_ || skip.effect == Effect::Refused;
        undecodable_ = undecodable_ || skip.effect == Effect::Undecodable;
    }

    void tellWriteError(const std::string& path, int error) {
        err_ << "yrtcat: write error: " << escapeForTerminal(path) << ": " << std::strerror(error)
             << '\n';
    }

    const ProjectIndex& entries_;
    const ExtractOptions& options_;
    std::vector<bool> chosen_; // by entry, when only some are written
    std::ostream& out_;
    std::ostream& err_;
    std::string paths_;              // every planned entry's path, one after the other
    const char* pathText_ = nullptr; // where paths_ keeps them
    std::vector<Job> jobs_;          // the first published_ of them handed out
    std::vector<Job> lastJobs_;      // the entangled ones
    std::vector<Skip> skips_;
    WriteFailure failure_;
    std::atomic<std::size_t> published_{0};
    std::atomic<std::size_t> next_{0};
    // The lowest entry that failed to be written, or kNoEntry.
    std::atomic<std::size_t> stopAfter_{kNoEntry};
    std::mutex thrownMutex_;
    std::exception_ptr thrown_;
    bool refused_ = false;
    bool undecodable_ = false;
};

bool Worker::extract(const Job& job) {
    const std::string_view name = extraction_.entries().name(job.entry);
    const std::optional<std::string> bytes = sourceContent(extraction_.entries().source(job.entry));
    if (!bytes) {
        extraction_.skip(skips_, job.entry, Effect::Undecodable,
                         skipLine(extraction_.entries().list(job.entry), name, "no valid Base64"));
        return true;
    }
    const std::string_view path = extraction_.path(job);
    return report(job, path,
                  tree_ ? tree_->write(path, *bytes, extraction_.options().replace)
                        : planned_.add(path));
}

bool Worker::report(const Job& job, std::string_view path, const ExtractionTree::Result& result) {
    using Outcome = ExtractionTree::Outcome;
    PathClash clash = PathClash::Exists;
    switch (result.outcome) {
    case Outcome::Written:
        if (!tree_) {
            // Shown as every path is. The name check keeps control
            // characters out and the reader ill-formed UTF-8, so today
            // this changes nothing; it keeps either from being relied on.
            extraction_.out() << escapeForTerminal(path) << '\n';
        }
        return true;
    case Outcome::NotAFolder:
        clash = PathClash::NotAFolder;
        break;
    case Outcome::SymbolicLink:
        clash = PathClash::SymbolicLink;
        break;
    case Outcome::IsAFolder:
        clash = PathClash::IsAFolder;
        break;
    case Outcome::Exists:
        clash = PathClash::Exists;
        break;
    case Outcome::Failed:
        // A thread goes on with the entries before the one that failed,
        // and one of them may fail as well.
        if (job.entry < failure_.entry) {
            failure_ = {job.entry, std::string(path.substr(0, result.end)), result.error};
        }
        return false;
    }
    extraction_.skip(skips_, job.entry, Effect::Refused,
                     skipLine(extraction_.entries().list(job.entry),
                              extraction_.entries().name(job.entry),
                              pathClashReason(clash, path.substr(0, result.end))));
    return true;
}

} // namespace

int extractProject(const ProjectIndex& entries, const ExtractOptions& options, std::ostream& out,
                   std::ostream& err) {
    return Extraction(entries, options, out, err).run();
}

} // namespace yrt
