/*
 * Ties entries to the paths they are extracted to, in both directions. The map is filled through
 * extractedPath, which checks a name before building its path, so refused names never become keys.
 */
#include "entry_lookup.h"

#include "entry_path.h"

#include <algorithm>

namespace yrt {

std::optional<std::string> extractedPath(const ProjectIndex& entries, std::size_t entry) {
    if (!refuseEntryName(entries.name(entry)).empty()) {
        return std::nullopt;
    }
    std::string path;
    appendEntryPath(path, entries.list(entry), entries.name(entry));
    return path;
}

EntryPaths::EntryPaths(const ProjectIndex& entries) {
    entries_.reserve(entries.size());
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        if (std::optional<std::string> path = extractedPath(entries, entry)) {
            entries_.try_emplace(std::move(*path), entry); // the first stays
        }
    }
}

std::optional<std::size_t> EntryPaths::find(std::string_view path) const {
    // The map is keyed by std::string without a transparent hash, so the view has to be copied for
    // the lookup.
    const auto found = entries_.find(std::string(path));
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool namesAnEntry(std::string_view argument) {
    // all_of holds for an empty range, so without the first test an empty argument would pass as
    // an index.
    const bool digits =
        !argument.empty() &&
        std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits || argument.starts_with("Globals/") || argument.starts_with("Files/");
}

} // namespace yrt
