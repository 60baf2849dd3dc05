#include "latin_line_breaks.h"

#include "latin_units.h"
#include "line_breaks.h"
#include "unit_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace yrt {
namespace {

// What the scan tells ASCII units apart by: their line-break class, with the
// math symbols of class AL apart, as numbers take them for separators.
enum Kind : std::uint8_t {
    kOther, // none of ours; as the last class: the line's start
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

// Units up to kLastLatinLetter by themselves; kAbove for any unit above.
constexpr unsigned kAbove = kLastLatinLetter + 1;

constexpr unsigned tableIndex(char16_t unit) {
    return unit < kAbove ? unit : kAbove;
}

constexpr std::array<std::uint8_t, kAbove + 1> kKindOf = [] {
    std::array<std::uint8_t, kAbove + 1> kinds{};
    // The Latin letters break as ASCII letters do.
    for (char16_t c = 0xC0; c < kAbove; ++c)
        kinds[c] = isLatinLetter(c) ? kLetter : kOther;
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

// What happened at a unit, or at a pair of units: there kBreakSecond and
// kStartSecond say it of the second unit, and kCut with kCutSecond that the
// cut is at the second.
constexpr std::uint8_t kBreak = 1; // a break may come before the unit
constexpr std::uint8_t kBreakSecond = 2;
constexpr std::uint8_t kStart = 4; // a number starts at the unit
constexpr std::uint8_t kStartSecond = 8;
constexpr std::uint8_t kCut = 16; // a number with digits ends at the unit
constexpr std::uint8_t kCutSecond = 32;
constexpr std::uint8_t kPairOther = 64; // either unit is not ours

// A state of the scan between two units: the kind of the last non-space
// unit (kOther at the line's start), whether a space came since, and the
// number state.
struct State {
    Kind last = kOther;
    bool space = false;
    Number number = kNone;
    constexpr bool operator==(const State&) const = default;
};

struct Step {
    State next;
    std::uint8_t flags = 0;
};

// One unit of ours (not kOther) after state.
constexpr Step step(State state, Kind kind) {
    if (state.last == kOther) {
        // The line's first unit: nothing before it to break from, and it
        // starts no number. Leading spaces then count as a letter before a
        // space.
        if (kind == kSpace)
            return {{kLetter, true, kNone}, 0};
        return {{pairKind(kind), false, kNone}, 0};
    }
    if (kind == kSpace)
        return {{state.last, true, state.number}, 0};
    const Pair pair = pairRule(state.last, pairKind(kind));
    const NumberStep number = numberStep(state.number, numberRole(kind));
    std::uint8_t flags = 0;
    if (pair == Pair::Always || (pair == Pair::AfterSpace && state.space))
        flags |= kBreak;
    if (number == NumberStep::Start)
        flags |= kStart;
    if (number == NumberStep::Cut)
        flags |= kCut;
    const bool open = number == NumberStep::Start || number == NumberStep::Go;
    return {{pairKind(kind), false, open ? numberRole(kind) : kNone}, flags};
}

// The states a line can get into, the line's start first.
struct StateList {
    std::array<State, std::size_t{kKinds} * 2 * kNumberStates> states{};
    unsigned count = 0;

    [[nodiscard]] constexpr unsigned find(State state) const {
        for (unsigned i = 0; i < count; ++i) {
            if (states[i] == state)
                return i;
        }
        return count;
    }
};

constexpr StateList kStates = [] {
    StateList list;
    list.states[list.count++] = State{};
    for (unsigned i = 0; i < list.count; ++i) {
        for (unsigned k = kOther + 1; k < kKinds; ++k) {
            const State next = step(list.states[i], static_cast<Kind>(k)).next;
            if (list.find(next) == list.count)
                list.states[list.count++] = next;
        }
    }
    return list;
}();

constexpr unsigned kStateCount = kStates.count;
constexpr unsigned kLetterState = kStates.find({kLetter, false, kNone});
// The states inside a run of letters and digits: after a letter, after a
// digit of an open number, after a digit that a closer before it cut off.
constexpr unsigned kAfterDigitState = kStates.find({kDigit, false, kDigits});
constexpr unsigned kAfterCutDigitState = kStates.find({kDigit, false, kNone});

// The scan goes two units a lookup where it can. The entry for a state and
// two kinds gives the state after both, times kPairStride, so that adding
// the next two kinds picks the next entry; and the flags of both units.
constexpr unsigned kPairStride = kKinds * kKinds;

static_assert(kStateCount * kPairStride <= 0x10000);

struct Tables {
    std::array<std::uint8_t, std::size_t{kStateCount} * kKinds> next{};  // a state
    std::array<std::uint8_t, std::size_t{kStateCount} * kKinds> flags{}; // of one unit
    std::array<std::uint16_t, std::size_t{kStateCount} * kPairStride> pairNext{};
    std::array<std::uint8_t, std::size_t{kStateCount} * kPairStride> pairFlags{};
};

constexpr Tables kTables = [] {
    Tables tables;
    for (unsigned s = 0; s < kStateCount; ++s) {
        for (unsigned k = kOther + 1; k < kKinds; ++k) {
            const Step one = step(kStates.states[s], static_cast<Kind>(k));
            tables.next[s * kKinds + k] = static_cast<std::uint8_t>(kStates.find(one.next));
            tables.flags[s * kKinds + k] = one.flags;
        }
    }
    for (unsigned s = 0; s < kStateCount; ++s) {
        for (unsigned k = 0; k < kPairStride; ++k) {
            const unsigned entry = s * kPairStride + k;
            if (k / kKinds == kOther || k % kKinds == kOther) {
                tables.pairNext[entry] = static_cast<std::uint16_t>(s * kPairStride);
                tables.pairFlags[entry] = kPairOther;
                continue;
            }
            const unsigned first = s * kKinds + k / kKinds;
            const unsigned second = tables.next[first] * kKinds + k % kKinds;
            const unsigned one = tables.flags[first];
            const unsigned two = tables.flags[second];
            unsigned flags = (one & (kBreak | kStart | kCut)) | (two & (kBreak | kStart)) << 1;
            // A cut leaves no number open, so a pair has one at most; a
            // number that starts at the first unit and ends at the second
            // has nothing inside to clear.
            if ((two & kCut) != 0 && (one & kStart) == 0)
                flags |= kCut | kCutSecond;
            tables.pairNext[entry] = static_cast<std::uint16_t>(tables.next[second] * kPairStride);
            tables.pairFlags[entry] = static_cast<std::uint8_t>(flags);
        }
    }
    return tables;
}();

// A unit's kind as the first of a pair: times kKinds.
constexpr std::array<std::uint8_t, kAbove + 1> kKindHigh = [] {
    std::array<std::uint8_t, kAbove + 1> high{};
    for (unsigned u = 0; u < high.size(); ++u)
        high[u] = static_cast<std::uint8_t>(kKindOf[u] * kKinds);
    return high;
}();

constexpr bool isAsciiLetter(char16_t u) {
    return static_cast<unsigned>((u | 0x20) - u'a') < 26u;
}

// A letter Qt's state after it does not depend on what came before.
constexpr bool isLetterOfOurs(char16_t u) {
    return isAsciiLetter(u) || isLatinLetter(u);
}

// Units after which Qt skips its number rules for the next unit: those it
// starts a new line after (any newline, line_breaks.h), and the zero-width
// joiner, which binds the next.
constexpr bool skipsNumbersAfter(char16_t u) {
    return isAnyNewline(u) || u == 0x200D;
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

void addRange(LatinLineBreaks::Ranges& ranges, std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    while (!ranges.empty() && ranges.back().second >= from) {
        from = std::min(from, ranges.back().first);
        to = std::max(to, ranges.back().second);
        ranges.pop_back();
    }
    ranges.emplace_back(from, to);
}

// Whether all count units are below U+0080, read four at a time.
bool belowU0080(const char16_t* units, std::size_t count) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t four = 0;
        std::memcpy(&four, units + i, sizeof four);
        any |= four;
    }
    for (; i < count; ++i)
        any |= units[i];
    return (any & 0xFF80FF80FF80FF80u) == 0;
}

// Whether count units of ours hold a letter; four at a time, a letter being
// a unit above ASCII (a Latin letter, as no other unit above is ours) or
// one that is a..z once 0x20 is set in it.
bool holdsLetter(const char16_t* units, std::size_t count) {
    constexpr std::uint64_t kLanes = 0x0001000100010001u;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t four = 0;
        std::memcpy(&four, units + i, sizeof four);
        if ((four & 0xFF80 * kLanes) != 0)
            return true;
        const std::uint64_t lower = four | 0x20 * kLanes;
        // Bit 7 of a lane: at least 'a', and at least '{'.
        const std::uint64_t fromA = lower + (0x80 - u'a') * kLanes;
        const std::uint64_t pastZ = lower + (0x80 - u'{') * kLanes;
        if ((fromA & ~pastZ & 0x80 * kLanes) != 0)
            return true;
    }
    return std::any_of(units + i, units + count, isLetterOfOurs);
}

// The scan of known units, with its state in locals for the loop.
struct KnownScan {
    const char16_t* units;
    std::size_t at;
    std::uint64_t* words;
    unsigned state;    // times kPairStride
    std::size_t start; // of the open number

