#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace yrt {

// The two lists of a project: global files and project files.
enum class FileList { Globals, Files };

// The one table of what names a list: the list path its selection keys
// begin with, the section element its entries stand under, and what the
// tree's section rows and yrtcat call it.
struct FileListNames {
    FileList list;
    std::string_view path;    // "//project/globals/file"
    std::string_view section; // the element under `project`: "globals"
    std::string_view caption; // "Globals"
};

inline constexpr std::array<FileListNames, 2> kFileLists = {{
    {FileList::Globals, "//project/globals/file", "globals", "Globals"},
    {FileList::Files, "//project/files/file", "files", "Files"},
}};

constexpr const FileListNames& namesOf(FileList list) {
    return kFileLists[static_cast<std::size_t>(list)];
}
static_assert(namesOf(FileList::Globals).list == FileList::Globals &&
              namesOf(FileList::Files).list == FileList::Files);

constexpr std::string_view listPath(FileList list) {
    return namesOf(list).path;
}

constexpr std::string_view listCaption(FileList list) {
    return namesOf(list).caption;
}

} // namespace yrt
