#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace yrt {

// The embedding levels of one whole line, as runs of one level: what a long
// line's pieces and rows are cut and ordered by, so that a row shows its
// characters where the whole line's layout puts them. The paragraph's
// direction is Qt's: that of the first strong character outside isolates.
// The levels are ICU's, with the characters that the algorithm sets aside
// (format controls, embedding controls) leveled as Qt's layout levels them.
class LineBidi {
  public:
    // A left-to-right line of level 0 throughout.
    LineBidi() = default;
    // The levels of line; linear in its length.
    static LineBidi of(std::u16string_view line);

    [[nodiscard]] bool rightToLeft() const { return (baseLevel_ & 1) != 0; }
    [[nodiscard]] std::uint8_t baseLevel() const { return baseLevel_; }
    // One level throughout (the paragraph's).
    [[nodiscard]] bool uniform() const { return starts_.size() <= 1; }
    [[nodiscard]] std::uint8_t levelAt(std::size_t position) const;
    // Where each run starts (0 first) and its level.
    [[nodiscard]] const std::vector<std::uint32_t>& runStarts() const { return starts_; }
    [[nodiscard]] const std::vector<std::uint8_t>& runLevels() const { return levels_; }
    // Whether every unit before end stands at the level it has in other, in
    // a paragraph of the same direction.
    [[nodiscard]] bool sameLevelsBefore(const LineBidi& other, std::size_t end) const;
    // The index of the run that holds position.
    [[nodiscard]] std::size_t runAt(std::size_t position) const;

    [[nodiscard]] std::size_t bytes() const {
        return starts_.capacity() * sizeof(std::uint32_t) + levels_.capacity();
    }

  private:
    std::uint8_t baseLevel_ = 0;
    std::vector<std::uint32_t> starts_{0};
    std::vector<std::uint8_t> levels_{0};
};

// Whether text has no character that could give a line levels other than 0:
// no right-to-left letter, Arabic number or explicit direction control.
bool mayNeedBidi(std::u16string_view text);

} // namespace yrt
