// Loads arbitrary bytes, indexes both lists and resolves every entry, each
// against the reference walk of the lists, FindSourceNode on its key and the
// caption pattern run on its key, then decodes each entry as the viewer and
// yrtcat would.
#include "code_page.h"
#include "entry_by_key.h"
#include "entry_text.h"
#include "fuzz_support.h"
#include "project_index.h"
#include "reference_caption.h"
#include "reference_key.h"
#include "reference_walk.h"
#include "xml_reader.h"

#include <memory>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace yrt;
    static const CodePage westernEuropean(1252);
    static const CodePage japanese(932);
    const auto loaded = std::make_shared<XmlDocument>();
    if (!loaded->load(fuzz::bufferOf(data, size))) {
        return 0;
    }
    const XmlDocument& document = *loaded;
    // The index, built once, against the rule applied key by key.
    const ProjectIndex index(loaded);
    const ProjectIndex onRequest(loaded, ProjectIndex::Sources::OnRequest);
    std::size_t entry = 0;
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        for (const XmlElement* name : reference::listEntries(document, list)) {
            fuzz::require(entry < index.size() && index.list(entry) == list &&
                          index.nameElement(entry) == name);
            const std::string text = GetNodeText(name);
            const std::string key = reference::selectionKey(list, text);
            fuzz::require(index.key(entry) == key);
            fuzz::require(index.source(entry) == FindSourceNode(document, key));
            fuzz::require(onRequest.source(entry) == index.source(entry));
            try {
                fuzz::require(index.caption(entry) == reference::keyCaption(key));
            } catch (const std::runtime_error&) {
                // PCRE2 gave up on the key: there is nothing to compare with.
            }
            ++entry;
            KeyParts parts;
            fuzz::require(splitSelectionKey(key, parts) && parts.list == list &&
                          parts.name == text);
            const XmlElement* source = FindSourceNode(document, key);
            fuzz::require(source == nullptr || source->name() == "source");
            fuzz::require(!text.empty() || source == nullptr);
            const std::u16string shown =
                reference::entryDisplayText(document, key, westernEuropean);
            fuzz::require(shown.find(u'\0') == std::u16string::npos);
            (void)reference::entryDisplayText(document, key, japanese);
            const auto content = reference::entryContent(document, key);
            fuzz::require(content.has_value() || shown.empty());
        }
    }
    fuzz::require(entry == index.size());
    return 0;
}
