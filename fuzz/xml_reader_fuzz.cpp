// Loads arbitrary bytes as a project file, then walks the whole document and
// reads every element's text, iteratively.
#include "fuzz_support.h"
#include "xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace yrt;
    XmlDocument document;
    if (!document.load(fuzz::bufferOf(data, size))) {
        fuzz::require(document.documentElement() == nullptr);
        return 0;
    }
    fuzz::require(document.documentElement() != nullptr);
    std::size_t visited = 0;
    const XmlElement* node = document.root().firstChild();
    while (node != nullptr) {
        ++visited;
        const std::string text = GetNodeText(node);
        fuzz::require(fuzz::isValidUtf8(text));
        fuzz::require(text.find('\r') == std::string::npos);
        fuzz::require(text.size() <= 3 * node->rawText().size());
        node = node->nextInDocumentOrder();
    }
    fuzz::require(visited == document.elementCount());
    return 0;
}
