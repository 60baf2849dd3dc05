/*
 * Opens the folder once and checks that one descriptor for being a folder, for being a mount point
 * and for being empty, in this order. The first check that fails gives the reason as text.
 */
#include "mount_point.h"

#include "unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace yrt {

namespace {

// statx tells a mount's root outright; a folder on another device than its
// parent is one as well, where statx cannot say.
bool isMountPoint(int folder) {
    struct statx status {};
    // The mask tells whether the kernel reports this attribute at all; only then does a cleared
    // bit mean no mount.
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    struct stat own {};
    struct stat parent {};
    // Equal inode numbers on one device mean that ".." leads back to the folder itself, as at the
    // root "/".
    return ::fstat(folder, &own) == 0 && ::fstatat(folder, "..", &parent, 0) == 0 &&
           (own.st_dev != parent.st_dev || own.st_ino == parent.st_ino);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

std::string refuseMountPoint(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return errno == ENOTDIR ? "not a folder" : std::strerror(errno);
    }
    if (isMountPoint(fd.get())) {
        return "already a mount point";
    }
    // closedir closes the descriptor given to fdopendir, and fd closes its own, so the two need
    // separate ones.
    const int own = ::dup(fd.get());
    const std::unique_ptr<DIR, DirCloser> dir(own < 0 ? nullptr : ::fdopendir(own));
    if (dir == nullptr) {
        if (own >= 0) {
            ::close(own);
        }
        return std::strerror(errno);
    }
    while (const dirent* item = ::readdir(dir.get())) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
            return "not an empty folder";
        }
    }
    return {};
}

} // namespace yrt
