/*
 * Answers the kernel's calls on the mounted tree through libfuse's path-based callbacks. Each
 * callback gets the MountedProject from the FUSE context, turns its path or handle into a node
 * number, and asks the tree or the entries' content about that node. opendir and open store the
 * node in the file handle, which readdir and read then use without a path. The tree is only read
 * here, so the callbacks need no lock of their own for it.
 */
#include "fuse_operations.h"

#include "terminal_text.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace yrt {

namespace {

// The project cannot change under the mount, so the kernel may keep what
// it was told for as long as it likes.
constexpr double kForever = 365.0 * 24 * 3600;

// Works only inside a callback, where libfuse has set the context.
MountedProject& mounted() {
    return *static_cast<MountedProject*>(fuse_get_context()->private_data);
}

// A handle is the node number plus one, so that 0 means no handle and the root, node 0, has handle
// 1. The handle is tried first because the path may be null once nullpath_ok is set.
std::uint32_t nodeOf(const char* path, const fuse_file_info* file) {
    if (file != nullptr && file->fh != 0) {
        return static_cast<std::uint32_t>(file->fh - 1);
    }
    return path == nullptr ? MountTree::kNone : mounted().tree.find(path);
}

void fillStatus(const MountedProject& project, std::uint32_t node, struct stat& status) {
    status = {};
    const struct stat& file = project.watch.status();
    // The root is node 0, and an inode number of 0 is taken for no file at all, so numbers start
    // at 1. readdir must give the same ones.
    status.st_ino = node + 1;
    status.st_uid = project.owner;
    status.st_gid = project.group;
    status.st_atim = file.st_atim;
    status.st_mtim = file.st_mtim;
    status.st_ctim = file.st_ctim;
    status.st_blksize = 4096;
    if (project.tree.isFolder(node)) {
        status.st_mode = S_IFDIR | 0555;
        // The usual count for a Unix folder: its name in the parent, its own ".", and the ".." of
        // each subfolder.
        status.st_nlink = 2 + project.tree.subfolders(node);
        return;
    }
    status.st_mode = S_IFREG | 0444;
    // The first question about an entry scans its whole payload; later ones read the remembered
    // number.
    status.st_nlink = 1;
    // Content that does not decode shows as empty; reading it fails.
    const std::size_t size = project.content.size(project.tree.entry(node)).value_or(0);
    status.st_size = static_cast<off_t>(size);
    // Counted in units of 512 bytes whatever st_blksize says, rounded up: 513 bytes make 2 blocks.
    status.st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
}

void* init(fuse_conn_info* connection, fuse_config* config) {
    // Reads ahead as far as the kernel goes: a reader of a large entry gets
    // its pieces decoded by several threads at once.
    connection->max_readahead = UINT_MAX;
    // Keeps file pages in the kernel's cache from one open to the next.
    config->kernel_cache = 1;
    // Without this libfuse would put inode numbers of its own in place of those from fillStatus.
    config->use_ino = 1;
    // Lets libfuse pass a null path where an open handle tells the file; nodeOf is ready for that.
    config->nullpath_ok = 1;
    config->entry_timeout = kForever;
    config->attr_timeout = kForever;
    // Names that were not found are remembered as well, which holds because no node is added after
    // the mount.
    config->negative_timeout = kForever;
    // What init returns becomes the private data of later calls, so the pointer must be handed
    // back for mounted() to go on working.
    return fuse_get_context()->private_data;
}

int getattr(const char* path, struct stat* status, fuse_file_info* file) {
    const std::uint32_t node = nodeOf(path, file);
    if (node == MountTree::kNone) {
        return -ENOENT;
    }
    fillStatus(mounted(), node, *status);
    return 0;
}

int opendir(const char* path, fuse_file_info* file) {
    // The handle is not set yet, so the node can come from the path alone.
    const std::uint32_t node = nodeOf(path, nullptr);
    if (node == MountTree::kNone) {
        return -ENOENT;
    }
    if (!mounted().tree.isFolder(node)) {
        return -ENOTDIR;
    }
    file->fh = node + 1;
    // With cache_readdir the kernel stores the listing, and keep_cache lets it survive the next
    // opendir.
    file->keep_cache = 1;
    file->cache_readdir = 1;
    return 0;
}

// A folder lists as it is read: "." and "..", then the children from the
// offset the kernel asks for, as many as its buffer takes.
// Where the kernel asks for it, each child comes with its attributes, so that
// a walk over the tree (find, grep -r) needs no lookup of its own a file.
int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
            fuse_file_info* file, fuse_readdir_flags flags) {
    const MountedProject& project = mounted();
    const std::uint32_t node = nodeOf(path, file);
    if (node == MountTree::kNone) {
        return -ENOENT;
    }
    const auto children = project.tree.children(node);
    struct stat status {};
    std::string name;
    // The offset is the position to go on from: 0 is ".", 1 is "..", and child i stands at i + 2.
    // An offset of 5 thus goes on with children[3].
    for (auto at = static_cast<std::size_t>(std::max<off_t>(offset, 0)); at < children.size() + 2;
         ++at) {
        // Handed to fill as the place to resume after this item. An offset other than 0 also makes
        // libfuse fill one buffer at a time rather than gather the whole folder.
        const auto next = static_cast<off_t>(at + 1);
        if (at < 2) {
            // A listing drops an entry numbered 0, so these have theirs too.
            status = {};
            status.st_ino = (at == 0 ? node : project.tree.parent(node)) + 1;
            status.st_mode = S_IFDIR;
            if (fill(buffer, at == 0 ? "." : "..", &status, next, fuse_fill_dir_flags{}) != 0) {
                return 0;
            }
            continue;
        }
        const std::uint32_t child = children[at - 2];
        const bool plus = (flags & FUSE_READDIR_PLUS) != 0;
        if (plus) {
            // Takes the child's size too, so the first such listing scans the payloads of the
            // files it returns.
            fillStatus(project, child, status);
        } else {
            status = {};
            status.st_ino = child + 1;
            status.st_mode = project.tree.isFolder(child) ? S_IFDIR : S_IFREG;
        }
        // The tree's name is a view into a longer text with no null after it, so it is copied; the
        // one string is used again for each child.
        name.assign(project.tree.name(child));
        if (fill(buffer, name.c_str(), &status, next,
                 plus ? FUSE_FILL_DIR_PLUS : fuse_fill_dir_flags{}) != 0) {
            // The buffer is full and this child was not taken. That is no error: the next call
            // starts at its offset.
            return 0;
        }
    }
    return 0;
}

