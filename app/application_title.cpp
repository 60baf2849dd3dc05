#include "application_title.h"

#include <filesystem>
#include <system_error>

namespace yrt {

QString applicationTitleFromPath(const QString& programPath) {
    QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    // The first character is a whole code point, surrogate pair included. It
    // is upper-cased so that the Linux program file "yrtbrowser" gives the
    // same title, "Yrtbrowser", as the Windows program's "YRTBrowser.exe".
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength).toUpper() + name.mid(firstLength).toLower();
}

QString programFilePath() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return QString::fromStdString(exe.string());
}

} // namespace yrt
