#include "measured_line.h"

#include "unit_kernels.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace yrt {

namespace {

// Pieces hold whole items and about this many units: enough that laying one
// out costs far more than starting it, few enough that a screen needs few.
constexpr std::size_t kPieceUnits = 4096;

std::vector<std::uint32_t> cutPieces(std::size_t length, const std::vector<std::size_t>& items,
                                     std::size_t pieceUnits) {
    std::vector<std::uint32_t> starts{0};
    for (const std::size_t start : items) {
        if (start > 0 && start < length && start - starts.back() >= pieceUnits) {
            starts.push_back(static_cast<std::uint32_t>(start));
        }
    }
    return starts;
}

} // namespace

LineText::LineText(TextSnapshot snapshot) : snapshot_(std::move(snapshot)) {
    view_ = snapshot_.unitsInPlace();
    if (view_.size() != snapshot_.size()) {
        copy_.reserve(snapshot_.size());
        snapshot_.forEachSpan([&](std::u16string_view span) { copy_ += span; });
        snapshot_ = TextSnapshot();
        view_ = copy_;
    }
}

MeasuredLine::MeasuredLine(std::shared_ptr<const LineText> text,
                           std::shared_ptr<const LineBidi> bidi,
                           std::vector<std::size_t> itemStarts,
                           std::vector<std::uint8_t> itemScripts,
                           std::vector<std::uint8_t> itemKinds, const QFont& font,
                           const QTextOption& option, std::size_t pieceUnits)
    : held_(std::move(text)), text_(held_->view()), bidi_(std::move(bidi)), font_(font),
      option_(option), itemStarts_(std::move(itemStarts)), itemScripts_(std::move(itemScripts)),
      itemKinds_(std::move(itemKinds)),
      pieceStarts_(
          cutPieces(text_.size(), itemStarts_, pieceUnits != 0 ? pieceUnits : kPieceUnits)),
      measure_(text_.size(), pieceStarts_) {
    // A control character has a glyph only where a fallback font that maps
    // it happens to be loaded already, and each thread loads its own: such a
    // piece is measured where the view lays out its rows.
    callerOnly_.resize(pieceStarts_.size());
    for (std::size_t piece = 0; piece < pieceStarts_.size(); ++piece) {
        // With the text laid out around the piece.
        const std::size_t from =
            pieceStarts_[piece] - std::min<std::size_t>(pieceStarts_[piece], 80);
        const std::size_t end = std::min(
            text_.size(),
            (piece + 1 < pieceStarts_.size() ? pieceStarts_[piece + 1] : text_.size()) + 80);
        callerOnly_[piece] =
            anyUnitIn(text_.substr(from, end - from), {{0x00, 0x08}, {0x0A, 0x1F}, {0x7F, 0x9F}});
    }
    states_ = std::make_unique<std::atomic<std::uint8_t>[]>(pieceStarts_.size());
    for (std::size_t i = 0; i < pieceStarts_.size(); ++i) {
        states_[i].store(kWaiting, std::memory_order_relaxed);
    }
    measure_.setTabStop(LineMeasure::tabStopOf(fontOfThisThread(font_), option_));
}

MeasuredLine::~MeasuredLine() = default;

std::size_t MeasuredLine::pieceAt(std::size_t position) const {
    const auto after = std::upper_bound(pieceStarts_.begin(), pieceStarts_.end(), position);
    return static_cast<std::size_t>(after - pieceStarts_.begin()) - 1;
}

void MeasuredLine::measurePiece(std::size_t piece, std::optional<QFont>& font) {
    if (!donorPieces_.empty() && donorPieces_[piece] >= 0) {
        measure_.copyPiece(piece, donor_->measure_, static_cast<std::size_t>(donorPieces_[piece]));
        // The last piece copied lets the donor go: no other thread reads it
        // then.
        if (toCopy_.fetch_sub(1) == 1) {
            donor_.reset();
        }
    } else {
        if (!font) {
            font = fontOfThisThread(font_);
        }
        measure_.measurePiece(piece, text_, items(), *bidi_, *font, option_);
    }
    {
        const std::lock_guard lock(mutex_);
        states_[piece].store(kDone, std::memory_order_release);
    }
    done_.notify_all();
}

std::size_t MeasuredLine::measureSome(std::size_t first, std::size_t last, bool helper,
                                      std::size_t limit) {
    std::size_t took = 0;
    std::optional<QFont> font;
    std::size_t piece = first;
    for (; piece <= last && took < limit && !cancelled_.load(); ++piece) {
        if (helper && callerOnly_[piece] && (donorPieces_.empty() || donorPieces_[piece] < 0)) {
            continue;
        }
        std::uint8_t expected = kWaiting;
        if (!states_[piece].compare_exchange_strong(expected, kTaken)) {
            continue;
        }
        try {
            measurePiece(piece, font);
        } catch (...) {
            // Out of memory, most likely: the piece waits again, and the
            // caller, who measures what it needs itself, gets the error.
            {
                const std::lock_guard lock(mutex_);
                states_[piece].store(kWaiting, std::memory_order_release);
            }
            done_.notify_all();
            if (!helper) {
                throw;
            }
            return last + 1;
        }
        ++took;
    }
    return piece;
}

