#include "extraction_tree.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace yrt {

namespace {

// Folders kept open: enough for a large project's tree, yet at most half
// of what the process may hold open.
constexpr std::size_t kMostOpenFoldersKept = 8192;

// Besides its kept folders, a tree holds at most its target folder, the
// folder it walked to without keeping it, and the one it opens next.
constexpr std::size_t kDescriptorsPerWrite = 3;

std::size_t openFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMostOpenFoldersKept * 2;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t openFoldersToKeep() {
    return std::clamp<std::size_t>(openFileLimit() / 2, 1, kMostOpenFoldersKept);
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0777;

// 0, or the errno of the write that failed.
int writeAll(int fd, std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

// Writes bytes to a file of its own and closes it: 0, or why it failed.
int fill(UniqueFd file, std::span<const char> bytes) {
    const int error = writeAll(file.get(), bytes);
    const int closeError = file.close();
    return error != 0 ? error : closeError;
}

} // namespace

ExtractionTree::ExtractionTree(const std::string& folder, int& error, std::size_t trees)
    : root_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      foldersKept_(std::max<std::size_t>(openFoldersToKeep() / std::max<std::size_t>(trees, 1), 1)),
      temporaries_(std::make_shared<std::atomic<unsigned>>(0)) {
    error = root_.valid() ? 0 : errno;
}

ExtractionTree::ExtractionTree(UniqueFd root, std::size_t foldersKept,
                               std::shared_ptr<std::atomic<unsigned>> temporaries)
    : root_(std::move(root)), foldersKept_(foldersKept), temporaries_(std::move(temporaries)) {}

std::size_t ExtractionTree::mostTrees() {
    // Half the limit for the folders kept, a quarter for what the writes
    // hold besides, a quarter for the rest of the process.
    return std::max<std::size_t>(openFileLimit() / 4 / kDescriptorsPerWrite, 1);
}

ExtractionTree ExtractionTree::sibling() const {
    return {UniqueFd(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0)), foldersKept_, temporaries_};
}

const UniqueFd* ExtractionTree::folder(std::string_view path, Result& result) {
    if (path.empty()) {
        return &root_;
    }
    if (const auto found = folders_.find(path); found != folders_.end()) {
        return &found->second;
    }
    if (walked_.valid() && path == walkedPath_) {
        return &walked_;
    }
    if (folders_.size() >= foldersKept_) {
        folders_.clear();
    }
    // From the nearest folder on the way that is open already.
    const UniqueFd* at = &root_;
    std::size_t begin = 0;
    for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        if (const auto found = folders_.find(path.substr(0, slash)); found != folders_.end()) {
            at = &found->second;
            begin = slash + 1;
            break;
        }
    }
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        component_.assign(path.substr(begin, end - begin));
        int fd = ::openat(at->get(), component_.c_str(), kFolderFlags);
        if (fd < 0 && errno == ENOENT) {
            if (::mkdirat(at->get(), component_.c_str(), kFolderMode) != 0 && errno != EEXIST) {
                result = {Outcome::Failed, end, errno};
                return nullptr;
            }
            fd = ::openat(at->get(), component_.c_str(), kFolderFlags);
        }
        if (fd < 0) {
            const int error = errno;
            struct stat status {};
            if ((error == ENOTDIR || error == ELOOP) &&
                ::fstatat(at->get(), component_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                result = {S_ISLNK(status.st_mode) ? Outcome::SymbolicLink : Outcome::NotAFolder,
                          end, 0};
            } else {
                result = {Outcome::Failed, end, error};
            }
            return nullptr;
        }
        if (folders_.size() < foldersKept_) {
            at = &folders_.try_emplace(std::string(path.substr(0, end)), fd).first->second;
        } else {
            // A path deeper than the folders a tree keeps is walked holding
            // only the folder at hand, however many components it has.
            walked_.reset(fd);
            walkedPath_.assign(path.substr(0, end));
            at = &walked_;
        }
        begin = end + 1;
    }
    return at;
}

ExtractionTree::Result ExtractionTree::write(std::string_view path, std::span<const char> bytes,
                                             bool replace) {
    Result result;
    const std::size_t slash = path.rfind('/');
    const std::size_t leaf = slash == std::string_view::npos ? 0 : slash + 1;
    const UniqueFd* parent = folder(path.substr(0, leaf == 0 ? 0 : slash), result);
    if (parent == nullptr) {
        return result;
    }
    component_.assign(path.substr(leaf));
    UniqueFd file(::openat(parent->get(), component_.c_str(), kNewFileFlags, kFileMode));
    if (!file.valid()) {
        const int error = errno;
        if (error != EEXIST) {
            return {Outcome::Failed, path.size(), error};
        }
        struct stat status {};
        if (::fstatat(parent->get(), component_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode)) {
            return {Outcome::IsAFolder, path.size(), 0};
        }
        if (!replace) {
            return {Outcome::Exists, path.size(), 0};
        }
        return replaceFile(parent->get(), path, bytes);
    }
    if (const int error = fill(std::move(file), bytes); error != 0) {
        ::unlinkat(parent->get(), component_.c_str(), 0); // no half-written file stays
        return {Outcome::Failed, path.size(), error};
    }
    return {Outcome::Written, path.size(), 0};
}

// A new file beside the old one, renamed over it: the old name is replaced
// whatever it is (a link included, which is never followed), and a reader
// sees the old file or the new one, never a mix. Expects the final
// component in component_.
ExtractionTree::Result ExtractionTree::replaceFile(int folder, std::string_view path,
                                                   std::span<const char> bytes) {
    std::string temporary;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = ".yrtcat-" + std::to_string(::getpid()) + "-" +
                    std::to_string(temporaries_->fetch_add(1, std::memory_order_relaxed));
        file.reset(::openat(folder, temporary.c_str(), kNewFileFlags, kFileMode));
        if (!file.valid() && errno != EEXIST) {
            break;
        }
    }
    if (!file.valid()) {
        return {Outcome::Failed, path.size(), errno};
    }
    int error = fill(std::move(file), bytes);
    if (error == 0 && ::renameat(folder, temporary.c_str(), folder, component_.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return {Outcome::Failed, path.size(), error};
    }
    return {Outcome::Written, path.size(), 0};
}

} // namespace yrt
