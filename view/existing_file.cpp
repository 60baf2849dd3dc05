/*
 * Answers what a typed path names by asking stat first. For a file, an error that doesn't settle
 * the matter falls back to reading the parent folder's entries. The folder check has no such
 * fallback, and browseProposal builds on it.
 */
#include "existing_file.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace yrt {

namespace {

bool folderListsAsNonFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a" splits into "/" and "a", "b" into "." and "b"; a path ending in a slash leaves no name
    // to look for.
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) {
        return false;
    }
    while (const dirent* entry = readdir(dir.get())) {
        if (name == entry->d_name) {
            return entry->d_type != DT_DIR;
        }
    }
    return false;
}

} // namespace

bool namesExistingFile(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    const std::string path = QFile::encodeName(text).toStdString();
    // c_str() would end at an embedded NUL, so stat would test a shorter path than the text gives.
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISREG(info.st_mode);
    }
    // These errors rule the name out; others, such as EACCES, leave it open whether the entry
    // exists.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP) {
        return false;
    }
    return folderListsAsNonFolder(path);
}

bool namesExistingFolder(const QString& text) {
    struct stat info {};
    return !text.isEmpty() && ::stat(QFile::encodeName(text).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

QString browseProposal(const QString& text) {
    if (namesExistingFolder(text) && !text.endsWith(QLatin1Char('/'))) {
        return text + QLatin1Char('/');
    }
    return text;
}

} // namespace yrt
