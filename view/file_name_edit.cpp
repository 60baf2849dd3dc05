#include "file_name_edit.h"

#include "file_drag.h"
#include "line_breaks.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QMimeData>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace yrt {

namespace {

// Icons and kinds for the suggestions by the kind of entry alone. Qt's own
// providers ask the MIME database, which reads the first bytes of every
// listed file: a FIFO, a device, a file on a stalled mount or /proc/kmsg
// blocks that read for good, on the model's thread and, for the typed path
// itself, on the window's. Nothing here opens a file: the model hands over
// what it has stat'ed already.
class KindIconProvider final : public QAbstractFileIconProvider {
  public:
    // Called on the model's gathering thread: no icon from here, so the model
    // asks icon(IconType) below on the window's thread instead.
    [[nodiscard]] QIcon icon(const QFileInfo& /*info*/) const override { return {}; }

    [[nodiscard]] QIcon icon(IconType type) const override {
        QIcon themed = QAbstractFileIconProvider::icon(type);
        if (!themed.isNull()) {
            return themed;
        }
        switch (type) {
        case Computer:
            return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
        case Drive:
            return QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
        case Folder:
            return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        default:
            return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        }
    }

    [[nodiscard]] QString type(const QFileInfo& info) const override {
        if (info.isRoot()) {
            return QStringLiteral("Drive");
        }
        if (info.isDir()) {
            return QStringLiteral("Folder");
        }
        return info.isFile() ? QStringLiteral("File") : QStringLiteral("Special file");
    }
};

// One for every edit: it holds nothing, and it must outlive every model's
// gathering thread, which the models stop only as they are destroyed.
KindIconProvider& kindIconProvider() {
    static KindIconProvider provider;
    return provider;
}

// A text as far as its first line break by the one-line field's rule: what
// a multi-line paste leaves in the field.
QString beforeLineBreak(const QString& text) {
    const auto end = std::find_if(text.cbegin(), text.cend(),
                                  [](QChar c) { return isFieldLineBreak(c.unicode()); });
    return text.left(end - text.cbegin());
}

} // namespace

FileNameEdit::FileNameEdit(QWidget* parent) : QLineEdit(parent) {
    browse_ = addAction(QIcon::fromTheme(QStringLiteral("document-open"),
                                         QIcon(QStringLiteral(":/yrtbrowser/document-open.png"))),
                        QLineEdit::TrailingPosition);
    browse_->setText(QStringLiteral("Browse"));
    browse_->setToolTip(QStringLiteral("Browse"));
    for (QToolButton* button : findChildren<QToolButton*>()) {
        if (button->defaultAction() == browse_) {
            button->setAccessibleName(QStringLiteral("Browse"));
            button->setObjectName(QStringLiteral("browseButton"));
        }
    }
    connect(browse_, &QAction::triggered, this, &FileNameEdit::browseRequested);

    // Suggestions from the file system, as a list below the edit only.
    auto* completer = new QCompleter(this);
    auto* files = new QFileSystemModel(completer);
    files->setIconProvider(&kindIconProvider());
    files->setOption(QFileSystemModel::DontUseCustomDirectoryIcons);
    files->setRootPath(QString());
    completer->setModel(files);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
    // Connected after the edit's own handlers, which set the text first.
    connect(completer, qOverload<const QString&>(&QCompleter::highlighted), this,
            &FileNameEdit::suggestionTaken);
    connect(completer, qOverload<const QString&>(&QCompleter::activated), this,
            &FileNameEdit::suggestionTaken);

    setAccessibleName(QStringLiteral("File:"));
    setAcceptDrops(true);
    connect(this, &QLineEdit::textEdited, this, &FileNameEdit::userEdited);
}

void FileNameEdit::userEdited(const QString& text) {
    const QString kept = beforeLineBreak(text);
    if (kept.size() != text.size()) {
        const QSignalBlocker blocker(this);
        setText(kept);
    }
    runRule();
}

void FileNameEdit::suggestionTaken() {
    // The completer sets the text as a program would, so no textEdited
    // comes; a pick that leaves the text as the rule last saw it is no edit.
    if (text() != ruleText_) {
        runRule();
    }
}

void FileNameEdit::runRule() {
    ruleText_ = text();
    emit textChangedByRule();
}

void FileNameEdit::setTextByRule(const QString& text) {
    const QString kept = beforeLineBreak(text);
    if (kept == this->text()) {
        return;
    }
    setText(kept);
    runRule();
}

void FileNameEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) != 0) {
        emit browseRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FileNameEdit::dragEnterEvent(QDragEnterEvent* event) {
    acceptFileDrag(event);
}

void FileNameEdit::dragMoveEvent(QDragMoveEvent* event) {
    acceptFileDrag(event);
}

void FileNameEdit::dropEvent(QDropEvent* event) {
    const QStringList paths = acceptFileDrag(event);
    if (!paths.isEmpty()) {
        emit fileDropped(paths.front());
    }
}

} // namespace yrt
