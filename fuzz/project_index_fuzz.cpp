// Loads arbitrary bytes, indexes both lists and resolves every key, then
// decodes each entry as the viewer and yrtcat would.
#include "code_page.h"
#include "fuzz_support.h"
#include "project_index.h"
#include "source_text.h"
#include "xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace yrt;
    static const CodePage westernEuropean(1252);
    static const CodePage japanese(932);
    XmlDocument document;
    if (!document.load(fuzz::bufferOf(data, size))) {
        return 0;
    }
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        for (const XmlElement* name : listEntries(document, list)) {
            const std::string text = GetNodeText(name);
            const std::string key = makeSelectionKey(list, text);
            KeyParts parts;
            fuzz::require(splitSelectionKey(key, parts) && parts.list == list &&
                          parts.name == text);
            const XmlElement* source = FindSourceNode(document, key);
            fuzz::require(source == nullptr || source->name() == "source");
            fuzz::require(!text.empty() || source == nullptr);
            const std::u16string shown = entryDisplayText(document, key, westernEuropean);
            fuzz::require(shown.find(u'\0') == std::u16string::npos);
            (void)entryDisplayText(document, key, japanese);
            const auto content = entryContent(document, key);
            fuzz::require(content.has_value() || shown.empty());
        }
    }
    return 0;
}
