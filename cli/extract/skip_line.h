#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace yrt {

// The words an entry left out of the extracted layout is told with, shared
// by every program that lays a project out as files.

// "PROGRAM: skipped "NAME": WHY" and a line feed, the name shown as
// escapeForTerminal shows it.
std::string skipLine(std::string_view program, std::string_view name, std::string_view why);

// Why a repeated path is left out: the same name as an earlier entry (its
// content is the same, nothing is lost), or another name for its path.
std::string repeatedPathReason(bool sameName, std::size_t earlier);

// Why an entry's path clashes with what the layout holds; place is the
// leading part of the path that clashed.
enum class PathClash { NotAFolder, SymbolicLink, IsAFolder, Exists };
std::string pathClashReason(PathClash clash, std::string_view place);

} // namespace yrt
