/*
 * Resolves a selection key to a `source` element: the key is split into list and name, then that
 * list is walked until a file answers for the name.
 */
#include "source_lookup.h"

#include "element_text.h"
#include "list_walk.h"
#include "selection_key.h"

namespace yrt {

FileAnswer answerOf(const XmlElement* file) {
    const XmlElement* name = file->firstChildNamed("name");
    if (name == nullptr) {
        return {};
    }
    const XmlElement* source = file->firstChildNamed("source");
    // A name without a source gives the empty answer, so the walk goes on to a later file of the
    // same name.
    return source != nullptr ? FileAnswer{name, source} : FileAnswer{};
}

const XmlElement* firstSource(const std::vector<const XmlElement*>& projects, FileList list,
                              std::string_view text) {
    if (text.empty()) {
        return nullptr;
    }
    const XmlElement* source = nullptr;
    forEachFile(projects, list, [&](const XmlElement* file) {
        const FileAnswer answer = answerOf(file);
        if (answer.source != nullptr && elementTextEquals(answer.name, text)) {
            source = answer.source;
            // True ends the walk, so a later duplicate cannot replace this source.
            return true;
        }
        return false;
    });
    return source;
}

const XmlElement* FindSourceNode(const XmlDocument& document, std::string_view key) {
    KeyParts parts;
    if (!splitSelectionKey(key, parts)) {
        return nullptr;
    }
    return firstSource(projectElements(document), parts.list, parts.name);
}

} // namespace yrt
