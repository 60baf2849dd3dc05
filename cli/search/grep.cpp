#include "grep.h"

#include "entry_path.h"
#include "entry_text.h"
#include "piece_output.h"
#include "terminal_text.h"
#include "view_lines.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace yrt {

namespace {

void appendNumber(std::string& text, std::size_t number) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, end);
}

// The start of the character after the one at at: one byte on, then past
// any continuation bytes.
std::size_t nextCharacter(std::string_view line, std::size_t at) {
    ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) {
        ++at;
    }
    return at;
}

// What one entry (or one file that did not load) gives.
struct Result {
    std::string out;
    std::string err;
    bool selected = false;   // a line was selected
    bool trouble = false;    // skipped, or a line given up on
    bool opensGroup = false; // out begins with a group of lines that wants "--" before it
};

// A job: a run of entries of one file, or the file's failure.
struct Job {
    std::size_t file;
    std::size_t begin; // kFailure: the file did not load
    std::size_t end;
};
constexpr std::size_t kFailure = ~std::size_t{0};

// One thread's search: its own pattern (PCRE2's match data is per thread)
// and its own buffers, kept from entry to entry.
class EntrySearch {
  public:
    EntrySearch(const std::string& patternText, const LinePatternOptions& options,
                const CodePage& codePage, const GrepSettings& settings)
        : reader_(codePage), settings_(settings) {
        std::string why;
        pattern_ = LinePattern::compile(patternText, options, why);
        if (pattern_ == nullptr) {
            throw std::logic_error("a pattern that compiled once no longer does: " + why);
        }
    }

    void run(const GrepFile& file, std::size_t entry, Result& result) {
        const ProjectIndex& entries = *file.entries;
        path_.clear();
        appendEntryPath(path_, entries.list(entry), entries.name(entry));
        shown_ = file.prefix;
        appendEscapedForTerminal(shown_, path_);
        result_ = &result;
        if (!reader_.read(entries.source(entry), text_)) {
            if (!settings_.noMessages) {
                result.err += "yrtcat: skipped \"" + shown_ + "\": no valid Base64\n";
            }
            result.trouble = true;
            return;
        }
        const std::size_t count = settings_.invert || settings_.before != 0 || settings_.after != 0
                                      ? searchLineByLine()
                                      : searchAtOnce();
        result.selected = count > 0;
        std::string& o = result.out;
        const GrepReport report = settings_.report;
        if (settings_.quiet) {
            return;
        }
        if ((report == GrepReport::Names && count > 0) ||
            (report == GrepReport::NamesWithout && count == 0)) {
            paint(o, fileNameColor(), shown_);
            o += '\n';
        } else if (report == GrepReport::Counts) {
            paint(o, fileNameColor(), shown_);
            paint(o, separatorColor(), ":");
            appendNumber(o, count);
            o += '\n';
        }
    }

  private:
    [[nodiscard]] bool printsLines() const {
        return settings_.report == GrepReport::Lines && !settings_.quiet;
    }
    // Whether the selected lines so far are all the entry may have.
    [[nodiscard]] bool full(std::size_t count) const {
        return (settings_.maxCount && count >= *settings_.maxCount) ||
               (count > 0 && (settings_.quiet || settings_.report == GrepReport::Names ||
                              settings_.report == GrepReport::NamesWithout));
    }

    static const std::string& none() {
        static const std::string empty;
        return empty;
    }
    [[nodiscard]] const std::string& fileNameColor() const {
        return settings_.colors ? settings_.colors->fileName : none();
    }
    [[nodiscard]] const std::string& separatorColor() const {
        return settings_.colors ? settings_.colors->separator : none();
    }
    static void paint(std::string& out, const std::string& sgr, std::string_view text) {
        GrepColors::paint(out, sgr, text);
    }

    void tellFailure(std::size_t number, std::string_view reason) {
        result_->err += "yrtcat: " + shown_ + ':' + std::to_string(number) + ": ";
        result_->err += reason;
        result_->err += '\n';
        result_->trouble = true;
    }

