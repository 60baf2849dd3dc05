/*
 * Turns a project document into flat lists of file names, and turns a selection key back into the
 * source it stands for. Both directions share one walk, forEachFile, over the projects that
 * projectElements collects, so entries and lookups follow the same order. Keys are built by
 * concatenation and taken apart by checking their fixed head and tail; no path expression is ever
 * evaluated. Nothing is cached here, and the returned pointers refer to elements of the caller's
 * document.
 */
#include "project_index.h"

#include "utf8.h"
#include "xml_reader.h"

#include <cstring>

namespace yrt {

namespace {

// The walk goes by this name while keys carry listPath's text, so the two must change together.
std::string_view sectionName(FileList list) {
    return list == FileList::Globals ? "globals" : "files";
}

} // namespace

std::vector<const XmlElement*> projectElements(const XmlDocument& document) {
    std::vector<const XmlElement*> projects;
    const XmlElement* node = document.root().firstChild();
    while (node != nullptr) {
        if (node->name() == "project") {
            projects.push_back(node);
        }
        // Goes on into a project's own children, so nested projects are found too. Their files are
        // not listed twice, since forEachFile looks only at direct children.
        node = node->nextInDocumentOrder();
    }
    return projects;
}

namespace {

// Calls visit with each `file` element of the list, in walk order; stops when
// visit returns true and returns that element.
template <class Visit>
const XmlElement* forEachFile(const std::vector<const XmlElement*>& projects, FileList list,
                              Visit&& visit) {
    const std::string_view section = sectionName(list);
    for (const XmlElement* project : projects) {
        for (const XmlElement* files = project->firstChildNamed(section); files != nullptr;
             files = files->nextSiblingNamed(section)) {
            for (const XmlElement* file = files->firstChildNamed("file"); file != nullptr;
                 file = file->nextSiblingNamed("file")) {
                if (visit(file)) {
                    return file;
                }
            }
        }
    }
    return nullptr;
}

// Whether an element's text equals name, without building the text when the
// run as written already is the text: no references, no CR, and well-formed
// UTF-8 (each ill-formed sequence becomes U+FFFD in the text, so a key built
// from a name "\x80" holds EF BF BD, as does a name written as U+FFFD).
bool elementTextEquals(const XmlElement* element, std::string_view name) {
    const std::string_view raw = element->rawText();
    // An empty run skips memchr, which needs a valid pointer even for a length of zero.
    if (!element->rawTextHasReferences() &&
        (raw.empty() || std::memchr(raw.data(), '\r', raw.size()) == nullptr) &&
        utf8::firstInvalid(raw) == raw.size()) {
        return raw == name;
    }
    return GetNodeText(element) == name;
}

constexpr std::string_view kKeyOpen = "[name=\"";
constexpr std::string_view kKeyClose = "\"]";

} // namespace

std::vector<const XmlElement*> listEntries(const XmlDocument& document, FileList list) {
    return listEntries(projectElements(document), list);
}

std::vector<const XmlElement*> listEntries(const std::vector<const XmlElement*>& projects,
                                           FileList list) {
    std::vector<const XmlElement*> entries;
    forEachFile(projects, list, [&entries](const XmlElement* file) {
        for (const XmlElement* name = file->firstChildNamed("name"); name != nullptr;
             name = name->nextSiblingNamed("name")) {
            entries.push_back(name);
        }
        // Never stops the walk, so every file is visited and the null result can be ignored.
        return false;
    });
    return entries;
}

std::string makeSelectionKey(FileList list, std::string_view name) {
    const std::string_view path = listPath(list);
    std::string key;
    key.reserve(path.size() + kKeyOpen.size() + name.size() + kKeyClose.size());
    key.append(path).append(kKeyOpen).append(name).append(kKeyClose);
    return key;
}

std::string selectionKeyOf(FileList list, const XmlElement* name) {
    const std::string_view path = listPath(list);
    std::string key;
    // The raw size is only an estimate: a reference usually shrinks in the text, while one
    // ill-formed byte grows to three. The string grows if needed.
    key.reserve(path.size() + kKeyOpen.size() + name->rawText().size() + kKeyClose.size());
    key.append(path).append(kKeyOpen);
    appendNodeText(key, name);
    key.append(kKeyClose);
    return key;
}

bool splitSelectionKey(std::string_view key, KeyParts& parts) {
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        const std::string_view path = listPath(list);
        const std::size_t fixed = path.size() + kKeyOpen.size() + kKeyClose.size();
        // The size test comes first: it keeps the subtractions from wrapping and head and tail
        // from overlapping. For //project/files/file[name="a.c"], fixed is 20 + 7 + 2 = 29 of 32
        // bytes, so the name is the 3 bytes from offset 27. Only the ends are checked, so a name
        // may itself contain quotes or brackets.
        if (key.size() >= fixed && key.substr(0, path.size()) == path &&
            key.substr(path.size(), kKeyOpen.size()) == kKeyOpen &&
            key.substr(key.size() - kKeyClose.size()) == kKeyClose) {
            parts.list = list;
            // A view into key, valid only as long as the key's characters are.
            parts.name = key.substr(path.size() + kKeyOpen.size(), key.size() - fixed);
            return true;
        }
    }
    return false;
}

const XmlElement* FindSourceNode(const XmlDocument& document, std::string_view key) {
    KeyParts parts;
    if (!splitSelectionKey(key, parts) || parts.name.empty()) {
        return nullptr;
    }
    const XmlElement* match =
        forEachFile(projectElements(document), parts.list, [&parts](const XmlElement* file) {
            const XmlElement* name = file->firstChildNamed("name");
            // A file without a source is passed over, so a later file of the same name can still
            // match.
            return name != nullptr && file->firstChildNamed("source") != nullptr &&
                   elementTextEquals(name, parts.name);
        });
    return match != nullptr ? match->firstChildNamed("source") : nullptr;
}

} // namespace yrt
