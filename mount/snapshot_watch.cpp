/*
 * Compares the file at a path with the status taken at mounting and writes one line to err the
 * first time they differ or stat fails; told_ then makes later checks return at once.
 */
#include "snapshot_watch.h"

#include "terminal_text.h"

namespace yrt {

namespace {

// The change time catches a rewrite that kept the size and set the modification time back.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

SnapshotWatch::SnapshotWatch(std::string path, const struct stat& status, std::ostream& err)
    : path_(std::move(path)), status_(status), err_(err) {}

void SnapshotWatch::check() {
    if (told_.load(std::memory_order_relaxed)) {
        return;
    }
    struct stat now {};
    if (::stat(path_.c_str(), &now) == 0 && sameFile(now, status_)) {
        return;
    }
    // When several threads get here together, exchange lets one of them write.
    if (!told_.exchange(true)) {
        std::string line = "yrtmount: ";
        appendEscapedForTerminal(line, path_);
        line += " changed since it was mounted; the mount shows it as it was\n";
        err_ << line << std::flush;
    }
}

} // namespace yrt
