#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>

class QWidget;

namespace yrt {

// Makes a window a target for files dragged from the file manager: lists of
// local files are accepted wherever no child takes or refuses the drag
// itself; any other data is refused. A drop reports every path, files and
// folders alike, in the order the drag carries them. The keyboard focus
// stays where it is.
class FileDropTarget : public QObject {
    Q_OBJECT
  public:
    explicit FileDropTarget(QWidget* window);

    // The paths of the last drop.
    [[nodiscard]] const QStringList& paths() const { return paths_; }

  signals:
    void dropped(QPoint position, const QStringList& paths);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    QStringList paths_;
};

} // namespace yrt
