#pragma once

#include <optional>
#include <string_view>

namespace yrt {

// The caption of an entry, taken out of its selection key by the pattern
// .*\[name="(.*?)"\] (UTF-8, any line break ends a line, matched from the
// start, no empty match): capture group 1 of the leftmost match. Nothing
// when the pattern finds no match, as for a name with a line break and no
// "] before it. The result is a view into key.
std::optional<std::string_view> captionMatch(std::string_view key);

// What the tree and yrtcat show: the match, or else the entry's name up to
// its first line break. Never fails.
std::string_view entryCaption(std::string_view key);

} // namespace yrt
