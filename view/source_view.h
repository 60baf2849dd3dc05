#pragma once

#include <QPlainTextEdit>

namespace yrt {

// The source view: an editable plain-text view that wraps at its right
// edge, has no scroll bars, passes Tab on to the next control and hides its
// selection while it does not have the focus.
class SourceView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit SourceView(QWidget* parent = nullptr);

    // Replaces the whole text in one step; a text equal to the one the view
    // holds leaves it as it is (caret, selection and scroll position).
    void setDisplayText(const QString& text);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void showSelection(bool visible);

    // What setDisplayText put in last, and whether anything changed the
    // content since. The document itself cannot tell us exactly:
    // toPlainText() turns no-break spaces into blanks and drops lone CRs.
    QString shown_;
    bool changedSince_ = false;
};

} // namespace yrt
