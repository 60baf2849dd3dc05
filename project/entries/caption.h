#pragma once

#include <optional>
#include <string_view>

namespace yrt {

// The caption rule, read off an entry's name. The tree and yrtcat caption an
// entry by the pattern .*\[name="(.*?)"\] matched against its selection key
// LISTPATH[name="NAME"] (UTF-8, any line break ends a line, from the start,
// no empty match): capture group 1 of the leftmost match. The list path
// holds no "[", no quote and no line break, so only the name and the key's
// own `[name="` before it and `"]` after it take part in a match: the
// caption follows from the name alone, and no key is made for it. The
// results view into name.

// What the pattern captures from the key of an entry named name; nothing
// when it finds no match, as for a name with a line break and no "] before
// it, or a name that is no well-formed UTF-8 (the pattern reads UTF-8 only).
std::optional<std::string_view> nameCaptionMatch(std::string_view name);

// What the tree and yrtcat show: the match, or else the name up to its first
// line break. Never fails.
std::string_view nameCaption(std::string_view name);

// Whether a name is, from its bytes alone, its own caption: one with no "[",
// no quote and no line break is. A name that is not may still be.
bool nameIsCaption(std::string_view name);

} // namespace yrt
