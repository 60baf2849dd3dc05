// A file manager's drag, as small as it can be: a frameless magenta window
// whose first left press drags the files named on the command line, as
// text/uri-list, then ends the program: 0 when the drop was taken, 1 when it
// was refused. The Wayland test finds it on the screen by its colour.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>
#include <QWidget>

namespace {

class DragSource final : public QWidget {
  public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowFlag(Qt::FramelessWindowHint);
        setWindowTitle(QStringLiteral("drag source"));
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(255, 0, 255));
        setPalette(colours);
        setAutoFillBackground(true);
        resize(120, 80);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        QDrag drag(this);
        auto* data = new QMimeData; // the drag owns it
        data->setUrls(urls_);
        drag.setMimeData(data);
        const Qt::DropAction done = drag.exec(Qt::CopyAction);
        QCoreApplication::exit(done == Qt::CopyAction ? 0 : 1);
    }

  private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) {
        urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    }
    DragSource source(urls);
    source.show();
    return QApplication::exec();
}
