#pragma once

#include "project_index.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace yrt {

// The folders and files a mounted project shows: the tree `yrtcat -x`
// writes into an empty folder, LIST/NAME with "\" and "/" as folders. Names
// extraction refuses, and paths it would skip (a repeated path, a clash
// between a file and a folder), are left out and told as extraction tells
// them. An entry whose content does not decode is shown all the same, so
// its path is taken in the mount where extraction would leave it free.
//
// Nodes are numbered from 0, the root; a folder's children keep the order
// in which the entries first made them. Immutable once built, so any
// number of threads read it at once.
class MountTree {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Lays out every entry; the lines for those left out go to err, in the
    // entries' order, each beginning with program. Throws std::length_error
    // when the nodes outgrow a 32-bit number.
    MountTree(const ProjectIndex& entries, std::string_view program, std::ostream& err);

    [[nodiscard]] std::size_t size() const { return nodes_.size(); }
    // The node at a path such as "/Files/a/b" ("/" is the root), or kNone.
    [[nodiscard]] std::uint32_t find(std::string_view path) const;
    [[nodiscard]] bool isFolder(std::uint32_t node) const { return nodes_[node].entry == kNone; }
    // The entry a file shows.
    [[nodiscard]] std::size_t entry(std::uint32_t node) const { return nodes_[node].entry; }
    // The node's own name; empty for the root.
    [[nodiscard]] std::string_view name(std::uint32_t node) const;
    // The node's path from the root, without a leading "/".
    [[nodiscard]] std::string_view path(std::uint32_t node) const;
    [[nodiscard]] std::span<const std::uint32_t> children(std::uint32_t folder) const;
    // The folder a node is in; the root is its own.
    [[nodiscard]] std::uint32_t parent(std::uint32_t node) const {
        return node == 0 ? 0 : nodes_[node].parent;
    }
    // Folders directly inside a folder.
    [[nodiscard]] std::uint32_t subfolders(std::uint32_t folder) const {
        return nodes_[folder].subfolders;
    }

  private:
    struct Node {
        std::size_t pathBegin = 0; // in paths_
        std::uint32_t pathLength = 0;
        std::uint32_t nameLength = 0;
        std::uint32_t nameHash = 0;
        std::uint32_t parent = kNone;
        std::uint32_t entry = kNone;     // kNone for a folder
        std::uint32_t claimedBy = kNone; // the first entry that named the path
        std::uint32_t childrenBegin = 0;
        std::uint32_t childrenCount = 0;
        std::uint32_t subfolders = 0;
        std::uint32_t table = kNone; // a folder's lookup table in tables_
    };

    // A folder's children by name: open addressing over node numbers, so
    // that the entries of one folder, which come together, are looked up
    // in a table that stays in the cache.
    struct Slot {
        std::uint32_t node = kNone; // kNone where empty
        std::uint32_t hash = 0;     // the name's, to pass over others unread
    };
    struct ChildTable {
        std::vector<Slot> slots;
        std::uint32_t count = 0;
    };

    // What an entry's layout needs that no other entry bears on.
    struct Prepared {
        std::size_t pathBegin = 0; // in paths_
        std::uint32_t pathLength = 0;
        std::uint32_t slash = 0; // where the name begins, less one
        std::uint32_t folderHash = 0;
        std::uint32_t nameHash = 0;
        bool refused = false;
    };
    // Entries from which preparing them is shared between threads, and the
    // most threads it takes.
    static constexpr std::size_t kEntriesPerThread = 32'768;
    static constexpr std::size_t kMostThreads = 8;
    // How many entries ahead the memory of a lookup is asked for.
    static constexpr std::size_t kLookAhead = 8;

    std::vector<Prepared> prepare(const ProjectIndex& entries);
    void prepareEntries(const ProjectIndex& entries, std::vector<Prepared>& prepared,
                        std::size_t begin, std::size_t end);
    void prefetch(const Prepared& entry) const;
    static std::uint32_t hashOf(std::string_view name);
    [[nodiscard]] std::uint32_t child(std::uint32_t folder, std::string_view name,
                                      std::uint32_t hash) const;
    void addChild(std::uint32_t folder, std::uint32_t node);
    std::uint32_t addNode(std::string_view path, std::uint32_t parent, std::uint32_t entry);
    // The node at a path that begins at the root, without a leading "/".
    [[nodiscard]] std::uint32_t walk(std::string_view path) const;
    // Why the entry's path is left out, or nothing once it is laid out.
    std::optional<std::string> layOut(const ProjectIndex& entries, std::uint32_t entry,
                                      const Prepared& prepared);
    std::uint32_t folderFor(std::string_view folderPath, std::optional<std::string>& clash);
    void linkChildren();

    std::string paths_; // every entry's path, one after the other; never moves once written
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> children_;
    std::vector<ChildTable> tables_;
    // Paths that an entry named but that hold no node, since a file stood on
    // their way: a later entry of the same path is a repeat all the same.
    std::unordered_map<std::string, std::uint32_t> claimedElsewhere_;
    // Folders entries went to lately, by their path's hash: most entries
    // go where another went before, and find it with one look.
    std::array<std::uint32_t, 8192> recentFolders_{};
};

} // namespace yrt
