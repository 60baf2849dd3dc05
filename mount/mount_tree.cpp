/*
 * Builds the tree of folders and files from the entries' paths, then answers lookups by node
 * number. The constructor first has threads write, check and hash the paths, then places the
 * entries one by one in index order, since whether an entry clashes depends on those before it.
 * Nodes refer to their paths by offset into one shared text, and each folder has a hash table of
 * its children for finding names. When all nodes stand, linkChildren lays the children out for
 * listing; the const methods rely on that being done.
 */
#include "mount_tree.h"

#include "entry_path.h"
#include "file_lists.h"
#include "skip_line.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace yrt {

namespace {

std::uint32_t checkedNumber(std::size_t value) {
    // kNone itself is refused too, because it stands for no node and no entry.
    if (value >= MountTree::kNone) {
        throw std::length_error("too many files and folders to mount");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

MountTree::MountTree(const ProjectIndex& entries, std::string_view program, std::ostream& err) {
    const std::vector<Prepared> prepared = prepare(entries);
    nodes_.reserve(entries.size() + 3);
    // Node 0 is the root, an unnamed folder whose table is the first in tables_. walk and
    // folderFor both start from it.
    nodes_.push_back({});
    nodes_[0].table = 0;
    recentFolders_.fill(kNone);
    tables_.emplace_back();
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        if (entry + kLookAhead < entries.size()) {
            prefetch(prepared[entry + kLookAhead]);
        }
        // A refused entry is told and left out, and the rest are still mounted. The first entry to
        // claim a path wins it, so this order decides which one is shown.
        if (const std::optional<std::string> why =
                layOut(entries, checkedNumber(entry), prepared[entry])) {
            std::string path;
            appendEntryPath(path, entries.list(entry), entries.name(entry));
            err << skipLine(program, path, *why);
        }
    }
    linkChildren();
}

// Every entry's path written where it goes in paths_, checked and hashed,
// by several threads for a large project: all that does not depend on the
// entries before.
std::vector<MountTree::Prepared> MountTree::prepare(const ProjectIndex& entries) {
    std::vector<Prepared> prepared(entries.size());
    std::size_t bytes = 0;
    // Gives each entry its own stretch of paths_: a caption of 7 characters, the slash and a name
    // of 3 take 11 bytes, so the next begins 11 further on. The length counted here must match
    // what appendEntryPath writes. As the stretches do not overlap, the threads write without a
    // lock.
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        prepared[entry].pathBegin = bytes;
        bytes += listCaption(entries.list(entry)).size() + 1 + entries.name(entry).size();
    }
    // Written once, never moved: the views into it stay valid.
    paths_.resize(bytes);
    std::mutex thrownMutex;
    std::exception_ptr thrown;
    const auto work = [&](std::size_t begin, std::size_t end) noexcept {
        try {
            prepareEntries(entries, prepared, begin, end);
        } catch (...) {
            // An exception that left a thread's function would end the program, so it is stored
            // and thrown again after the threads are done. If several fail, the last one stored is
            // told.
            const std::lock_guard lock(thrownMutex);
            thrown = std::current_exception();
        }
    };
    // Below kEntriesPerThread the division would give 0 threads, and share divides by this number.
    // hardware_concurrency may return 0 when it cannot tell, hence the max with 1.
    const std::size_t threads =
        entries.size() < kEntriesPerThread
            ? 1
            : std::min<std::size_t>({kMostThreads,
                                     std::max(1U, std::thread::hardware_concurrency()),
                                     entries.size() / kEntriesPerThread});
    std::vector<std::jthread> running;
    // The last part also takes the remainder: 10 entries for 3 threads have a share of 3 and go as
    // 0 to 3, 3 to 6 and 6 to 10, ends not included. The calling thread does the first part
    // itself.
    const std::size_t share = entries.size() / threads;
    for (std::size_t part = 1; part < threads; ++part) {
        try {
            running.emplace_back(work, part * share,
                                 part + 1 == threads ? entries.size() : (part + 1) * share);
        } catch (const std::system_error&) {
            // No further thread could be started, so the part is done here; it costs time, not
            // entries.
            work(part * share, part + 1 == threads ? entries.size() : (part + 1) * share);
        }
    }
    work(0, threads == 1 ? entries.size() : share);
    // Destroying a jthread joins it. This must come before thrown is read and prepared is
    // returned, as the threads write to both.
    running.clear();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    return prepared;
}

void MountTree::prepareEntries(const ProjectIndex& entries, std::vector<Prepared>& prepared,
                               std::size_t begin, std::size_t end) {
    std::string path;
    for (std::size_t entry = begin; entry < end; ++entry) {
        Prepared& one = prepared[entry];
        const std::string_view name = entries.name(entry);
        // Only a flag is kept, and the other fields stay unset; layOut asks for the reason again
        // when it tells it.
        if (!refuseEntryName(name).empty()) {
            one.refused = true;
            continue;
        }
        path.clear();
        appendEntryPath(path, entries.list(entry), name);
        std::memcpy(paths_.data() + one.pathBegin, path.data(), path.size());
        one.pathLength = checkedNumber(path.size());
        // The last slash parts folder from name: in "Files/a/b.txt" it is at 7, the folder is
        // "Files/a" and the own name "b.txt". The caption in front ensures that there is one.
        const std::size_t slash = path.rfind('/');
        one.slash = checkedNumber(slash);
        one.folderHash = hashOf(std::string_view(path).substr(0, slash));
        one.nameHash = hashOf(std::string_view(path).substr(slash + 1));
    }
}

// Asks for the memory the entry's lookup will read, some entries ahead:
// the slot of its name in its folder's table, most often not in the cache.
void MountTree::prefetch(const Prepared& entry) const {
    if (entry.refused) {
        return;
    }
    // Only a guess: the place may hold another folder with the same remainder, or the table may
    // grow before the entry's turn. A wrong guess fetches memory in vain and changes no result.
    const std::uint32_t folder = recentFolders_[entry.folderHash % recentFolders_.size()];
    if (folder == kNone) {
        return;
    }
    const ChildTable& table = tables_[nodes_[folder].table];
    if (!table.slots.empty()) {
        __builtin_prefetch(&table.slots[entry.nameHash & (table.slots.size() - 1)]);
    }
}

// Eight bytes at a time, each word multiplied in, then every bit mixed into
// every other (a multiplication only carries upwards, and names differ most
// at their ends, in the high bytes of the last word).
std::uint32_t MountTree::hashOf(std::string_view name) {
    // The length goes in first because the last, partial word is filled up with zeros: without it
    // a name and the same name with a zero byte added could hash alike.
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ name.size();
    std::size_t at = 0;
    // A name of 11 characters takes one round here and leaves 3 bytes for the word below. memcpy
    // reads them whatever their alignment.
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + at, 8);
        hash = (hash ^ word) * 0x100000001b3ULL;
        hash ^= hash >> 32;
    }
    std::uint64_t word = 0;
    if (at < name.size()) {
        std::memcpy(&word, name.data() + at, name.size() - at);
    }
    hash ^= word;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash);
}