    // The path, the separator, the number and the separator again.
    void appendPrefix(std::string& o, std::size_t number, char separator) const {
        const std::string_view mark(&separator, 1);
        paint(o, fileNameColor(), shown_);
        paint(o, separatorColor(), mark);
        if (settings_.colors) {
            std::string digits;
            appendNumber(digits, number);
            paint(o, settings_.colors->lineNumber, digits);
        } else {
            appendNumber(o, number);
        }
        paint(o, separatorColor(), mark);
    }

    // A line as grep prints it: selected (":") or context ("-"); the
    // matches of a line that matches painted, or alone with -o.
    void appendLine(std::size_t number, std::string_view line, bool selected) {
        std::string& o = result_->out;
        const char separator = selected ? ':' : '-';
        const bool matching = selected != settings_.invert;
        const std::string* matchColor = nullptr;
        if (settings_.colors) {
            matchColor =
                selected ? &settings_.colors->selectedMatch : &settings_.colors->contextMatch;
        }
        if (!settings_.onlyMatching &&
            (!matching || matchColor == nullptr || matchColor->empty())) {
            appendPrefix(o, number, separator);
            o += line;
            o += '\n';
            return;
        }
        if (!settings_.onlyMatching) {
            appendPrefix(o, number, separator);
        }
        if (!matching) {
            return; // -o prints the matches of matching lines only
        }
        std::size_t from = 0;
        std::size_t copied = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::string failure;
        while (from <= line.size() && pattern_->findIn(line, from, begin, end, failure)) {
            if (end == begin) {
                from = nextCharacter(line, begin);
                continue; // an empty match shows nothing
            }
            if (settings_.onlyMatching) {
                appendPrefix(o, number, separator);
                paint(o, matchColor != nullptr ? *matchColor : none(),
                      line.substr(begin, end - begin));
                o += '\n';
            } else {
                o += line.substr(copied, begin - copied);
                paint(o, *matchColor, line.substr(begin, end - begin));
                copied = end;
            }
            from = end;
        }
        if (!settings_.onlyMatching) {
            o += line.substr(copied);
            o += '\n';
        }
    }

    // No context and no inversion: the lines that match, in one pass over
    // them all.
    std::size_t searchAtOnce() {
        std::size_t count = 0;
        if (full(count)) {
            return count; // -m 0
        }
        lines_.assign(text_);
        pattern_->forEachMatchingLine(
            lines_,
            [&](std::size_t number, std::string_view line) {
                ++count;
                if (printsLines()) {
                    appendLine(number, line, true);
                }
                return !full(count);
            },
            [&](std::size_t number, std::string_view reason) { tellFailure(number, reason); });
        return count;
    }

    // With context or inversion: every line looked at in turn.
    std::size_t searchLineByLine() {
        all_.clear();
        forEachViewLine(text_, [this](std::string_view line) { all_.push_back(line); });
        std::size_t count = 0;
        std::size_t printedEnd = 0; // the line after the last one printed
        bool printedAny = false;
        std::size_t afterLeft = 0;
        std::string failure;
        for (std::size_t i = 0; i < all_.size(); ++i) {
            if (full(count)) {
                if (afterLeft == 0 || !printsLines()) {
                    break;
                }
                // grep prints the context after the last line it takes,
                // whatever those lines hold.
                appendLine(i + 1, all_[i], false);
                --afterLeft;
                continue;
            }
            std::size_t begin = 0;
            std::size_t end = 0;
            const bool matches = pattern_->findIn(all_[i], 0, begin, end, failure);
            if (!failure.empty()) {
                tellFailure(i + 1, failure);
            }
            if (matches == settings_.invert) {
                if (afterLeft > 0 && printsLines()) {
                    appendLine(i + 1, all_[i], false);
                    printedEnd = i + 1;
                    --afterLeft;
                }
                continue;
            }
            ++count;
            if (!printsLines()) {
                continue;
            }
            const std::size_t start =
                std::max(printedEnd, i >= settings_.before ? i - settings_.before : 0);
            const bool context = settings_.before != 0 || settings_.after != 0;
            if (context && !printedAny) {
                result_->opensGroup = true;
            } else if (context && start > printedEnd) {
                paint(result_->out, separatorColor(), "--");
                result_->out += '\n';
            }
            for (std::size_t c = start; c < i; ++c) {
                appendLine(c + 1, all_[c], false);
            }
            appendLine(i + 1, all_[i], true);
            printedEnd = i + 1;
            printedAny = true;
            afterLeft = settings_.after;
        }
        return count;
    }

