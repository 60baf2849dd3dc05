#include "line_items.h"

#include "latin_units.h"
#include "unit_kernels.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <utility>

namespace yrt {

namespace {

// What sets a unit apart for the cuts: TAB and the object character stand
// in items of their own, and so does a line separator.
enum Flags : unsigned char { kPlain = 0, kSeparator = 1, kTab = 2, kObject = 3 };

constexpr std::size_t kLongestItem = 4096;

unsigned char flagsOf(char32_t code) {
    switch (code) {
    case U'\t':
        return kTab;
    case U'\uFFFC':
        return kObject;
    case U'\u2028':
        return kSeparator;
    default:
        return kPlain;
    }
}

bool isMark(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Characters that give a left-to-right line levels of more than one.
bool changesLevels(char32_t code) {
    switch (QChar::direction(code)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// What each BMP unit is to the cuts, looked up in one step for the units
// that make up most of any line: its script in the low byte; kSlow for a
// unit scanned one at a time (a surrogate, a unit that stands apart, a
// mark of a script of its own); kLevels for one that changes levels.
constexpr std::uint16_t kSlow = 0x100;
constexpr std::uint16_t kLevels = 0x200;

const std::vector<std::uint16_t>& unitClasses() {
    static const std::vector<std::uint16_t> classes = [] {
        std::vector<std::uint16_t> table(0x10000);
        for (char32_t code = 0; code < 0x10000; ++code) {
            const int script = QChar::script(code);
            auto entry = static_cast<std::uint16_t>(script);
            if (QChar::isSurrogate(code) || flagsOf(code) != kPlain ||
                (script > QChar::Script_Common && isMark(code))) {
                entry |= kSlow;
            }
            if (changesLevels(code)) {
                entry |= kLevels;
            }
            table[code] = entry;
        }
        return table;
    }();
    return classes;
}

} // namespace

void LineItems::cutAt(std::size_t position, unsigned char flags) {
    if (position > starts_.back()) {
        starts_.push_back(position);
        scripts_.push_back(static_cast<std::uint8_t>(runScript_));
        kinds_.push_back(flags);
    } else {
        scripts_.back() = static_cast<std::uint8_t>(runScript_);
        kinds_.back() = flags;
    }
    itemFlags_ = flags;
}

void LineItems::scanCodePoint(char32_t code, std::size_t position) {
    const unsigned char flags = flagsOf(code);
    // No ASCII character changes levels, and only letters have a script.
    const bool ascii = code < 0x80;
    simple_ = simple_ && (levelRuns_ != nullptr || ascii || !changesLevels(code));
    // A new script run starts at a letter of another script, unless the run
    // so far has none: then it takes this one. Marks stay with their base.
    bool newRun = false;
    const int script = !ascii                                         ? QChar::script(code)
                       : (code | 0x20) >= 'a' && (code | 0x20) <= 'z' ? int{QChar::Script_Latin}
                                                                      : int{QChar::Script_Common};
    if (script != runScript_ && script > QChar::Script_Common) {
        if (runScript_ <= QChar::Script_Common) {
            // The characters before the first letter take its script.
            runScript_ = script;
            std::fill(scripts_.begin(), scripts_.end(), static_cast<std::uint8_t>(script));
        } else if (!isMark(code)) {
            runScript_ = script;
            newRun = true;
        }
    }
    if (position == 0) {
        itemFlags_ = flags;
        kinds_.front() = flags;
        scripts_.front() = static_cast<std::uint8_t>(runScript_);
        return;
    }
    if (newRun || flags != itemFlags_ || flags >= kTab || itemFlags_ >= kTab ||
        position - starts_.back() >= kLongestItem) {
        cutAt(position, flags);
    }
}

// Printable ASCII and Latin letters once the run is Latin: the letters go on
// the run, the rest is common to every script, none changes levels, and
// nothing sets a unit apart, so the only cuts are every 4,096 units.
bool LineItems::scanLatinRun(std::u16string_view units, std::size_t at) {
    if (runScript_ != QChar::Script_Latin || high_ != 0 || itemFlags_ != kPlain ||
        !allAsciiOrLatinLetters(units, kLastLatinLetter)) {
        return false;
    }
    const std::size_t end = at + units.size();
    while (starts_.back() + kLongestItem < end) {
        starts_.push_back(starts_.back() + kLongestItem);
        scripts_.push_back(static_cast<std::uint8_t>(runScript_));
        kinds_.push_back(kPlain);
    }
    next_ = end;
    return true;
}

void LineItems::setLevelRuns(const std::vector<std::uint32_t>* starts) {
    levelRuns_ = starts != nullptr && starts->size() > 1 ? starts : nullptr;
    levelRun_ = 1;
}

std::size_t LineItems::nextLevelCut() const {
    return levelRuns_ != nullptr && levelRun_ < levelRuns_->size() ? (*levelRuns_)[levelRun_]
                                                                   : SIZE_MAX;
}

// A change of level cuts the line wherever it falls; the units between two
// changes are scanned as any others.
void LineItems::scan(std::u16string_view units, std::size_t at) {
    const std::size_t end = at + units.size();
    for (std::size_t cut = nextLevelCut(); cut < end; cut = nextLevelCut()) {
        if (cut > at) {
            scanUnits(units.substr(0, cut - at), at);
            units.remove_prefix(cut - at);
            at = cut;
        }
        // A surrogate pair never straddles a change: its second unit shares
        // the first one's level.
        if (high_ == 0) {
            cutAt(at, itemFlags_);
        }
        ++levelRun_;
    }
    scanUnits(units, at);
}

// Units that go on the run the scan is in: letters of its script and
// characters common to every script, plain, that change no level (or whose
// levels are given). Of those, only every 4,096th cuts; the rest need no
// look beyond their class. Returns how many units it took.
std::size_t LineItems::scanRun(std::u16string_view units, std::size_t at) {
    if (runScript_ <= QChar::Script_Common || high_ != 0 || itemFlags_ != kPlain || at == 0) {
        return 0;
    }
    const std::uint16_t* classes = unitClasses().data();
    const std::uint16_t stop = levelRuns_ != nullptr ? kSlow : kSlow | kLevels;
    const auto run = static_cast<std::uint16_t>(runScript_);
    const auto onRun = [&](char16_t unit) {
        const std::uint16_t entry = classes[unit];
        const auto script = static_cast<std::uint16_t>(entry & 0xFF);
        return (entry & stop) == 0 && (script == run || script <= QChar::Script_Common);
    };
    // The units around the first letter of a script that all go on a run
    // of it, found once a script: most of a line is such units and ASCII
    // signs and spaces, which a vector step takes eight at a time.
    const auto rangeAround = [&](char16_t unit) {
        int low = unit;
        int high = unit;
        while (low > 0 && onRun(static_cast<char16_t>(low - 1))) {
            --low;
        }
        while (high < 0xFFFF && onRun(static_cast<char16_t>(high + 1))) {
            ++high;
        }
        return UnitRange{static_cast<char16_t>(low), static_cast<char16_t>(high)};
    };
    constexpr UnitRange kAsciiSigns{0x20, 0x40}; // common to every script, none set apart
    std::array<UnitRange, 256>& ranges = runRanges_[levelRuns_ != nullptr ? 0 : 1];
    UnitRange& range = ranges[run & 0xFF];
    const std::size_t size = units.size();
    const char16_t* data = units.data();
    std::size_t i = 0;
    while (i < size) {
        // Up to the next cut of a long item, nothing but the class counts.
        if (at + i - starts_.back() >= kLongestItem) {
            cutAt(at + i, kPlain);
        }
        const std::size_t end = std::min(size, starts_.back() + kLongestItem - at);
        const std::size_t from = i;
        while (i < end) {
            i += unitsInEither(std::u16string_view(data + i, end - i), range, kAsciiSigns);
            if (i == end) {
                break;
            }
            const char16_t unit = data[i];
            if (!onRun(unit)) {
                return i;
            }
            if (range.low > range.high && (classes[unit] & 0xFF) == run) {
                range = rangeAround(unit);
            }
            ++i;
        }
        if (i == from) {
            break;
        }
    }
    return i;
}

void LineItems::scanUnits(std::u16string_view units, std::size_t at) {
    if (units.empty()) {
        return;
    }
    if (scanLatinRun(units, at)) {
        return;
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (const std::size_t taken = scanRun(units.substr(i), at + i); taken != 0) {
            i += taken;
            if (i == units.size()) {
                break;
            }
        }
        const char16_t unit = units[i];
        const std::size_t position = at + i;
        if (high_ != 0) {
            const char16_t high = std::exchange(high_, 0);
            if (QChar::isLowSurrogate(unit)) {
                scanCodePoint(QChar::surrogateToUcs4(high, unit), highAt_);
                // The pair's second unit only counts toward an item's length.
                if (position - starts_.back() >= kLongestItem) {
                    cutAt(position, kPlain);
                }
                continue;
            }
            scanCodePoint(high, highAt_);
        }
        if (QChar::isHighSurrogate(unit)) {
            high_ = unit;
            highAt_ = position;
            continue;
        }
        scanCodePoint(unit, position);
    }
    next_ = at + units.size();
}

LineItems::Mark LineItems::mark() const {
    return {next_, starts_.size(), highAt_, runScript_, itemFlags_, high_, simple_, levelRun_};
}

void LineItems::restore(const Mark& mark) {
    next_ = mark.next;
    starts_.resize(mark.starts);
    scripts_.resize(mark.starts);
    kinds_.resize(mark.starts);
    if (mark.runScript <= QChar::Script_Common) {
        std::fill(scripts_.begin(), scripts_.end(), static_cast<std::uint8_t>(mark.runScript));
    }
    highAt_ = mark.highAt;
    runScript_ = mark.runScript;
    itemFlags_ = mark.itemFlags;
    high_ = mark.high;
    simple_ = mark.simple;
    levelRun_ = mark.levelRun;
}

void LineItems::finish() {
    if (high_ != 0) {
        scanCodePoint(std::exchange(high_, 0), highAt_);
    }
}

} // namespace yrt