    // What a unit or a pair at index did, in the word at base, bits.
    void apply(unsigned flags, std::size_t index, std::size_t base, std::uint64_t& bits) {
        const std::size_t position = at + index;
        bits |= std::uint64_t{flags & (kBreak | kBreakSecond)} << (position & 63);
        if ((flags & kCut) != 0) {
            // A number with digits ended: nothing breaks inside it.
            std::size_t from = start + 1;
            if (from < base) {
                clearBits(words, from, base);
                from = base;
            }
            const std::size_t to = position + ((flags & kCutSecond) != 0 ? 1 : 0);
            bits &=
                ~((~std::uint64_t{0} << (from - base)) & ((std::uint64_t{1} << (to - base)) - 1));
        }
        start = (flags & kStart) != 0 ? position : start;
        start = (flags & kStartSecond) != 0 ? position + 1 : start;
    }

    // A word of 64 letters and digits at index, digits a bit each. The
    // first unit goes by the tables; after it the state is a letter's or a
    // digit's, no space, and a number open or not. Then no break comes, a
    // letter after an open number cuts it (clearing the breaks inside it),
    // and the word's last run of digits, if it ends the word, is the number
    // left open.
    void alnumWord(std::size_t index, std::uint64_t digits, std::uint64_t& bits) {
        const std::size_t base = at + index;
        const unsigned kind = (digits & 1) != 0 ? kDigit : kLetter;
        const unsigned entry = state / kPairStride * kKinds + kind;
        apply(kTables.flags[entry], index, base, bits);
        unsigned after = kTables.next[entry];
        const std::uint64_t letters = ~digits & ~std::uint64_t{1};
        if (after == kAfterDigitState && letters != 0) {
            const auto cut = static_cast<std::size_t>(__builtin_ctzll(letters));
            apply(kCut, index + cut, base, bits);
            after = kLetterState;
        }
        if ((letters >> 63) != 0) {
            after = kLetterState;
        } else if (letters != 0) {
            // The last run of digits started after the last letter.
            start = base + 64 - static_cast<std::size_t>(__builtin_clzll(letters));
            after = kAfterDigitState;
        } else if (after != kAfterDigitState) {
            // Digits from the second unit on, after a letter or a cut digit.
            start = base + 1;
            after = kAfterDigitState;
        }
        state = after * kPairStride;
    }

