#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace yrt {

// Where one line of text may break, for the characters a fast layout can
// measure alone: TAB, printable ASCII (U+0020 to U+007E) and the letters of
// Latin-1 and Latin Extended-A (latin_units.h), which break as an ASCII
// letter does. The answers are
// those of Qt's own text layout (the line-break attributes it lays lines out
// by; QTextBoundaryFinder::Line gives the same for these characters), with
// its own ways kept: among them, a run of digits, spaces and digits counts
// as one number and does not break inside.
//
// A line goes through in order, in pieces of any size: the scanner is a
// small value that carries what it needs from one piece to the next, so a
// copy taken between two pieces scans on from there. Bit p of a line's bits
// says that a break may come before unit p (bit 0 is never set). Some bits
// stay open for a while: a number whose end has not been seen yet may still
// clear the bits after its start, so only bits below settled() are final,
// and the end of the line is such an end: finish() says it.
//
// Next to any other unit (another letter, a control, a surrogate) the
// answer is not known here; those positions are listed as unknown: the
// unit itself, the bits of a number it ends, and the units after it up to
// and including the first letter of ours, after which everything is known
// again. A letter right after a unit that ends lines elsewhere (LF, VT, FF,
// CR, U+0085, U+2028, U+2029) or after a zero-width joiner does not count:
// Qt's number state passes through it. And while the line has had no letter
// of ours, the unit makes everything before it unknown too: Qt gives a
// line's letterless start the script of what follows, and some scripts
// place breaks of their own. Unknown positions hold no bits. A letter of
// ours is an ASCII or Latin letter: all of script Latin.
class LatinLineBreaks {
  public:
    // Half-open ranges of positions, in order, not overlapping.
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

    // Scans units, the line's units from position at on (at is where the
    // previous call ended; 0 for a line's first piece). Sets and clears bits
    // in words, which cover the whole line and are zero from at on; may
    // clear bits before at. Adds to unknown, and may widen its last range.
    void scan(std::u16string_view units, std::size_t at, std::uint64_t* words, Ranges& unknown);

    // Ends the line after its last scan(): a number still open ends there,
    // and its bits go as they would before a letter. The line is then done.
    void finish(std::uint64_t* words);

    // Bits of positions below this are final, and so is whether they are
    // unknown.
    [[nodiscard]] std::size_t settled() const;

    // Where a number still open started, if one is (a line with no letter
    // of ours yet counts as one open from 0): to scan again from a copy taken
    // at a later position, start from one taken at or before it.
    [[nodiscard]] bool hasOpenNumber() const;
    [[nodiscard]] std::size_t openNumberStart() const;

  private:
    void scanKnown(const char16_t* units, std::size_t& i, std::size_t count, std::size_t at,
                   std::uint64_t* words);
    void enterUnknown(std::size_t position, std::uint64_t* words);
    void scanUnknown(const char16_t* units, std::size_t& i, std::size_t count);

    // The scan's state between pieces; its layout is the implementation's.
    std::size_t next_ = 0;         // the position scanned to
    std::size_t numberStart_ = 0;  // where the open number started
    std::size_t unknownStart_ = 0; // where the open unknown range started
    std::uint16_t state_ = 0;      // the pair and number state; 0 at a line's start
    bool known_ = true;            // else inside an unknown range
    bool letterSeen_ = false;      // a letter of ours came before next_
    bool afterSkip_ = false;       // Qt skips its number rules for the next unit
};

} // namespace yrt
