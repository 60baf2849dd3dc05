#pragma once

#include <fuse.h>

#include "entry_content.h"
#include "mount_tree.h"
#include "snapshot_watch.h"

#include <sys/types.h>

#include <ostream>

namespace yrt {

// What the file system's callbacks answer from: the tree, the entries'
// content, the project file's status for every node's times, and who
// mounted it, the owner of every node.
struct MountedProject {
    const MountTree& tree;
    EntryContent& content;
    SnapshotWatch& watch;
    uid_t owner;
    gid_t group;
    std::ostream& err;
};

// The callbacks: a read-only tree whose files hold the entries' decoded
// bytes. Every operation that would change it fails with EROFS. fuse_main's
// private data must be a MountedProject.
const fuse_operations& mountOperations();

} // namespace yrt