    // Pairs from index on, while both units are ours and before end, in
    // the word at base. kAscii: all units are below U+0080.
    template <bool kAscii>
    void pairs(std::size_t& index, std::size_t end, std::size_t base, std::uint64_t& bits) {
        const auto high = [](char16_t u) { return kKindHigh[kAscii ? u : tableIndex(u)]; };
        const auto low = [](char16_t u) { return kKindOf[kAscii ? u : tableIndex(u)]; };
        while (index + 2 <= end) {
            // Only the state leads from one pair to the next: the kinds'
            // part of the address is ready before it.
            const unsigned kinds = high(units[index]) + low(units[index + 1]);
            const unsigned flags = (kTables.pairFlags.data() + kinds)[state];
            if ((flags & kPairOther) != 0) [[unlikely]]
                return;
            apply(flags, index, base, bits);
            state = (kTables.pairNext.data() + kinds)[state];
            index += 2;
        }
    }
};

} // namespace

void LatinLineBreaks::scan(std::u16string_view units, std::size_t at, std::uint64_t* words,
                           Ranges& unknown) {
    const char16_t* text = units.data();
    const std::size_t count = units.size();
    std::size_t i = 0;
    while (i < count) {
        if (known_) {
            scanKnown(text, i, count, at, words);
            if (i == count)
                break;
            enterUnknown(at + i, words);
        }
        scanUnknown(text, i, count);
        if (known_)
            addRange(unknown, unknownStart_, at + i);
    }
    if (!known_)
        addRange(unknown, unknownStart_, at + count);
    next_ = at + count;
}

