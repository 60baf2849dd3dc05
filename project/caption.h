#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yrt {

enum class FileList;

// The caption of an entry, taken out of its selection key by the pattern
// .*\[name="(.*?)"\] (UTF-8, any line break ends a line, matched from the
// start, no empty match): capture group 1 of the leftmost match. Nothing
// when the pattern finds no match, as for a name with a line break and no
// "] before it. The result is a view into key.
std::optional<std::string_view> captionMatch(std::string_view key);

// What the tree and yrtcat show: the match, or else the entry's name up to
// its first line break. Never fails.
std::string_view entryCaption(std::string_view key);

// Whether a name is, from its bytes alone, the caption of its key: one with
// no "[", no quote and no line break is. A name that is not may still be.
bool nameIsCaption(std::string_view name);

// The caption of the entry of list named name, as entryCaption gives it for
// the key, without making the key for a name that is its own caption.
// Otherwise the key is made in key, and the result may view into it.
std::string_view entryCaption(FileList list, std::string_view name, std::string& key);

} // namespace yrt
