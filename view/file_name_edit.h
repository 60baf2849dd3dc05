#pragma once

#include <QLineEdit>
#include <QString>

class QAction;

namespace yrt {

// The file-name edit. Its text is the only record of which file is meant,
// and textChangedByRule fires exactly when the change rule is to run:
// - once for every edit the user makes;
// - for a text set by the program (setTextByRule) only when it differs from
//   the current text, case included;
// - a text with a line break, as a multi-line paste gives, is cut before its
//   first CR or LF and the rule runs once with the cut text, even when that
//   equals the text before the paste;
// - a suggestion picked from the list (highlighted with the arrow keys, or
//   taken with Enter or a click) counts as an edit when it changes the text
//   from the one the rule last ran with.
// A browse button at its right end (and Alt+Down) asks for the open dialog;
// dropped local files put the first path in by the rule.
class FileNameEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit FileNameEdit(QWidget* parent = nullptr);

    // Sets the text as the program does: nothing happens when it is equal.
    void setTextByRule(const QString& text);

    [[nodiscard]] QAction* browseAction() const { return browse_; }

  signals:
    void textChangedByRule();
    void browseRequested();
    // Local files were dropped on the edit: the first path, for the window
    // to check and set by the rule.
    void fileDropped(const QString& path);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void userEdited(const QString& text);
    void suggestionTaken();
    void runRule();

    QString ruleText_; // the text the rule last ran with

    QAction* browse_ = nullptr;
};

} // namespace yrt
