#pragma once

#include "line_bidi.h"
#include "line_measure.h"
#include "piece_table.h"

#include <QFont>
#include <QTextOption>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace yrt {

// A line's text as the threads that measure it read it: straight from a
// snapshot of the text where the line lies in one piece, as a line not
// edited does, else a copy made from the snapshot, on whichever thread
// makes it. Neither moved nor copied, so that its view stays.
class LineText {
  public:
    explicit LineText(TextSnapshot snapshot);
    explicit LineText(std::u16string copy) : copy_(std::move(copy)), view_(copy_) {}
    LineText(const LineText&) = delete;
    LineText& operator=(const LineText&) = delete;
    LineText(LineText&&) = delete;
    LineText& operator=(LineText&&) = delete;
    ~LineText() = default;
    [[nodiscard]] std::u16string_view view() const { return view_; }
    // What it holds beyond the text it shares.
    [[nodiscard]] std::size_t bytes() const { return copy_.capacity() * sizeof(char16_t); }

  private:
    TextSnapshot snapshot_;
    std::u16string copy_;
    std::u16string_view view_;
};

// One long line measured in one font, piece by piece, on as many threads as
// the machine has: the line's text as the threads read it (LineText), its
// levels, where its pieces start, and what each piece measured. Asking for a
// stretch measures the pieces it needs at once, on the caller's thread and
// the pool's, and waits for those alone; the rest can follow in the
// background. Shared by the view and the threads; a piece is written by one
// thread and read after it is done.
class MeasuredLine : public std::enable_shared_from_this<MeasuredLine> {
  public:
    // The line's text, its levels and its items (LineItems, with the levels).
    MeasuredLine(std::shared_ptr<const LineText> text, std::shared_ptr<const LineBidi> bidi,
                 std::vector<std::size_t> itemStarts, std::vector<std::uint8_t> itemScripts,
                 std::vector<std::uint8_t> itemKinds, const QFont& font, const QTextOption& option,
                 std::size_t pieceUnits = 0);
    ~MeasuredLine();
    MeasuredLine(const MeasuredLine&) = delete;
    MeasuredLine& operator=(const MeasuredLine&) = delete;

    [[nodiscard]] std::size_t length() const { return text_.size(); }
    [[nodiscard]] std::u16string_view text() const { return text_; }
    [[nodiscard]] const LineBidi& bidi() const { return *bidi_; }
    [[nodiscard]] std::shared_ptr<const LineBidi> sharedBidi() const { return bidi_; }
    [[nodiscard]] const LineMeasure& measure() const { return measure_; }
    [[nodiscard]] LineItemModel items() const { return {&itemStarts_, &itemScripts_, &itemKinds_}; }

    // Measures every piece that holds a unit of [from, to), and waits for
    // them.
    void ensure(std::size_t from, std::size_t to);
    // Where the pieces measured from `from` on without a gap end, looked for
    // no further than past `upTo`.
    [[nodiscard]] std::size_t measuredFrom(std::size_t from, std::size_t upTo) const;
    // Takes from donor, the same line as it stood before an edit at before
    // (an offset into both), each piece that lies wholly before the edit, with
    // the text around it, and that the edit left with the same levels: only
    // what an edit touched is measured again. A piece taken is copied where
    // it would be measured, when it is first needed or on the pool, so that
    // taking a long line over costs nothing at once. Before measureRest().
    void adopt(std::shared_ptr<const MeasuredLine> donor, std::size_t before);
    // Measures what is left on the pool's threads, behind the caller.
    void measureRest();
    // Whether the line holds control characters: Qt gives them a glyph or
    // none as the fallback fonts loaded so far decide, so what is measured
    // of them holds only as long as nothing else loads.
    [[nodiscard]] bool holdsControls() const {
        return std::find(callerOnly_.begin(), callerOnly_.end(), true) != callerOnly_.end();
    }
    // Threads stop taking pieces of this line.
    void cancel() { cancelled_.store(true); }

    [[nodiscard]] std::size_t bytes() const;

  private:
    enum PieceState : std::uint8_t { kWaiting, kTaken, kDone };
    [[nodiscard]] std::size_t pieceAt(std::size_t position) const;
    // Takes and measures waiting pieces of [first, last]; false when none
    // was left to take. A helper leaves the pieces only the caller measures.
    // Takes at most limit pieces; returns the piece to go on from.
    std::size_t measureSome(std::size_t first, std::size_t last, bool helper,
                            std::size_t limit = SIZE_MAX);
    void helpFrom(std::size_t first, std::size_t last);
    // In font, the calling thread's own copy, made at its first piece and
    // kept for the rest: a font finds its engines once.
    void measurePiece(std::size_t piece, std::optional<QFont>& font);
    void startHelpers(std::size_t first, std::size_t last, int count);

    const std::shared_ptr<const LineText> held_;
    const std::u16string_view text_;
    const std::shared_ptr<const LineBidi> bidi_;
    const QFont font_;
    const QTextOption option_;
    const std::vector<std::size_t> itemStarts_;
    const std::vector<std::uint8_t> itemScripts_;
    const std::vector<std::uint8_t> itemKinds_;
    std::vector<std::uint32_t> pieceStarts_;
    std::vector<bool> callerOnly_;
    // The line a piece is copied from instead of measured, and its piece
    // there (-1: measured).
    std::shared_ptr<const MeasuredLine> donor_;
    std::vector<std::int32_t> donorPieces_;
    // Pieces still to be copied; the donor goes once none is.
    std::atomic<std::size_t> toCopy_{0};
    std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
    LineMeasure measure_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> helpersRunning_{0};
    mutable std::mutex mutex_;
    std::condition_variable done_;
};

} // namespace yrt
