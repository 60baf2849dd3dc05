/*
 * Builds a selection key from a list and a name, and splits one back into both.
 */
#include "selection_key.h"

namespace yrt {

std::string selectionKey(FileList list, std::string_view name) {
    const std::string_view path = listPath(list);
    std::string key;
    key.reserve(path.size() + kKeyOpen.size() + name.size() + kKeyClose.size());
    key.append(path).append(kKeyOpen).append(name).append(kKeyClose);
    return key;
}

bool splitSelectionKey(std::string_view key, KeyParts& parts) {
    for (const FileListNames& names : kFileLists) {
        const std::string_view path = names.path;
        const std::size_t fixed = path.size() + kKeyOpen.size() + kKeyClose.size();
        // Without the size test, a path followed by `[name="]` would pass with one quote serving
        // both ends, and the name's length below would wrap around.
        if (key.size() >= fixed && key.substr(0, path.size()) == path &&
            key.substr(path.size(), kKeyOpen.size()) == kKeyOpen &&
            key.substr(key.size() - kKeyClose.size()) == kKeyClose) {
            parts.list = names.list;
            // A view into key, so it lives no longer than key's characters do.
            parts.name = key.substr(path.size() + kKeyOpen.size(), key.size() - fixed);
            return true;
        }
    }
    return false;
}

} // namespace yrt
