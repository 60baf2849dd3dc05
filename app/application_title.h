#pragma once

#include <QString>

namespace yrt {

// The application title, taken from the program file's path: the file name
// without its folder, cut at its first ".", the first character in upper
// case and the rest in lower case: "/usr/bin/yrtbrowser" gives "Yrtbrowser",
// "my.viewer" gives "My".
QString applicationTitleFromPath(const QString& programPath);

// The real path of the executable this process runs ("" when unknown).
QString programFilePath();

} // namespace yrt