std::uint32_t MountTree::child(std::uint32_t folder, std::string_view name,
                               std::uint32_t hash) const {
    const ChildTable& table = tables_[nodes_[folder].table];
    if (table.slots.empty()) {
        return kNone;
    }
    const std::size_t mask = table.slots.size() - 1;
    // Looks from the hash's own slot onwards, wrapping at the end; an empty slot means that the
    // name is not there. The loop ends because addChild leaves at least half of the slots empty.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot& at = table.slots[slot];
        if (at.node == kNone) {
            return kNone;
        }
        // The hash is compared first, so that the name's text is read only for a likely match.
        if (at.hash == hash && this->name(at.node) == name) {
            return at.node;
        }
    }
}

void MountTree::addChild(std::uint32_t folder, std::uint32_t node) {
    ChildTable& table = tables_[nodes_[folder].table];
    // Grows so that at most half of the slots are used: 8 slots take 4 children, and the fifth, as
    // 10 is more than 8, doubles them to 16. Sizes stay powers of two, which the mask needs.
    if ((std::size_t{table.count} + 1) * 2 > table.slots.size()) {
        std::vector<Slot> slots(table.slots.empty() ? 8 : table.slots.size() * 2);
        const std::size_t mask = slots.size() - 1;
        for (const Slot& kept : table.slots) {
            if (kept.node != kNone) {
                // A slot's place depends on the table's size, so each child is placed anew, by its
                // stored hash and without reading its name.
                std::size_t slot = kept.hash & mask;
                while (slots[slot].node != kNone) {
                    slot = (slot + 1) & mask;
                }
                slots[slot] = kept;
            }
        }
        table.slots = std::move(slots);
    }
    const std::size_t mask = table.slots.size() - 1;
    const std::uint32_t hash = nodes_[node].nameHash;
    std::size_t slot = hash & mask;
    // No search for an equal name: callers have looked with child first, and a name added twice
    // would stay twice.
    while (table.slots[slot].node != kNone) {
        slot = (slot + 1) & mask;
    }
    table.slots[slot] = {node, hash};
    ++table.count;
}

