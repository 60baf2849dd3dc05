#pragma once

#include <QStringList>

class QDropEvent;
class QMimeData;

namespace yrt {

// The local file paths a drag carries, in order; empty when it carries
// anything else.
QStringList droppedFilePaths(const QMimeData* data);

// Takes a drag (entering, moving or dropped) that carries local files and
// refuses any other; returns the paths, empty when refused. Both the window
// and the file-name edit accept files by this one rule.
QStringList acceptFileDrag(QDropEvent* event);

} // namespace yrt
