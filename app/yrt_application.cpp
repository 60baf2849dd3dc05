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

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : kIconSizes) {
        icon.addFile(QStringLiteral(":/yrtbrowser/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

YrtApplication::YrtApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(applicationTitleFromPath(programFilePath())) {
    registerResources();
    setApplicationVersion(
        QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size())));
    // The style is the user's: the platform's choice or QT_STYLE_OVERRIDE's,
    // with the desktop's palette. The tree adds its connecting lines where
    // that style draws none (structure_tree.cpp).
    setWindowIcon(applicationIcon());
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
