#include "ascii_line_breaks.h"

#include <algorithm>
#include <array>

namespace yrt {
namespace {

// What the scan tells ASCII units apart by: their line-break class, with the
// math symbols of class AL apart, as numbers take them for separators.
enum Kind : std::uint8_t {
    kOther, // not TAB or U+0020..U+007E; as the last class: the line's start
    kSpace,
    kBreakAfter, // TAB |
    kExclam,     // ! ?
    kQuote,      // " '
    kPrefix,     // $ + backslash
    kPostfix,    // %
    kOpen,       // ( [ {
    kCloseParen, // ) ]
    kClose,      // }
    kHyphen,     // -
    kInfix,      // , . : ;
    kSlash,      // /
    kDigit,
    kMath,   // < = > ~
    kLetter, // letters and the other symbols of class AL
    kKinds
};

constexpr std::array<std::uint8_t, 129> kKindOf = [] {
    std::array<std::uint8_t, 129> kinds{}; // 128: any unit above ASCII
    kinds[u'\t'] = kBreakAfter;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        kinds[c] = kLetter;
    kinds[u' '] = kSpace;
    kinds[u'|'] = kBreakAfter;
    kinds[u'!'] = kinds[u'?'] = kExclam;
    kinds[u'"'] = kinds[u'\''] = kQuote;
    kinds[u'$'] = kinds[u'+'] = kinds[u'\\'] = kPrefix;
    kinds[u'%'] = kPostfix;
    kinds[u'('] = kinds[u'['] = kinds[u'{'] = kOpen;
    kinds[u')'] = kinds[u']'] = kCloseParen;
    kinds[u'}'] = kClose;
    kinds[u'-'] = kHyphen;
    kinds[u','] = kinds[u'.'] = kinds[u':'] = kinds[u';'] = kInfix;
    kinds[u'/'] = kSlash;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        kinds[c] = kDigit;
    kinds[u'<'] = kinds[u'='] = kinds[u'>'] = kinds[u'~'] = kMath;
    return kinds;
}();

// The pair rules see math symbols as the letters they are.
constexpr Kind pairKind(Kind k) {
    return k == kMath ? kLetter : k;
}

enum class Pair : std::uint8_t { Never, AfterSpace, Always };

// Whether two units, spaces aside, stay together when no space is between
// them.
constexpr bool joined(Kind before, Kind after) {
    if (before == kQuote || after == kQuote || after == kBreakAfter || after == kHyphen)
        return true;
    const bool wordAfter = after == kLetter || after == kDigit;
    switch (before) {
    case kLetter:
    case kDigit:
        return wordAfter || after == kPrefix || after == kPostfix || after == kOpen;
    case kPrefix:
    case kPostfix:
    case kCloseParen:
        return wordAfter;
    case kHyphen:
        return after == kDigit;
    case kInfix:
        return after == kLetter;
    default:
        return false;
    }
}

// The break before a unit of kind after, whose last non-space unit before
// was of kind before (both as pairKind gives them).
constexpr Pair pairRule(Kind before, Kind after) {
    // Never before closers, ! ? and separators, nor after an opener, nor
    // between a quote and an opener: spaces between change none of these.
    if (after == kCloseParen || after == kClose || after == kExclam || after == kInfix ||
        after == kSlash || before == kOpen || (before == kQuote && after == kOpen))
        return Pair::Never;
    return joined(before, after) ? Pair::AfterSpace : Pair::Always;
}

// Qt keeps numbers whole: an optional prefix, an optional opener or
// hyphen, digits, then digits and separators, a closer and a prefix or
// postfix. Spaces do not take part, so they neither end nor break one.
enum Number : std::uint8_t { kNone, kLead, kOpener, kDigits, kSeparators, kCloser, kNumberStates };

constexpr Number numberRole(Kind k) {
    switch (k) {
    case kPrefix:
    case kPostfix:
        return kLead;
    case kOpen:
    case kHyphen:
        return kOpener;
    case kDigit:
        return kDigits;
    case kInfix:
    case kSlash:
    case kMath:
        return kSeparators;
    case kCloseParen:
    case kClose:
        return kCloser;
    default:
        return kNone;
    }
}

enum class NumberStep : std::uint8_t { Drop, Start, Go, Cut };

// What a unit of the given role does to a number in the given state. Cut
// ends a number that had digits: no break inside it stays. Drop forgets one
// that had none, and ends one after its closer and prefix, as is, breaks
// kept.
constexpr NumberStep numberStep(Number state, Number role) {
    switch (state) {
    case kDigits:
    case kSeparators:
        return role == kDigits || role == kSeparators || role == kCloser ? NumberStep::Go
                                                                         : NumberStep::Cut;
    case kCloser:
        return role == kLead ? NumberStep::Go : NumberStep::Cut;
    case kLead:
        if (role == kOpener || role == kDigits)
            return NumberStep::Go;
        return role == kLead ? NumberStep::Start : NumberStep::Drop;
    case kOpener:
        if (role == kDigits)
            return NumberStep::Go;
        return role == kLead || role == kOpener ? NumberStep::Start : NumberStep::Drop;
    default:
        return role == kLead || role == kOpener || role == kDigits ? NumberStep::Start
                                                                   : NumberStep::Drop;
    }
}

// The scan is one table lookup a unit. A row is the state after a unit: the
// kind of the last non-space unit (kOther at the line's start), whether a
// space came since, and the number state; rows are stored times kKinds, so
// that row + kind picks the entry. An entry holds the next row and flags.
constexpr unsigned kRows = kKinds * 2 * kNumberStates;
constexpr std::uint16_t kRowMask = 0x0FFF;
constexpr std::uint16_t kBreak = 0x1000; // a break may come before this unit
constexpr std::uint16_t kStart = 0x2000; // a number starts at this unit
constexpr std::uint16_t kEvent = 0x4000; // a number is cut, or the unit is not ours
constexpr int kBreakShift = 12;

static_assert(kRows * kKinds - 1 <= kRowMask);

constexpr unsigned rowOf(Kind last, bool space, Number number) {
    return ((last * 2u + (space ? 1u : 0u)) * kNumberStates + number) * kKinds;
}

constexpr std::uint16_t kLetterRow = rowOf(kLetter, false, kNone);

constexpr std::array<std::uint16_t, kRows* kKinds> kSteps = [] {
    std::array<std::uint16_t, kRows * kKinds> steps{};
    for (unsigned l = 0; l < kKinds; ++l) {
        for (unsigned s = 0; s < 2; ++s) {
            for (unsigned n = 0; n < kNumberStates; ++n) {
                const auto last = static_cast<Kind>(l);
                const bool space = s != 0;
                const auto number = static_cast<Number>(n);
                const unsigned row = rowOf(last, space, number);
                for (unsigned k = 0; k < kKinds; ++k) {
                    const auto kind = static_cast<Kind>(k);
                    std::uint16_t& entry = steps[row + k];
                    if (kind == kOther) {
                        entry = static_cast<std::uint16_t>(row | kEvent);
                    } else if (last == kOther) {
                        // The line's first unit: nothing before it to break
                        // from, and it starts no number. Leading spaces then
                        // count as a letter before a space.
                        entry = kind == kSpace ? rowOf(kLetter, true, kNone)
                                               : rowOf(pairKind(kind), false, kNone);
                    } else if (kind == kSpace) {
                        entry = static_cast<std::uint16_t>(rowOf(last, true, number));
                    } else {
                        const Pair pair = pairRule(last, pairKind(kind));
                        const bool breaks =
                            pair == Pair::Always || (pair == Pair::AfterSpace && space);
                        const NumberStep step = numberStep(number, numberRole(kind));
                        const Number after = step == NumberStep::Start || step == NumberStep::Go
                                                 ? numberRole(kind)
                                                 : kNone;
                        entry = static_cast<std::uint16_t>(rowOf(pairKind(kind), false, after));
                        if (breaks)
                            entry |= kBreak;
                        if (step == NumberStep::Start)
                            entry |= kStart;
                        if (step == NumberStep::Cut)
                            entry |= kEvent;
                    }
                }
            }
        }
    }
    return steps;
}();

constexpr Number numberOfRow(unsigned row) {
    return static_cast<Number>(row / kKinds % kNumberStates);
}

constexpr bool isAsciiLetter(char16_t u) {
    return static_cast<unsigned>((u | 0x20) - u'a') < 26u;
}

// Units after which Qt skips its number rules for the next unit: those it
// starts a new line after, and the zero-width joiner, which binds the next.
constexpr bool skipsNumbersAfter(char16_t u) {
    return (u >= u'\n' && u <= u'\r') || u == 0x85 || u == 0x2028 || u == 0x2029 || u == 0x200D;
}

void clearBits(std::uint64_t* words, std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    const std::size_t first = from >> 6;
    const std::size_t last = (to - 1) >> 6;
    const std::uint64_t low = ~std::uint64_t{0} << (from & 63);
    const std::uint64_t high = ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
    if (first == last) {
        words[first] &= ~(low & high);
        return;
    }
    words[first] &= ~low;
    std::fill(words + first + 1, words + last, std::uint64_t{0});
    words[last] &= ~high;
}

void addRange(AsciiLineBreaks::Ranges& ranges, std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    while (!ranges.empty() && ranges.back().second >= from) {
        from = std::min(from, ranges.back().first);
        to = std::max(to, ranges.back().second);
        ranges.pop_back();
    }
    ranges.emplace_back(from, to);
}

} // namespace

void AsciiLineBreaks::scan(std::u16string_view units, std::size_t at, std::uint64_t* words,
                           Ranges& unknown) {
    const char16_t* text = units.data();
    const std::size_t count = units.size();
    // Only the first letter matters, and then only until one is seen.
    std::size_t firstLetter = count;
    if (!letterSeen_)
        firstLetter =
            static_cast<std::size_t>(std::find_if(text, text + count, isAsciiLetter) - text);

    std::size_t i = 0;
    while (i < count) {
        if (known_) {
            scanKnown(text, i, count, at, words);
            if (i == count)
                break;
            enterUnknown(at + i, letterSeen_ || firstLetter < i, words);
        }
        scanUnknown(text, i, count);
        if (known_)
            addRange(unknown, unknownStart_, at + i);
    }
    if (!known_)
        addRange(unknown, unknownStart_, at + count);
    if (firstLetter < count)
        letterSeen_ = true;
    next_ = at + count;
}

void AsciiLineBreaks::scanKnown(const char16_t* units, std::size_t& i, std::size_t count,
                                std::size_t at, std::uint64_t* words) {
    unsigned row = state_;
    std::size_t start = numberStart_;
    std::size_t index = i;
    // A word of bits at a time, kept in a register until it is done.
    while (index < count) {
        const std::size_t position = at + index;
        const std::size_t end = std::min(count, index + (64 - (position & 63)));
        std::uint64_t* word = words + (position >> 6);
        const std::size_t shift = position - index; // index + shift = position
        std::uint64_t bits = 0;
        for (; index < end; ++index) {
            const unsigned unit = units[index];
            const std::uint16_t entry = kSteps[row + kKindOf[std::min(unit, 128u)]];
            row = entry & kRowMask;
            bits |= std::uint64_t{(entry >> kBreakShift) & 1u} << ((index + shift) & 63);
            start = (entry & kStart) != 0 ? index + shift : start;
            if ((entry & kEvent) != 0) [[unlikely]] {
                *word |= bits;
                bits = 0;
                if (kKindOf[std::min(unit, 128u)] == kOther) {
                    state_ = static_cast<std::uint16_t>(row);
                    numberStart_ = start;
                    i = index;
                    return;
                }
                // A number ended that had digits: nothing breaks inside it.
                clearBits(words, start + 1, index + shift);
            }
        }
        *word |= bits;
    }
    state_ = static_cast<std::uint16_t>(row);
    numberStart_ = start;
    i = index;
}

void AsciiLineBreaks::enterUnknown(std::size_t position, bool letterBefore, std::uint64_t* words) {
    std::size_t from = position;
    if (!letterBefore)
        from = 0;
    else if (numberOfRow(state_) != kNone)
        from = std::min(from, numberStart_ + 1);
    clearBits(words, from, position);
    unknownStart_ = from;
    known_ = false;
    afterSkip_ = false;
}

void AsciiLineBreaks::scanUnknown(const char16_t* units, std::size_t& i, std::size_t count) {
    // Up to and including the first ASCII letter, which leaves Qt's state the
    // same whatever came before: a letter, with no space or number open.
    bool afterSkip = afterSkip_;
    for (std::size_t index = i; index < count; ++index) {
        const char16_t unit = units[index];
        if (isAsciiLetter(unit) && !afterSkip) {
            known_ = true;
            letterSeen_ = true;
            state_ = kLetterRow;
            i = index + 1;
            return;
        }
        afterSkip = skipsNumbersAfter(unit);
    }
    afterSkip_ = afterSkip;
    i = count;
}

void AsciiLineBreaks::finish(std::uint64_t* words) {
    if (known_) {
        const Number number = numberOfRow(state_);
        if (number == kDigits || number == kSeparators || number == kCloser)
            clearBits(words, numberStart_ + 1, next_);
    }
    state_ = kLetterRow;
    known_ = true;
    letterSeen_ = true;
}

std::size_t AsciiLineBreaks::settled() const {
    if (hasOpenNumber())
        return letterSeen_ ? numberStart_ + 1 : 0;
    return next_;
}

bool AsciiLineBreaks::hasOpenNumber() const {
    return known_ && (!letterSeen_ || numberOfRow(state_) != kNone);
}

std::size_t AsciiLineBreaks::openNumberStart() const {
    return letterSeen_ ? numberStart_ : 0;
}

} // namespace yrt
