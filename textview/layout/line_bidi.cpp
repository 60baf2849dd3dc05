#include "line_bidi.h"

#include "unit_kernels.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <memory>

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

LineBidi LineBidi::of(std::u16string_view line) {
    LineBidi result;
    result.baseLevel_ = paragraphLevel(line);
    result.levels_[0] = result.baseLevel_;
    if (line.empty() || line.size() > static_cast<std::size_t>(INT_MAX) ||
        (!mayNeedBidi(line) && result.baseLevel_ == 0)) {
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(line.size());
    std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(length, 0, &status));
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(line.data()), length,
                  result.baseLevel_, nullptr, &status);
    const UBiDiLevel* levels = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (levels == nullptr || U_FAILURE(status)) {
        return result;
    }
    result.starts_.clear();
    result.levels_.clear();
    const auto add = [&](std::size_t at, std::uint8_t level) {
        if (result.levels_.empty() || result.levels_.back() != level) {
            result.starts_.push_back(static_cast<std::uint32_t>(at));
            result.levels_.push_back(level);
        }
    };
    std::uint8_t previous = result.baseLevel_;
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
        const std::uint8_t next = end < line.size() ? levels[end] : result.baseLevel_;
        add(i, std::min(previous, next));
        i = end;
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
