#pragma once

#include <QPlainTextEdit>

#include <cstddef>
#include <memory>

namespace yrt {

// The source view: an editable plain-text view that wraps at its right
// edge, has no scroll bars, passes Tab on to the next control and hides its
// selection while it does not have the focus.
//
// Text comes in whole. The view keeps two buffers that it reuses: the text
// it shows, and one the next text is decoded into (prepareText), so that a
// large entry shown again and again costs no fresh memory each time.
class SourceView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SourceView(QWidget* parent = nullptr);
    ~SourceView() override;

    // Room for a text of up to units UTF-16 units, to be written by the
    // caller and then shown with showPreparedText.
    char16_t* prepareText(std::size_t units);

    // Shows the first length units of the prepared text. A text equal to the
    // one the view holds leaves it as it is (caret, selection, scroll).
    void showPreparedText(std::size_t length);

    // The same for a ready string.
    void setDisplayText(const QString& text);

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