int open(const char* path, fuse_file_info* file) {
    MountedProject& project = mounted();
    const std::uint32_t node = nodeOf(path, nullptr);
    if (node == MountTree::kNone) {
        return -ENOENT;
    }
    // O_TRUNC is refused even with O_RDONLY, since it asks for a change. This test comes before
    // the one for folders, so opening a folder for writing tells EROFS.
    if ((file->flags & O_ACCMODE) != O_RDONLY || (file->flags & O_TRUNC) != 0) {
        return -EROFS;
    }
    if (project.tree.isFolder(node)) {
        return -EISDIR;
    }
    project.watch.check();
    file->fh = node + 1;
    file->keep_cache = 1;
    // Told as empty, yet every read must reach us to fail.
    file->direct_io = project.content.size(project.tree.entry(node)) ? 0 : 1;
    return 0;
}

int read(const char* path, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
    MountedProject& project = mounted();
    const std::uint32_t node = nodeOf(path, file);
    // The order matters: isFolder is asked only of a node that exists, and a negative offset is
    // turned away before the cast below would make it huge.
    if (node == MountTree::kNone || project.tree.isFolder(node) || offset < 0) {
        return node == MountTree::kNone ? -ENOENT : -EINVAL;
    }
    const std::optional<std::size_t> read = project.content.read(
        project.tree.entry(node), static_cast<std::size_t>(offset), {buffer, size});
    if (!read) {
        std::string line = "yrtmount: \"";
        appendEscapedForTerminal(line, project.tree.path(node));
        line += "\": the content is no valid Base64\n";
        project.err << line << std::flush;
        return -EIO;
    }
    // 0 at or past the end of the content, which the reader takes as end of file.
    return static_cast<int>(*read);
}

// A handle is only a number, so closing a file leaves nothing to free.
int release(const char* /*path*/, fuse_file_info* /*file*/) {
    return 0;
}

int statfs(const char* /*path*/, struct statvfs* status) {
    *status = {};
    status->f_bsize = 4096;
    status->f_frsize = 4096;
    status->f_files = mounted().tree.size();
    status->f_namemax = 255;
    status->f_flag = ST_RDONLY;
    return 0;
}

// Set for the changing operations because libfuse answers a missing one, such as mkdir, with
// ENOSYS, which would read as not supported instead of read-only.
int readOnly() {
    return -EROFS;
}

fuse_operations makeOperations() {
    // Callbacks not set below stay null, which leaves them to libfuse's defaults.
    fuse_operations operations{};
    operations.init = init;
    operations.getattr = getattr;
    operations.opendir = opendir;
    operations.readdir = readdir;
    operations.open = open;
    operations.read = read;
    operations.release = release;
    operations.statfs = statfs;
    operations.mknod = [](const char*, mode_t, dev_t) { return readOnly(); };
    operations.mkdir = [](const char*, mode_t) { return readOnly(); };
    operations.unlink = [](const char*) { return readOnly(); };
    operations.rmdir = [](const char*) { return readOnly(); };
    operations.symlink = [](const char*, const char*) { return readOnly(); };
    operations.rename = [](const char*, const char*, unsigned) { return readOnly(); };
    operations.link = [](const char*, const char*) { return readOnly(); };
    operations.chmod = [](const char*, mode_t, fuse_file_info*) { return readOnly(); };
    operations.chown = [](const char*, uid_t, gid_t, fuse_file_info*) { return readOnly(); };
    operations.truncate = [](const char*, off_t, fuse_file_info*) { return readOnly(); };
    operations.write = [](const char*, const char*, std::size_t, off_t, fuse_file_info*) {
        return readOnly();
    };
    operations.setxattr = [](const char*, const char*, const char*, std::size_t, int) {
        return readOnly();
    };
    operations.removexattr = [](const char*, const char*) { return readOnly(); };
    operations.create = [](const char*, mode_t, fuse_file_info*) { return readOnly(); };
    operations.utimens = [](const char*, const timespec*, fuse_file_info*) { return readOnly(); };
    operations.fallocate = [](const char*, int, off_t, off_t, fuse_file_info*) {
        return readOnly();
    };
    return operations;
}

} // namespace

const fuse_operations& mountOperations() {
    // Built at the first call and kept until the program ends, so the reference stays good for the
    // whole mount.
    static const fuse_operations operations = makeOperations();
    return operations;
}

} // namespace yrt
