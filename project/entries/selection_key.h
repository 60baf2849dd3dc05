#pragma once

#include "file_lists.h"

#include <string>
#include <string_view>

namespace yrt {

// A selection key: the list path, `[name="`, the entry's name verbatim, `"]`.
inline constexpr std::string_view kKeyOpen = "[name=\"";
inline constexpr std::string_view kKeyClose = "\"]";

std::string selectionKey(FileList list, std::string_view name);

// The list and the name a selection key was made from; false for a string
// that is not such a key.
struct KeyParts {
    FileList list = FileList::Globals;
    std::string_view name;
};
bool splitSelectionKey(std::string_view key, KeyParts& parts);

} // namespace yrt
