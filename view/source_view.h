#pragma once

#include <QPlainTextEdit>

#include <cstddef>
#include <memory>
#include <string_view>

namespace yrt {

// The source view: an editable plain-text view that wraps at its right
// edge, has no scroll bars, passes Tab on to the next control and hides its
// selection while it does not have the focus.
//
// Text comes in whole. The view keeps two buffers that it reuses: the text
// it shows, and one the next text is decoded into (prepareText), so that a
// large entry shown again and again costs no fresh memory each time.
//
// Qt's text document does not survive an allocation that fails half-way
// through setPlainText, so before a text goes in the view makes sure the
// memory the document will take is there, and throws std::bad_alloc when it
// is not: the text shown before stays, and the view goes on working.
class SourceView : public QPlainTextEdit {
    Q_OBJECT
  public:
    // What the document takes, at its peak while a text goes in, over what
    // the process used before, measured as the growth of the address space
    // (VmPeak over VmSize) of setPlainText and the first paint in this view
    // (no scroll bars, wrapped at its width), Qt 6.4: 4.25 bytes per UTF-16
    // unit, and per line 150 to 590 bytes, as the allocator's state has it
    // (lines of 10 took 157 bytes each after a smaller text had been shown,
    // 470 in a fresh process). In a fresh process 64 Mi units took 272 MiB
    // in lines of 1000 and 384 MiB in lines of 80; 16 Mi units 192 MiB in
    // lines of 20; 8 Mi units 428 MiB in lines of 10; 4 Mi units 412 MiB in
    // lines of 5, 1199 MiB in lines of 2 and 2143 MiB in lines of 1. The
    // constants round these up.
    static constexpr std::size_t kBytesPerUnit = 6;
    static constexpr std::size_t kBytesPerLine = 600;
    // The layout of the lines in view, the signals, the cursor.
    static constexpr std::size_t kBytesHeadroom = std::size_t{16} << 20;

    explicit SourceView(QWidget* parent = nullptr);
    ~SourceView() override;

    // The memory that showing text will take (see above), saturated at the
    // largest size_t.
    [[nodiscard]] static std::size_t memoryToShow(std::u16string_view text);
    // Throws std::bad_alloc when the process cannot have that much memory
    // now; touches nothing.
    static void ensureMemoryToShow(std::u16string_view text);

    // Room for a text of up to units UTF-16 units, to be written by the
    // caller and then shown with showPreparedText.
    char16_t* prepareText(std::size_t units);

    // Shows the first length units of the prepared text. A text equal to the
    // one the view holds leaves it as it is (caret, selection, scroll). When
    // the memory to show it is not there, throws std::bad_alloc and keeps
    // the text shown before.
    void showPreparedText(std::size_t length);

    // The same for a ready string.
    void setDisplayText(const QString& text);

    // The text set last, exactly as it came in (the document itself turns
    // no-break spaces into blanks and drops lone CRs when asked for it).
    [[nodiscard]] std::u16string_view displayText() const {
        return {shown_.data.get(), shown_.length};
    }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    struct Buffer {
        std::unique_ptr<char16_t[]> data;
        std::size_t capacity = 0;
        std::size_t length = 0;
    };

    void showSelection(bool visible);

    Buffer shown_;    // the text set last
    Buffer prepared_; // the next one
    // Whether anything changed the content since the last text was set:
    // the document itself cannot tell us exactly, as toPlainText() turns
    // no-break spaces into blanks and drops lone CRs.
    bool changedSince_ = true;
};

} // namespace yrt