void LatinLineBreaks::scanKnown(const char16_t* units, std::size_t& i, std::size_t count,
                                std::size_t at, std::uint64_t* words) {
    KnownScan scan{units, at, words, state_ * kPairStride, numberStart_};
    const std::size_t first = i;
    std::size_t index = i;
    bool other = false;
    // A word of bits at a time, kept in a register until it is done.
    while (index < count && !other) {
        const std::size_t position = at + index;
        const std::size_t end = std::min(count, index + (64 - (position & 63)));
        const std::size_t base = position & ~std::size_t{63};
        std::uint64_t* word = words + (position >> 6);
        std::uint64_t bits = *word;
        std::uint64_t digits = 0;
        if ((position & 63) == 0 && end - index == 64 && asciiAlnumWord(units + index, digits)) {
            // Letters and digits only, as in a blob of Base64: after the
            // first unit nothing breaks, and numbers only open and close.
            scan.alnumWord(index, digits, bits);
            *word = bits;
            index = end;
            continue;
        }
        const bool ascii = belowU0080(units + index, end - index);
        while (index < end) {
            if (ascii)
                scan.pairs<true>(index, end, base, bits);
            else
                scan.pairs<false>(index, end, base, bits);
            if (index == end)
                break;
            // One unit: a word's odd end, or a pair with a unit not ours.
            const unsigned kind = kKindOf[tableIndex(units[index])];
            if (kind == kOther) {
                other = true;
                break;
            }
            const unsigned entry = scan.state / kPairStride * kKinds + kind;
            scan.apply(kTables.flags[entry], index, base, bits);
            scan.state = kTables.next[entry] * kPairStride;
            ++index;
        }
        *word = bits;
    }
    state_ = static_cast<std::uint16_t>(scan.state / kPairStride);
    numberStart_ = scan.start;
    if (!letterSeen_)
        letterSeen_ = holdsLetter(units + first, index - first);
    i = index;
}

void LatinLineBreaks::enterUnknown(std::size_t position, std::uint64_t* words) {
    std::size_t from = position;
    if (!letterSeen_)
        from = 0;
    else if (kStates.states[state_].number != kNone)
        from = std::min(from, numberStart_ + 1);
    clearBits(words, from, position);
    unknownStart_ = from;
    known_ = false;
    afterSkip_ = false;
}

void LatinLineBreaks::scanUnknown(const char16_t* units, std::size_t& i, std::size_t count) {
    // Up to and including the first letter of ours, which leaves Qt's state
    // the same whatever came before: a letter, with no space or number open.
    bool afterSkip = afterSkip_;
    for (std::size_t index = i; index < count; ++index) {
        const char16_t unit = units[index];
        if (isLetterOfOurs(unit) && !afterSkip) {
            known_ = true;
            letterSeen_ = true;
            state_ = kLetterState;
            i = index + 1;
            return;
        }
        afterSkip = skipsNumbersAfter(unit);
    }
    afterSkip_ = afterSkip;
    i = count;
}

void LatinLineBreaks::finish(std::uint64_t* words) {
    if (known_) {
        const Number number = kStates.states[state_].number;
        if (number == kDigits || number == kSeparators || number == kCloser)
            clearBits(words, numberStart_ + 1, next_);
    }
    state_ = kLetterState;
    known_ = true;
    letterSeen_ = true;
}

std::size_t LatinLineBreaks::settled() const {
    if (hasOpenNumber())
        return letterSeen_ ? numberStart_ + 1 : 0;
    return next_;
}

bool LatinLineBreaks::hasOpenNumber() const {
    return known_ && (!letterSeen_ || kStates.states[state_].number != kNone);
}

std::size_t LatinLineBreaks::openNumberStart() const {
    return letterSeen_ ? numberStart_ : 0;
}

} // namespace yrt
