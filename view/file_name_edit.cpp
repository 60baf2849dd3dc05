#include "file_name_edit.h"

#include <QAction>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>

namespace yrt {

QStringList droppedFilePaths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        paths.push_back(url.toLocalFile());
    }
    return paths;
}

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
    files->setRootPath(QString());
    completer->setModel(files);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);

    setAcceptDrops(true);
    connect(this, &QLineEdit::textEdited, this, &FileNameEdit::userEdited);
}

void FileNameEdit::userEdited(const QString& text) {
    const qsizetype lineBreak = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (lineBreak >= 0) {
        const QSignalBlocker blocker(this);
        setText(text.left(lineBreak));
    }
    emit textChangedByRule();
}

void FileNameEdit::setTextByRule(const QString& text) {
    const qsizetype lineBreak = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    const QString kept = lineBreak >= 0 ? text.left(lineBreak) : text;
    if (kept == this->text()) {
        return;
    }
    setText(kept);
    emit textChangedByRule();
}

void FileNameEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) != 0) {
        emit browseRequested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FileNameEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFilePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileNameEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedFilePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileNameEdit::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedFilePaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit fileDropped(paths.front());
}

} // namespace yrt