namespace {

// Pieces a helper takes before it lets the pool run what waits ahead of it
// (the levels and items of another line, which a screen may wait for).
constexpr std::size_t kPiecesPerTurn = 16;

} // namespace

// The pool's threads take pieces of the stretch with the caller, a few at a
// time; each holds the line alive while it runs.
void MeasuredLine::helpFrom(std::size_t first, std::size_t last) {
    QThreadPool::globalInstance()->start([self = shared_from_this(), first, last] {
        const std::size_t next = self->measureSome(first, last, true, kPiecesPerTurn);
        if (next <= last && !self->cancelled_.load()) {
            self->helpFrom(next, last);
        } else {
            self->helpersRunning_.fetch_sub(1);
        }
    });
}

void MeasuredLine::startHelpers(std::size_t first, std::size_t last, int count) {
    for (int i = 0; i < count; ++i) {
        helpersRunning_.fetch_add(1);
        helpFrom(first, last);
    }
}

void MeasuredLine::ensure(std::size_t from, std::size_t to) {
    if (text_.empty()) {
        return;
    }
    to = std::min(std::max(to, from + 1), text_.size());
    const std::size_t first = pieceAt(std::min(from, text_.size() - 1));
    const std::size_t last = pieceAt(to - 1);
    std::size_t waiting = 0;
    for (std::size_t piece = first; piece <= last; ++piece) {
        waiting += states_[piece].load(std::memory_order_acquire) == kWaiting ? 1 : 0;
    }
    if (waiting > 1) {
        const int threads = std::max(1, QThread::idealThreadCount() - 1);
        startHelpers(first, last, static_cast<int>(std::min<std::size_t>(waiting - 1, threads)));
    }
    for (;;) {
        measureSome(first, last, false);
        std::unique_lock lock(mutex_);
        bool again = false;
        done_.wait(lock, [&] {
            for (std::size_t piece = first; piece <= last; ++piece) {
                const std::uint8_t state = states_[piece].load(std::memory_order_acquire);
                if (state == kWaiting) {
                    again = true; // a helper gave it back
                    return true;
                }
                if (state != kDone) {
                    return false;
                }
            }
            return true;
        });
        if (!again) {
            return;
        }
    }
}

std::size_t MeasuredLine::measuredFrom(std::size_t from, std::size_t upTo) const {
    std::size_t piece = pieceAt(std::min(from, text_.size() - 1));
    while (piece < pieceStarts_.size() && pieceStarts_[piece] <= upTo &&
           states_[piece].load(std::memory_order_acquire) == kDone) {
        ++piece;
    }
    return piece < pieceStarts_.size() ? pieceStarts_[piece] : text_.size();
}

void MeasuredLine::adopt(std::shared_ptr<const MeasuredLine> from, std::size_t before) {
    const MeasuredLine& donor = *from;
    // The text laid out around a piece reaches this far.
    constexpr std::size_t kAround = 80;
    const LineBidi& old = donor.bidi();
    const auto sameLevels = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to;) {
            const std::size_t run = bidi_->runAt(p);
            const std::size_t oldRun = old.runAt(p);
            if (bidi_->runLevels()[run] != old.runLevels()[oldRun]) {
                return false;
            }
            const std::size_t end = std::min(
                run + 1 < bidi_->runStarts().size() ? bidi_->runStarts()[run + 1] : text_.size(),
                oldRun + 1 < old.runStarts().size() ? old.runStarts()[oldRun + 1]
                                                    : donor.text_.size());
            p = std::max(end, p + 1);
        }
        return true;
    };
    for (std::size_t piece = 0; piece < pieceStarts_.size(); ++piece) {
        const std::size_t from = pieceStarts_[piece];
        const std::size_t to = measure_.pieceEnd(piece);
        if (to + kAround > before || bidi_->rightToLeft() != old.rightToLeft()) {
            break;
        }
        const std::size_t same = donor.pieceAt(from);
        if (donor.pieceStarts_[same] != from || donor.measure_.pieceEnd(same) != to ||
            donor.states_[same].load(std::memory_order_acquire) != kDone ||
            !sameLevels(from - std::min(from, kAround), to + kAround)) {
            continue;
        }
        donorPieces_.resize(pieceStarts_.size(), -1);
        donorPieces_[piece] = static_cast<std::int32_t>(same);
        toCopy_.fetch_add(1);
    }
    if (!donorPieces_.empty()) {
        donor_ = std::move(from);
    }
}

void MeasuredLine::measureRest() {
    if (!pieceStarts_.empty()) {
        startHelpers(0, pieceStarts_.size() - 1, std::max(1, QThread::idealThreadCount() - 1));
    }
}

std::size_t MeasuredLine::bytes() const {
    return held_->bytes() + bidi_->bytes() + measure_.bytes() +
           itemStarts_.capacity() * (sizeof(std::size_t) + 2) +
           pieceStarts_.capacity() * sizeof(std::uint32_t);
}

} // namespace yrt
