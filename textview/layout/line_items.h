#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace yrt {

// Where Qt's text layout cuts one line into items, the runs it shapes and
// measures apart: at a change of script, around every TAB, line separator
// and object character, and after 4,096 units of one item. A row may end
// where an item does even inside a run of spaces, so a line laid out a piece
// at a time must cut its pieces where the whole line is cut.
//
// Known for left-to-right lines only: a right-to-left character or an
// explicit direction control anywhere makes the line not simple(), and the
// cuts of its levels are not followed here.
//
// Goes through a line in order, in pieces of any size.
class LineItems {
  public:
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
    };
    [[nodiscard]] Mark mark() const;
    void restore(const Mark& mark);

    [[nodiscard]] bool simple() const { return simple_; }
    [[nodiscard]] std::size_t scanned() const { return next_; }
    // Every item start found so far, 0 first, in order.
    [[nodiscard]] const std::vector<std::size_t>& starts() const { return starts_; }

  private:
    void scanCodePoint(char32_t code, std::size_t position);
    bool scanLatinRun(std::u16string_view units, std::size_t at);
    void cutAt(std::size_t position, unsigned char flags);

    std::vector<std::size_t> starts_{0};
    std::size_t next_ = 0;
    // The script run the units are in, as Qt assigns them: a run takes the
    // script of its first letter, and the characters before it take it too.
    int runScript_ = 0;
    // What the current item started with.
    unsigned char itemFlags_ = 0;
    std::size_t highAt_ = 0;
    char16_t high_ = 0; // a high surrogate still waiting for its pair
    bool simple_ = true;
};

} // namespace yrt