    std::unique_ptr<LinePattern> pattern_;
    DisplayTextUtf8 reader_;
    const GrepSettings& settings_;
    Result* result_ = nullptr;
    std::string text_;
    LineBuffer lines_;
    std::vector<std::string_view> all_;
    std::string path_;
    std::string shown_;
};

unsigned threadsToUse(unsigned asked) {
    if (asked != 0) {
        return asked;
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                          ? CPU_COUNT(&cpus)
                          : static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max(count, 1));
}

// The jobs handed out to the threads, and the results they hand back in a
// window of slots that the writer empties in order: no thread runs further
// ahead of the writer than the window, so what waits to be written stays
// small whatever the projects hold. A job is a run of entries, so that
// taking one and handing it back costs nothing beside searching it.
class ParallelSearch {
  public:
    ParallelSearch(const std::vector<GrepFile>& files, const std::vector<Job>& jobs,
                   const CodePage& codePage, const std::string& patternText,
                   const LinePatternOptions& options, const GrepSettings& settings)
        : files_(files), jobs_(jobs), codePage_(codePage), patternText_(patternText),
          options_(options), settings_(settings) {}

    // Runs threads searchers; calls write(result) for each entry's result
    // in order until it returns false.
    template <class Write> void run(unsigned threads, Write&& write) {
        window_ = std::max<std::size_t>(256, std::size_t{threads} * 64);
        slots_.assign(window_, std::vector<Result>());
        ready_.assign(window_, 0);
        std::exception_ptr writerFailure;
        {
            std::vector<std::jthread> running;
            running.reserve(threads);
            for (unsigned t = 0; t < threads; ++t) {
                running.emplace_back([this] { work(); });
            }
            // What the writer throws (memory running out) ends the threads
            // first: they wait for room that would never come.
            try {
                writeInOrder(write);
            } catch (...) {
                writerFailure = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                stop_ = true;
            }
            room_.notify_all();
        }
        if (writerFailure) {
            std::rethrow_exception(writerFailure);
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    template <class Write> void writeInOrder(Write&& write) {
        bool more = true;
        for (std::size_t j = 0; j < jobs_.size() && more; ++j) {
            {
                std::unique_lock lock(mutex_);
                done_.wait(lock, [&] { return ready_[j % window_] != 0 || stop_; });
                if (ready_[j % window_] == 0) {
                    return;
                }
            }
            for (Result& result : slots_[j % window_]) {
                if (!write(result)) {
                    more = false;
                    break;
                }
            }
            bool waiting = false;
            {
                const std::lock_guard lock(mutex_);
                ready_[j % window_] = 0;
                written_ = j + 1;
                stop_ = stop_ || !more;
                waiting = waitingForRoom_ != 0 || stop_;
            }
            if (waiting) {
                room_.notify_all();
            }
        }
    }

    void work() {
        try {
            EntrySearch search(patternText_, options_, codePage_, settings_);
            while (true) {
                const std::size_t j = next_.fetch_add(1);
                if (j >= jobs_.size()) {
                    return;
                }
                {
                    std::unique_lock lock(mutex_);
                    ++waitingForRoom_;
                    room_.wait(lock, [&] { return j < written_ + window_ || stop_; });
                    --waitingForRoom_;
                    if (stop_) {
                        return;
                    }
                }
                // The slot is this thread's until it is marked ready.
                std::vector<Result>& results = slots_[j % window_];
                const Job& job = jobs_[j];
                const GrepFile& file = files_[job.file];
                if (job.begin == kFailure) {
                    results.assign(1, Result());
                    results[0].trouble = true;
                    if (!settings_.noMessages) {
                        results[0].err = file.failure;
                    }
                } else {
                    results.resize(job.end - job.begin);
                    for (std::size_t e = job.begin; e < job.end; ++e) {
                        Result& result = results[e - job.begin];
                        result.out.clear();
                        result.err.clear();
                        result.selected = false;
                        result.trouble = false;
                        result.opensGroup = false;
                        search.run(file, e, result);
                        if (settings_.quiet && result.selected) {
                            results.resize(e - job.begin + 1);
                            break; // what comes after it is never written
                        }
                    }
                }
                {
                    const std::lock_guard lock(mutex_);
                    ready_[j % window_] = 1;
                }
                done_.notify_one();
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
                stop_ = true;
            }
            done_.notify_one();
            room_.notify_all();
        }
    }

    const std::vector<GrepFile>& files_;
    const std::vector<Job>& jobs_;
    const CodePage& codePage_;
    const std::string& patternText_;
    const LinePatternOptions& options_;
    const GrepSettings& settings_;

    std::size_t window_ = 0;
    std::vector<std::vector<Result>> slots_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable done_; // the writer waits here for its next job
    std::condition_variable room_; // the threads wait here for room in the window
    std::vector<char> ready_;      // by slot, under mutex_
    std::size_t written_ = 0;      // jobs written, under mutex_
    unsigned waitingForRoom_ = 0;  // threads waiting on room_, under mutex_
    bool stop_ = false;            // under mutex_
    std::exception_ptr failure_;   // under mutex_ until the threads are joined
};

} // namespace

int grepProjects(const std::vector<GrepFile>& files, const CodePage& codePage,
                 const std::string& patternText, const LinePatternOptions& options,
                 const GrepSettings& settings, std::ostream& out, std::ostream& err) {
    // Runs of entries short enough that the threads end together and the
    // first lines come soon, long enough that handing them out costs
    // nothing.
    constexpr std::size_t kRun = 64;
    std::vector<Job> jobs;
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (files[f].entries == nullptr) {
            jobs.push_back({f, kFailure, kFailure});
            continue;
        }
        const std::size_t count = files[f].entries->size();
        for (std::size_t e = 0; e < count; e += kRun) {
            jobs.push_back({f, e, std::min(e + kRun, count)});
        }
    }
    PieceOutput output(out);
    bool selected = false;
    bool trouble = false;
    bool printedLines = false; // for "--" before the next group
    ParallelSearch search(files, jobs, codePage, patternText, options, settings);
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
        threadsToUse(settings.threads), std::max<std::size_t>(jobs.size(), 1)));
    search.run(threads, [&](Result& result) {
        selected = selected || result.selected;
        trouble = trouble || result.trouble;
        if (!result.out.empty()) {
            std::string& o = output.text();
            if (result.opensGroup && printedLines) {
                GrepColors::paint(o, settings.colors ? settings.colors->separator : std::string(),
                                  "--");
                o += '\n';
            }
            o += result.out;
            printedLines = printedLines || settings.report == GrepReport::Lines;
        }
        if (!result.err.empty()) {
            output.flush(true);
            err << result.err;
        }
        if (settings.quiet && selected) {
            return false;
        }
        return output.pass();
    });
    output.flush();
    if (settings.quiet && selected) {
        return kGrepMatched;
    }
    if (trouble) {
        return kGrepTrouble;
    }
    return selected ? kGrepMatched : kGrepNoMatch;
}

} // namespace yrt