std::uint32_t MountTree::walk(std::string_view path) const {
    std::uint32_t node = 0;
    if (path.empty()) {
        return node;
    }
    // Every component named, none empty: "a/" and "a//b" name nothing.
    std::size_t begin = 0;
    while (true) {
        // Reached with part of the path still to go, so a file here means that the path leads
        // nowhere.
        if (!isFolder(node)) {
            return kNone;
        }
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view name = path.substr(begin, end - begin);
        node = name.empty() ? kNone : child(node, name, hashOf(name));
        if (node == kNone || end == path.size()) {
            return node;
        }
        begin = end + 1;
    }
}

std::optional<std::string> MountTree::layOut(const ProjectIndex& entries, std::uint32_t entry,
                                             const Prepared& prepared) {
    const std::string_view name = entries.name(entry);
    if (prepared.refused) {
        return std::string(refuseEntryName(name));
    }
    const std::string_view path(paths_.data() + prepared.pathBegin, prepared.pathLength);
    const std::string_view folderPath = path.substr(0, prepared.slash);
    const std::string_view ownName = path.substr(prepared.slash + 1);
    const std::uint32_t hash = prepared.nameHash;

    // A path named before is a repeat, whatever became of the entry that
    // named it first: the node it made, or the path it was refused at.
    if (!claimedElsewhere_.empty()) {
        if (const auto claimed = claimedElsewhere_.find(std::string(path));
            claimed != claimedElsewhere_.end()) {
            return repeatedPathReason(entries.name(claimed->second) == name, claimed->second);
        }
    }
    // The folders on the way: made unless a file stands there, the clash
    // extraction meets first. A path that holds a node has its folders
    // already.
    std::optional<std::string> clash;
    // One remembered folder for each remainder of the hash. Different folders can share a place,
    // so the whole path is compared before it is used. Entries that follow each other in one
    // folder thus skip the walk from the root.
    std::uint32_t& cached = recentFolders_[prepared.folderHash % recentFolders_.size()];
    const std::uint32_t parent =
        cached != kNone && this->path(cached) == folderPath ? cached : folderFor(folderPath, clash);
    if (clash) {
        claimedElsewhere_.emplace(path, entry);
        return clash;
    }
    // Set only after the clash test, since folderFor returns kNone on a clash.
    cached = parent;
    const std::uint32_t found = child(parent, ownName, hash);
    // A file is claimed by the entry that made it, a folder by an entry that wanted a file in its
    // place. Either way this entry comes second at the path.
    if (found != kNone && nodes_[found].claimedBy != kNone) {
        const std::uint32_t earlier = nodes_[found].claimedBy;
        return repeatedPathReason(entries.name(earlier) == name, earlier);
    }
    if (found != kNone) {
        // A folder in the file's place.
        nodes_[found].claimedBy = entry;
        return pathClashReason(PathClash::IsAFolder, path);
    }
    const std::uint32_t node = addNode(path, parent, entry);
    nodes_[node].claimedBy = entry;
    return std::nullopt;
}

