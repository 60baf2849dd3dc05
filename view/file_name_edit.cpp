#include "file_name_edit.h"

#include "file_drag.h"
#include "line_breaks.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QFocusFrame>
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
            // Reached by Tab like any button, taken with Space; a frame
            // shows where the focus is, as the icon alone shows nothing.
            button->setFocusPolicy(Qt::TabFocus);
            button->installEventFilter(this);
            focusFrame_ = new QFocusFrame(this);
            focusFrame_->hide();
            browseButton_ = button;
        }
    }
    connect(browse_, &QAction::triggered, this, &FileNameEdit::browseRequested);

    // Suggestions from the file system, as a list below the edit only.
    completer_ = std::make_unique<QCompleter>();
    auto* files = new QFileSystemModel(completer_.get());
    files->setIconProvider(&kindIconProvider());
    files->setOption(QFileSystemModel::DontUseCustomDirectoryIcons);
    files->setRootPath(QString());
    completer_->setModel(files);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    attachCompleter();
    letGoLater_.setSingleShot(true);
    connect(&letGoLater_, &QTimer::timeout, this, [this] {
        if (closing_) {
            setCompleter(nullptr);
        }
    });

    setAccessibleName(QStringLiteral("File:"));
    setAcceptDrops(true);
    connect(this, &QLineEdit::textEdited, this, &FileNameEdit::userEdited);
}

void FileNameEdit::attachCompleter() {
    QObject::disconnect(completer_.get(), nullptr, this, nullptr);
    setCompleter(completer_.get());
    // Connected after the edit's own handlers, which set the text first.
    connect(completer_.get(), qOverload<const QString&>(&QCompleter::highlighted), this,
            &FileNameEdit::suggestionHighlighted);
    connect(completer_.get(), qOverload<const QString&>(&QCompleter::activated), this,
            &FileNameEdit::suggestionTaken);
}

FileNameEdit::~FileNameEdit() {
    setCompleter(nullptr);
}

void FileNameEdit::closeSuggestions() {
    if (highlighting_) {
        return;
    }
    closing_ = true;
    completer_->popup()->hide();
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

void FileNameEdit::suggestionHighlighted() {
    highlighting_ = true;
    suggestionTaken();
    highlighting_ = false;
}

void FileNameEdit::runRule() {
    // Every edit brings the suggestions back.
    closing_ = false;
    if (completer() == nullptr) {
        attachCompleter();
    }
    ruleText_ = text();
    emit textChangedByRule();
    if (!closing_) {
        return;
    }
    // The edit asks the completer for the new text once this edit's handlers
    // have run; without one it asks nothing, so the list stays closed. Inside
    // the completer's own signal it is let go of once that signal is done.
    if (sender() == completer_.get()) {
        letGoLater_.start(0);
    } else {
        setCompleter(nullptr);
    }
}

void FileNameEdit::setTextByRule(const QString& text) {
    const QString kept = beforeLineBreak(text);
    if (kept == this->text()) {
        return;
    }
    setText(kept);
    runRule();
}

bool FileNameEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == browseButton_ && focusFrame_ != nullptr) {
        if (event->type() == QEvent::FocusIn) {
            focusFrame_->setWidget(browseButton_);
        } else if (event->type() == QEvent::FocusOut) {
            focusFrame_->setWidget(nullptr);
        }
    }
    return QLineEdit::eventFilter(watched, event);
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
