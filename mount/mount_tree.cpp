#include "mount_tree.h"

#include "entry_path.h"
#include "file_lists.h"
#include "skip_line.h"

#include <limits>
#include <stdexcept>

namespace yrt {

namespace {

std::uint32_t checkedNumber(std::size_t value) {
    if (value >= MountTree::kNone) {
        throw std::length_error("too many files and folders to mount");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

MountTree::MountTree(const ProjectIndex& entries, std::string_view program, std::ostream& err) {
    // Room for every path at once, so that the views the places are keyed
    // by stay where they are.
    std::size_t bytes = 0;
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        bytes += listCaption(entries.list(entry)).size() + 1 + entries.name(entry).size();
    }
    paths_.reserve(bytes);
    places_.reserve(entries.size() + entries.size() / 4 + 1);
    nodes_.reserve(entries.size() + 3);
    nodes_.push_back({});
    places_[std::string_view()] = {kNone, 0};
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        if (const std::optional<std::string> why = layOut(entries, checkedNumber(entry))) {
            err << skipLine(program, entries.name(entry), *why);
        }
    }
    linkChildren();
}

std::optional<std::string> MountTree::layOut(const ProjectIndex& entries, std::uint32_t entry) {
    const std::string_view name = entries.name(entry);
    if (const std::string_view why = refuseEntryName(name); !why.empty()) {
        return std::string(why);
    }
    const std::size_t begin = paths_.size();
    appendEntryPath(paths_, entries.list(entry), name);
    const std::string_view path(paths_.data() + begin, paths_.size() - begin);
    Place& place = places_[path];
    if (place.claimedBy != kNone) {
        const std::uint32_t earlier = place.claimedBy;
        paths_.resize(begin);
        return repeatedPathReason(entries.name(earlier) == name, earlier);
    }
    place.claimedBy = entry;
    // As extraction meets what it wrote before: a file on the way, then a
    // folder in the file's place.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        const auto found = places_.find(path.substr(0, slash));
        if (found != places_.end() && found->second.node != kNone &&
            !isFolder(found->second.node)) {
            return pathClashReason(PathClash::NotAFolder, path.substr(0, slash));
        }
    }
    if (place.node != kNone) {
        return pathClashReason(PathClash::IsAFolder, path);
    }
    std::uint32_t parent = 0;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        Place& folder = places_[path.substr(0, slash)];
        if (folder.node == kNone) {
            folder.node = addNode(path.substr(0, slash), parent, kNone);
        }
        parent = folder.node;
    }
    // The reference into places_ may have moved while folders were added.
    places_[path].node = addNode(path, parent, entry);
    return std::nullopt;
}

std::uint32_t MountTree::addNode(std::string_view path, std::uint32_t parent,
                                 std::uint32_t entry) {
    const std::size_t slash = path.rfind('/');
    Node node;
    node.pathBegin = static_cast<std::size_t>(path.data() - paths_.data());
    node.pathLength = checkedNumber(path.size());
    node.nameLength =
        checkedNumber(slash == std::string_view::npos ? path.size() : path.size() - slash - 1);
    node.parent = parent;
    node.entry = entry;
    const std::uint32_t number = checkedNumber(nodes_.size());
    nodes_.push_back(node);
    ++nodes_[parent].childrenCount;
    if (entry == kNone) {
        ++nodes_[parent].subfolders;
    }
    return number;
}

// Each folder's children in one array, in the order they were made.
void MountTree::linkChildren() {
    std::uint32_t next = 0;
    for (Node& node : nodes_) {
        node.childrenBegin = next;
        next += node.childrenCount;
        node.childrenCount = 0;
    }
    children_.resize(next);
    for (std::uint32_t number = 1; number < nodes_.size(); ++number) {
        Node& parent = nodes_[nodes_[number].parent];
        children_[parent.childrenBegin + parent.childrenCount++] = number;
    }
}

std::uint32_t MountTree::find(std::string_view path) const {
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    const auto found = places_.find(path);
    return found == places_.end() ? kNone : found->second.node;
}

std::string_view MountTree::name(std::uint32_t node) const {
    const Node& n = nodes_[node];
    return {paths_.data() + n.pathBegin + n.pathLength - n.nameLength, n.nameLength};
}

std::string_view MountTree::path(std::uint32_t node) const {
    const Node& n = nodes_[node];
    return {paths_.data() + n.pathBegin, n.pathLength};
}

std::span<const std::uint32_t> MountTree::children(std::uint32_t folder) const {
    const Node& n = nodes_[folder];
    return {children_.data() + n.childrenBegin, n.childrenCount};
}

} // namespace yrt
