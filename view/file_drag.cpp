/*
 * Reads local paths from drag data and accepts or ignores the event by whether there are any.
 */
#include "file_drag.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace yrt {

QStringList droppedFilePaths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            // One URL that isn't local refuses the whole drag, dropping the paths already
            // gathered.
            return {};
        }
        paths.push_back(url.toLocalFile());
    }
    return paths;
}

QStringList acceptFileDrag(QDropEvent* event) {
    QStringList paths = droppedFilePaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
    return paths;
}

} // namespace yrt