// The folder at a path, made with the folders on its way where missing. A
// file on the way is the clash extraction meets: the nodes on a file's way
// are all folders, so the deepest node found tells it.
std::uint32_t MountTree::folderFor(std::string_view folderPath, std::optional<std::string>& clash) {
    std::uint32_t node = 0;
    std::size_t begin = 0;
    while (begin < folderPath.size()) {
        std::size_t end = folderPath.find('/', begin);
        if (end == std::string_view::npos) {
            end = folderPath.size();
        }
        const std::string_view name = folderPath.substr(begin, end - begin);
        std::uint32_t next = child(node, name, hashOf(name));
        if (next == kNone) {
            // For "Files/a" this makes "Files" and then "Files/a". Each is passed as the beginning
            // of folderPath, not as a copy, because addNode needs a view into paths_.
            next = addNode(folderPath.substr(0, end), node, kNone);
        } else if (!isFolder(next)) {
            clash = pathClashReason(PathClash::NotAFolder, folderPath.substr(0, end));
            return kNone;
        }
        node = next;
        begin = end + 1;
    }
    return node;
}

std::uint32_t MountTree::addNode(std::string_view path, std::uint32_t parent, std::uint32_t entry) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    Node node;
    // path must be a view into paths_, since its place is found by subtracting pointers. A folder
    // so shares the text of the entry that first needed it.
    node.pathBegin = static_cast<std::size_t>(path.data() - paths_.data());
    node.pathLength = checkedNumber(path.size());
    node.nameLength = checkedNumber(name.size());
    node.nameHash = hashOf(name);
    node.parent = parent;
    node.entry = entry;
    const std::uint32_t number = checkedNumber(nodes_.size());
    // No entry means a folder, which gets a table of its own and counts among its parent's
    // subfolders, the number behind st_nlink.
    if (entry == kNone) {
        node.table = checkedNumber(tables_.size());
        tables_.emplace_back();
        ++nodes_[parent].subfolders;
    }
    // The node must be in nodes_ before addChild, which reads its hash from there.
    nodes_.push_back(node);
    ++nodes_[parent].childrenCount;
    addChild(parent, number);
    return number;
}

// Each folder's children in one array, in the order they were made.
void MountTree::linkChildren() {
    // First the counts become starting places: counts of 2, 0 and 1 give 0, 2 and 2, with 3 in
    // all. Each count then goes back to 0 and serves as the folder's fill position below, ending
    // at its old value.
    std::uint32_t next = 0;
    for (Node& node : nodes_) {
        node.childrenBegin = next;
        next += node.childrenCount;
        node.childrenCount = 0;
    }
    children_.resize(next);
    // Starts at 1 because the root is no folder's child. Going up by number keeps the order in
    // which the nodes were made.
    for (std::uint32_t number = 1; number < nodes_.size(); ++number) {
        Node& parent = nodes_[nodes_[number].parent];
        children_[parent.childrenBegin + parent.childrenCount++] = number;
    }
}

std::uint32_t MountTree::find(std::string_view path) const {
    // Paths from FUSE start with a slash, while the stored ones do not. "/" becomes the empty
    // path, which walk takes as the root.
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    return walk(path);
}

std::string_view MountTree::name(std::uint32_t node) const {
    const Node& n = nodes_[node];
    // The name is the tail of the path: a path of 13 characters with a name of 5 has it from the
    // eighth on. No null ends it.
    return {paths_.data() + n.pathBegin + n.pathLength - n.nameLength, n.nameLength};
}

std::string_view MountTree::path(std::uint32_t node) const {
    const Node& n = nodes_[node];
    return {paths_.data() + n.pathBegin, n.pathLength};
}

std::span<const std::uint32_t> MountTree::children(std::uint32_t folder) const {
    const Node& n = nodes_[folder];
    // Empty for a file, whose count stays 0. The span points into children_ and is good as long as
    // the tree's array is.
    return {children_.data() + n.childrenBegin, n.childrenCount};
}

} // namespace yrt
