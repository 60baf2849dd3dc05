/*
 * Filters the window's drag events, answering each by the shared acceptance rule, and announces
 * the paths of an accepted drop.
 */
#include "file_drop_target.h"

#include "file_drag.h"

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
    case QEvent::DragMove:
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        acceptFileDrag(static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = acceptFileDrag(drop);
        if (!paths.isEmpty()) {
            // Stored before the signal, so a slot that calls paths() sees this drop.
            paths_ = paths;
            emit dropped(drop->position().toPoint(), paths_);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace yrt
