#pragma once

#include "project_index.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace yrt {

// The path --extract writes an entry to, SECTION/NAME with "/" between
// folders (see entry_path.h); nothing for a name it refuses.
std::optional<std::string> extractedPath(const ProjectIndex& entries, std::size_t entry);

// Entries by the path --extract writes them to: a path names the first
// entry, in list order, that is written there, as the extraction writes a
// repeated name once. An entry whose name --extract refuses has no path
// here. Built once per project, for as many lookups as come.
class EntryPaths {
  public:
    explicit EntryPaths(const ProjectIndex& entries);

    // The entry at path ("Files/a/b.txt"); nothing when no entry is written
    // there.
    [[nodiscard]] std::optional<std::size_t> find(std::string_view path) const;

  private:
    std::unordered_map<std::string, std::size_t> entries_;
};

// Whether a command-line argument names an entry rather than a project
// file: decimal digits alone (an index), or a path that begins with
// "Globals/" or "Files/". A project file of such a name is reached as
// "./Files/x.yrt".
bool namesAnEntry(std::string_view argument);

} // namespace yrt
