#pragma once

#include "unique_fd.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace yrt {

// Hashes std::string keys and looks them up by std::string_view alike.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// Writes files under one target folder, never outside it. Every path is
// walked from the target folder's descriptor one component at a time, each
// folder opened with O_DIRECTORY | O_NOFOLLOW relative to the one before and
// made when missing, and the file made with O_EXCL | O_NOFOLLOW: a symbolic
// link found anywhere on the way, planted beforehand or made by anyone
// meanwhile, stops the write instead of leading it elsewhere.
//
// One tree is used by one thread at a time. Threads that write into the same
// target each take a sibling(): trees over the one open target folder, each
// with folders of its own kept open. A folder that another tree makes at the
// same moment is taken as found.
class ExtractionTree {
  public:
    enum class Outcome {
        Written,
        NotAFolder,   // a component on the way is a file or something else
        SymbolicLink, // a component on the way is a symbolic link
        IsAFolder,    // the file's own name is taken by a folder
        Exists,       // the file exists and replacing was not asked for
        Failed,       // a system call failed: error says why
    };

    struct Result {
        Outcome outcome = Outcome::Written;
        // The leading part of the path the outcome is about: the component
        // that clashed, or the path that failed.
        std::size_t end = 0;
        int error = 0;
    };

    // Opens (following links: the user names it) the target folder; error
    // receives errno when that fails, and then valid() is false. trees is
    // how many trees (this one and its siblings) share the descriptors the
    // process may keep open.
    ExtractionTree(const std::string& folder, int& error, std::size_t trees = 1);

    [[nodiscard]] bool valid() const { return root_.valid(); }

    // How many trees may write at once: as many as the descriptors the
    // process may hold open leave room for, each with its share of kept
    // folders and the few a write holds besides.
    static std::size_t mostTrees();

    // Another tree over the same target folder, not opened again: a folder
    // put in its place meanwhile is never written to. Temporary names come
    // from one counter, so siblings never try the same. Not valid() when the
    // descriptor could not be duplicated.
    [[nodiscard]] ExtractionTree sibling() const;

    // Writes bytes to path ("a/b/c", components checked by the caller) with
    // one write, mode 0644 less the umask. With replace, a file, or a link,
    // at the final name is replaced by way of a new file in the same folder
    // renamed over it; the link is never followed.
    Result write(std::string_view path, std::span<const char> bytes, bool replace);

  private:
    // The open folder at path (no trailing "/"; empty for the target), made
    // when missing; nullptr with result set when the walk stops.
    const UniqueFd* folder(std::string_view path, Result& result);
    Result replaceFile(int folder, std::string_view path, std::span<const char> bytes);

    ExtractionTree(UniqueFd root, std::size_t foldersKept,
                   std::shared_ptr<std::atomic<unsigned>> temporaries);

    UniqueFd root_;
    std::size_t foldersKept_;
    // Folders opened before, so that entries sharing a folder do not walk
    // to it again. Bounded: descriptors are a limited resource, and when the
    // bound is reached they all go at once.
    std::unordered_map<std::string, UniqueFd, StringHash, std::equal_to<>> folders_;
    UniqueFd walked_; // the last folder walked to beyond the bound, not kept
    std::string walkedPath_;
    std::string component_; // the NUL-terminated component at hand
    std::shared_ptr<std::atomic<unsigned>> temporaries_;
};

} // namespace yrt
