#include "line_bidi.h"

#include "unit_kernels.h"

#include <QChar>
#include <QThread>
#include <QThreadPool>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace yrt {

namespace {

// The paragraph's direction as Qt decides it for a layout of the whole
// line: its first strong character outside isolates.
std::uint8_t paragraphLevel(std::u16string_view line) {
    int isolates = 0;
    for (std::size_t i = 0; i < line.size();) {
        UChar32 code = 0;
        U16_NEXT(line.data(), i, line.size(), code);
        switch (u_charDirection(code)) {
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
            ++isolates;
            break;
        case U_POP_DIRECTIONAL_ISOLATE:
            isolates = std::max(isolates - 1, 0);
            break;
        case U_LEFT_TO_RIGHT:
            if (isolates == 0) {
                return 0;
            }
            break;
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            if (isolates == 0) {
                return 1;
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

// Characters the algorithm sets aside: Qt levels each run of them with the
// lower of the levels around it.
bool setAside(char16_t unit) {
    switch (u_charDirection(unit)) {
    case U_BOUNDARY_NEUTRAL:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
        return true;
    default:
        return false;
    }
}

struct BidiCloser {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

} // namespace

// Right-to-left letters, Arabic numbers and the direction controls live in
// these ranges only; a surrogate pair's first unit names its plane's block.
bool mayNeedBidi(std::u16string_view text) {
    return anyUnitIn(text, {{0x0590, 0x08FF},
                            {0x200F, 0x200F},
                            {0x202A, 0x202E},
                            {0x2066, 0x2069},
                            {0xFB1D, 0xFDFF},
                            {0xFE70, 0xFEFE},
                            {0xD802, 0xD803},
                            {0xD83A, 0xD83B}});
}

namespace {

// The runs of one level of a stretch of a line, as (start, level) from
// offset on, the stretch leveled alone in a paragraph of base: the whole
// line, or a stretch that levels alone as it does in the line (see
// cutsFor). False when ICU fails.
bool levelStretch(std::u16string_view line, std::size_t offset, std::uint8_t base,
                  std::vector<std::pair<std::uint32_t, std::uint8_t>>& runs) {
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(line.size());
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(length, 0, &status));
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(line.data()), length, base, nullptr,
                  &status);
    const UBiDiLevel* levels = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (levels == nullptr || U_FAILURE(status)) {
        return false;
    }
    const auto add = [&](std::size_t at, std::uint8_t level) {
        if (runs.empty() || runs.back().second != level) {
            runs.emplace_back(static_cast<std::uint32_t>(offset + at), level);
        }
    };
    std::uint8_t previous = base;
    for (std::size_t i = 0; i < line.size();) {
        if (!setAside(line[i])) {
            // A combining mark on a bracket stands at the bracket's level, as
            // Qt puts it.
            UChar32 code = line[i];
            std::size_t next = i + 1;
            if (U16_IS_LEAD(line[i]) && next < line.size() && U16_IS_TRAIL(line[next])) {
                code = U16_GET_SUPPLEMENTARY(line[i], line[next]);
                ++next;
            }
            if (i == 0 || u_charDirection(code) != U_DIR_NON_SPACING_MARK ||
                u_getIntPropertyValue(line[i - 1], UCHAR_BIDI_PAIRED_BRACKET_TYPE) == U_BPT_NONE) {
                previous = levels[i];
            }
            add(i, previous);
            i = next;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && setAside(line[end])) {
            ++end;
        }
        // The line's end stands at the paragraph's level.
        const std::uint8_t next = end < line.size() ? levels[end] : base;
        add(i, std::min(previous, next));
        i = end;
    }
    return true;
}

// Lines this long are leveled in stretches on the pool's threads, where
// they can be.
constexpr std::size_t kStretchUnits = std::size_t{1} << 18;

UCharDirection strongClass(char16_t unit) {
    if (QChar::isSurrogate(unit)) {
        return U_OTHER_NEUTRAL;
    }
    const UCharDirection direction = u_charDirection(unit);
    return direction == U_LEFT_TO_RIGHT || direction == U_RIGHT_TO_LEFT ||
                   direction == U_RIGHT_TO_LEFT_ARABIC
               ? direction
               : U_OTHER_NEUTRAL;
}

// Where a line may be cut into stretches that level alone as in the whole
// line: between two letters of one strong direction, so that every weak and
// neutral character has its strong neighbours and its numbers their strong
// letter before them in its own stretch, and no white space ends a stretch.
// Only a line with no direction control and no bracket, which tie
// characters across any distance, is cut (ICU levels it in one paragraph
// level then, and resolves what lies between strong letters by them alone);
// whether it has none is told by the stretches themselves (hasTies).
std::vector<std::size_t> cutsFor(std::u16string_view line) {
    std::vector<std::size_t> cuts{0};
    for (std::size_t target = kStretchUnits; target < line.size(); target += kStretchUnits) {
        const std::size_t limit = std::min(line.size() - 1, target + 4096);
        for (std::size_t at = std::max(target, cuts.back() + 1); at < limit; ++at) {
            const UCharDirection before = strongClass(line[at - 1]);
            if (before != U_OTHER_NEUTRAL && strongClass(line[at]) == before) {
                cuts.push_back(at);
                break;
            }
        }
    }
    cuts.push_back(line.size());
    return cuts;
}

bool hasTies(std::u16string_view stretch) {
    if (anyUnitIn(stretch, {{0x202A, 0x202E}, {0x2066, 0x2069}})) {
        return true;
    }
    return std::any_of(stretch.begin(), stretch.end(), [](char16_t unit) {
        return unit == 0x28 || unit == 0x29 || unit == 0x5B || unit == 0x5D || unit == 0x7B ||
               unit == 0x7D ||
               (unit >= 0x0F3A && !QChar::isSurrogate(unit) &&
                u_getIntPropertyValue(unit, UCHAR_BIDI_PAIRED_BRACKET_TYPE) != U_BPT_NONE);
    });
}

// The stretches, leveled on the pool's threads and the caller's; false
// when a stretch holds a tie or ICU fails, and the line is to be leveled
// whole.
bool levelInStretches(std::u16string_view line, const std::vector<std::size_t>& cuts,
                      std::uint8_t base,
                      std::vector<std::pair<std::uint32_t, std::uint8_t>>& runs) {
    struct Work {
        std::vector<std::vector<std::pair<std::uint32_t, std::uint8_t>>> runs;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::size_t done = 0;
        std::mutex mutex;
        std::condition_variable finished;
    };
    const std::size_t count = cuts.size() - 1;
    auto work = std::make_shared<Work>();
    work->runs.resize(count);
    // Each takes stretches until none is left; the line outlives the work,
    // as the caller waits for every stretch taken.
    const auto take = [work, line, &cuts, base, count] {
        for (std::size_t i = work->next.fetch_add(1); i < count; i = work->next.fetch_add(1)) {
            const std::u16string_view stretch = line.substr(cuts[i], cuts[i + 1] - cuts[i]);
            if (!work->failed.load()) {
                try {
                    if (hasTies(stretch) || !levelStretch(stretch, cuts[i], base, work->runs[i])) {
                        work->failed.store(true);
                    }
                } catch (...) {
                    work->failed.store(true);
                }
            }
            const std::lock_guard lock(work->mutex);
            if (++work->done == count) {
                work->finished.notify_all();
            }
        }
    };
    const int helpers =
        std::min(static_cast<int>(count) - 1, std::max(0, QThread::idealThreadCount() - 1));
    for (int i = 0; i < helpers; ++i) {
        QThreadPool::globalInstance()->start(take, 1); // ahead of pieces being measured
    }
    take();
    {
        std::unique_lock lock(work->mutex);
        work->finished.wait(lock, [&] { return work->done == count; });
    }
    if (work->failed.load()) {
        return false;
    }
    for (const auto& stretchRuns : work->runs) {
        for (const auto& run : stretchRuns) {
            if (runs.empty() || runs.back().second != run.second) {
                runs.push_back(run);
            }
        }
    }
    return true;
}

} // namespace

LineBidi LineBidi::of(std::u16string_view line) {
    LineBidi result;
    result.baseLevel_ = paragraphLevel(line);
    result.levels_[0] = result.baseLevel_;
    if (line.empty() || line.size() > static_cast<std::size_t>(INT_MAX) ||
        (!mayNeedBidi(line) && result.baseLevel_ == 0)) {
        return result;
    }
    std::vector<std::pair<std::uint32_t, std::uint8_t>> runs;
    bool leveled = false;
    if (line.size() >= 2 * kStretchUnits) {
        const std::vector<std::size_t> cuts = cutsFor(line);
        leveled = cuts.size() > 2 && levelInStretches(line, cuts, result.baseLevel_, runs);
    }
    if (!leveled) {
        runs.clear();
        if (!levelStretch(line, 0, result.baseLevel_, runs)) {
            return result;
        }
    }
    result.starts_.clear();
    result.levels_.clear();
    result.starts_.reserve(runs.size());
    result.levels_.reserve(runs.size());
    for (const auto& [start, level] : runs) {
        result.starts_.push_back(start);
        result.levels_.push_back(level);
    }
    return result;
}

std::size_t LineBidi::runAt(std::size_t position) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

bool LineBidi::sameLevelsBefore(const LineBidi& other, std::size_t end) const {
    if (baseLevel_ != other.baseLevel_) {
        return false;
    }
    for (std::size_t p = 0; p < end;) {
        const std::size_t run = runAt(p);
        const std::size_t otherRun = other.runAt(p);
        if (levels_[run] != other.levels_[otherRun]) {
            return false;
        }
        const std::size_t next =
            std::min(run + 1 < starts_.size() ? std::size_t{starts_[run + 1]} : SIZE_MAX,
                     otherRun + 1 < other.starts_.size() ? std::size_t{other.starts_[otherRun + 1]}
                                                         : SIZE_MAX);
        p = std::max(next, p + 1);
    }
    return true;
}

std::uint8_t LineBidi::levelAt(std::size_t position) const {
    return levels_[runAt(position)];
}

} // namespace yrt
