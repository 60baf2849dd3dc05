#pragma once

#include <sys/stat.h>

#include <atomic>
#include <ostream>
#include <string>

namespace yrt {

// Whether the project file is still the one mounted. The mount shows the
// file as it was read, whatever happens to it; a file that was rewritten,
// replaced, cut short or removed since is told once, so that a user who
// edits it knows the mount does not follow.
class SnapshotWatch {
  public:
    // path: absolute, since the mount may change its folder. status: the
    // file's, from the descriptor it was read through.
    SnapshotWatch(std::string path, const struct stat& status, std::ostream& err);

    // Looks at the file again; tells the first change it finds.
    void check();

    [[nodiscard]] const struct stat& status() const { return status_; }

  private:
    const std::string path_;
    const struct stat status_;
    std::ostream& err_;
    std::atomic<bool> told_{false};
};

} // namespace yrt
