#pragma once

#include <QTextOption>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace yrt {

class Bearings;
class LineMeasure;

// Where Qt's layout ends a row of a measured line: the same walk through the
// line's clusters, break opportunities and items as QTextLine's own, made
// over the widths LineMeasure keeps, so that a row costs a pass over its own
// units and no shaping. Widths are Qt's fixed point, 1/64 pixel.
class RowBreaker {
  public:
    RowBreaker(const LineMeasure& measure, QTextOption::WrapMode mode, Bearings& bearings)
        : measure_(measure), mode_(mode), bearings_(bearings) {}

    // Where the row that starts at from ends (the start of the next row, or
    // the line's length), for rows width pixels wide; nothing when the row
    // reaches measured, the end of what is measured from `from` on.
    [[nodiscard]] std::optional<std::size_t> rowEnd(std::size_t from, qreal width,
                                                    std::size_t measured) const;

  private:
    [[nodiscard]] std::optional<std::size_t> layOut(std::size_t from, std::int32_t width,
                                                    bool anywhere, std::size_t measured,
                                                    bool& tooWide) const;

    const LineMeasure& measure_;
    QTextOption::WrapMode mode_;
    Bearings& bearings_;
};

} // namespace yrt
