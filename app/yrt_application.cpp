#include "yrt_application.h"

#include "application_title.h"
#include "error_box.h"
#include "yrt_version.h"

#include <QIcon>

// Resources compiled into a static library must be registered by hand.
static void registerResources() {
    Q_INIT_RESOURCE(yrtbrowser);
}

namespace yrt {

YrtApplication::YrtApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(applicationTitleFromPath(programFilePath())) {
    registerResources();
    setApplicationVersion(
        QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size())));
    // One look everywhere, whatever the desktop or QT_STYLE_OVERRIDE asks:
    // the tree's connecting lines are drawn for it.
    setStyle(QStringLiteral("Fusion"));
    setWindowIcon(QIcon(QStringLiteral(":/yrtbrowser/yrtbrowser.png")));
}

bool YrtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showErrorBox(std::current_exception());
        return false;
    }
}

QString YrtApplication::title() {
    if (const auto* app = qobject_cast<const YrtApplication*>(QCoreApplication::instance())) {
        return app->title_;
    }
    return applicationTitleFromPath(programFilePath());
}

} // namespace yrt
