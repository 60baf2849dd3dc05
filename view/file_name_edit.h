#pragma once

#include <QLineEdit>
#include <QString>
#include <QTimer>

#include <memory>

class QAction;
class QCompleter;
class QFocusFrame;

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
// it takes the focus by Tab too. Dropped local files put the first path in
// by the rule. Once the text names a file that has loaded, the list of
// suggestions closes and stays closed until the next edit.
class FileNameEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit FileNameEdit(QWidget* parent = nullptr);
    ~FileNameEdit() override;
    FileNameEdit(const FileNameEdit&) = delete;
    FileNameEdit& operator=(const FileNameEdit&) = delete;

    // Sets the text as the program does: nothing happens when it is equal.
    void setTextByRule(const QString& text);

    [[nodiscard]] QAction* browseAction() const { return browse_; }
    // The browse button as a control of its own, for the window's Tab order.
    [[nodiscard]] QWidget* browseButton() const { return browseButton_; }

    // A file the text names has loaded: the suggestions close, unless the
    // user is moving through them with the arrow keys, and come back with
    // the next edit.
    void closeSuggestions();

  signals:
    void textChangedByRule();
    void browseRequested();
    // Local files were dropped on the edit: the first path, for the window
    // to check and set by the rule.
    void fileDropped(const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void userEdited(const QString& text);
    void suggestionTaken();
    void suggestionHighlighted();
    void attachCompleter();
    void runRule();

    QString ruleText_; // the text the rule last ran with

    QAction* browse_ = nullptr;
    QWidget* browseButton_ = nullptr;
    QFocusFrame* focusFrame_ = nullptr; // around the button while it has the focus
    // Held here, not by the edit: the edit deletes a completer of its own
    // when it lets go of it, as closeSuggestions makes it do.
    std::unique_ptr<QCompleter> completer_;
    QTimer letGoLater_;         // lets go of the completer once its signal is done
    bool closing_ = false;      // closeSuggestions came during this rule
    bool highlighting_ = false; // the rule runs for a highlighted suggestion
};

} // namespace yrt
