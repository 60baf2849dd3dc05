#pragma once

#include "unit_kernels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace yrt {

// Where Qt's text layout cuts one line into items, the runs it shapes and
// measures apart: at a change of script, around every TAB, line separator
// and object character, and after 4,096 units of one item. A row may end
// where an item does even inside a run of spaces, so a line laid out a piece
// at a time must cut its pieces where the whole line is cut.
//
// Qt also cuts where the embedding level changes. Given the line's levels
// (setLevelRuns), those cuts are made too and every cut is known; without
// them, a right-to-left character or an explicit direction control anywhere
// makes the line not simple(), and the cuts of its levels are not followed.
//
// Goes through a line in order, in pieces of any size.
class LineItems {
  public:
    // Where the line's runs of one embedding level start, 0 first; set
    // before the first scan, and kept alive while scanning.
    void setLevelRuns(const std::vector<std::uint32_t>* starts);

    // The units of the line from position at on (where the last call ended).
    void scan(std::u16string_view units, std::size_t at);
    // The line ends after the last scan: a high surrogate left at its end
    // stands alone.
    void finish();

    // Where the scan stands, to go on from there after the text that follows
    // has changed: restore() forgets every start found after it.
    struct Mark {
        std::size_t next = 0;
        std::size_t starts = 1;
        std::size_t highAt = 0;
        int runScript = 0;
        unsigned char itemFlags = 0;
        char16_t high = 0;
        bool simple = true;
        std::size_t levelRun = 1;
    };
    [[nodiscard]] Mark mark() const;
    void restore(const Mark& mark);

    [[nodiscard]] bool simple() const { return simple_; }
    [[nodiscard]] std::size_t scanned() const { return next_; }
    // Every item start found so far, 0 first, in order.
    [[nodiscard]] const std::vector<std::size_t>& starts() const { return starts_; }
    // Each item's script (a QChar::Script), as Qt gives it: the script of its
    // run of letters; before a line's first letter, that letter's.
    [[nodiscard]] const std::vector<std::uint8_t>& scripts() const { return scripts_; }
    // What each item holds: 0 text, 1 line separators, 2 a tab, 3 an object.
    [[nodiscard]] const std::vector<std::uint8_t>& kinds() const { return kinds_; }

  private:
    void scanCodePoint(char32_t code, std::size_t position);
    void scanUnits(std::u16string_view units, std::size_t at);
    bool scanLatinRun(std::u16string_view units, std::size_t at);
    std::size_t scanRun(std::u16string_view units, std::size_t at);
    [[nodiscard]] std::size_t nextLevelCut() const;
    void cutAt(std::size_t position, unsigned char flags);

    std::vector<std::size_t> starts_{0};
    std::vector<std::uint8_t> scripts_{0}; // below QChar::Script_Common: Common
    std::vector<std::uint8_t> kinds_{0};
    std::size_t next_ = 0;
    // The script run the units are in, as Qt assigns them: a run takes the
    // script of its first letter, and the characters before it take it too.
    int runScript_ = 0;
    // What the current item started with.
    unsigned char itemFlags_ = 0;
    std::size_t highAt_ = 0;
    char16_t high_ = 0; // a high surrogate still waiting for its pair
    bool simple_ = true;
    const std::vector<std::uint32_t>* levelRuns_ = nullptr;
    std::size_t levelRun_ = 1; // the next run start to cut at
    // For each script, the units around its first letter that go on its
    // runs without a look at each (scanRun), with levels given and without;
    // none ({1, 0}) until found.
    std::array<std::array<UnitRange, 256>, 2> runRanges_ = emptyRanges();
    static constexpr std::array<std::array<UnitRange, 256>, 2> emptyRanges() {
        std::array<std::array<UnitRange, 256>, 2> ranges{};
        for (auto& each : ranges) {
            each.fill(UnitRange{1, 0});
        }
        return ranges;
    }
};

} // namespace yrt
