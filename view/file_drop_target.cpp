#include "file_drop_target.h"

#include "file_name_edit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QWidget>

namespace yrt {

FileDropTarget::FileDropTarget(QWidget* window) : QObject(window), window_(window) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (droppedFilePaths(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            drag->acceptProposedAction();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = droppedFilePaths(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        paths_ = paths;
        emit dropped(drop->position().toPoint(), paths_);
        return true;
    }
    default:
        return false;
    }
}

} // namespace yrt
