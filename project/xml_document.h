#pragma once

#include "byte_buffer.h"
#include "load_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace yrt {

class XmlParser;

// One element of a loaded document. Names and the first text run are views
// into the document's buffers; elements keep their address until the
// document is cleared or destroyed.
class XmlElement {
  public:
    // The name exactly as written, prefix and all.
    [[nodiscard]] std::string_view name() const { return {name_, nameLength_}; }
    [[nodiscard]] const XmlElement* parent() const { return parent_; }
    [[nodiscard]] const XmlElement* firstChild() const { return firstChild_; }
    [[nodiscard]] const XmlElement* nextSibling() const { return nextSibling_; }

    // The element after this one in document order (an element before the
    // ones inside it), or nullptr after the last; walks without recursion.
    [[nodiscard]] const XmlElement* nextInDocumentOrder() const;

    // Child elements with this exact name, in document order.
    [[nodiscard]] const XmlElement* firstChildNamed(std::string_view name) const;
    [[nodiscard]] const XmlElement* nextSiblingNamed(std::string_view name) const;

    // The first run of character data among the element's children, as it
    // stands in the file: references not yet replaced, line ends as written.
    // GetNodeText turns it into the element text.
    [[nodiscard]] std::string_view rawText() const { return {text_, textLength_}; }
    [[nodiscard]] bool rawTextHasReferences() const { return (flags_ & kTextHasReferences) != 0; }
    [[nodiscard]] bool hasText() const { return (flags_ & kTextSeen) != 0; }

  private:
    friend class XmlParser;
    friend class XmlDocument;

    static constexpr std::uint32_t kTextSeen = 1;
    static constexpr std::uint32_t kTextHasReferences = 2;

    const char* name_ = nullptr;
    const char* text_ = nullptr;
    std::size_t textLength_ = 0;
    XmlElement* parent_ = nullptr;
    XmlElement* firstChild_ = nullptr;
    XmlElement* nextSibling_ = nullptr;
    std::uint32_t nameLength_ = 0;
    std::uint32_t flags_ = 0;
};

// How the reader takes text that is converted from another encoding: in
// pieces of raw bytes, the first of firstPiece bytes; while piecesDouble the
// next ones grow (to a cache-sized bound, or further to twice a token cut
// short), otherwise all are firstPiece bytes. A piece also ends after the
// first "?>" in it. The product uses the defaults; tests set small fixed
// pieces to put a piece end at every place in a document.
struct ReaderOptions {
    std::size_t firstPiece = 1024;
    bool piecesDouble = true;
};

// A loaded project file: the elements, their names and first text runs, and
// nothing else (no attributes, no comments). White space is always kept as
// written. Elements are held in blocks, and nothing here recurses, so a
// document of any depth is built and destroyed in constant stack.
class XmlDocument {
  public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    [[nodiscard]] bool preserveWhiteSpace() const { return true; }

    // The document node: its children are the top-level elements (a file may
    // hold several).
    [[nodiscard]] const XmlElement& root() const { return root_; }
    [[nodiscard]] const XmlElement* documentElement() const { return root_.firstChild(); }
    [[nodiscard]] std::size_t elementCount() const { return elementCount_; }

    // Parses a whole file's bytes, replacing what the document held. Returns
    // false, leaving the document empty, when the bytes are no loadable
    // project file; loadError() then says why and where. Throws
    // std::bad_alloc when memory runs out.
    bool load(ByteBuffer bytes, const ReaderOptions& options = {});

    // Why the last load failed; kind None after a successful one.
    [[nodiscard]] const LoadError& loadError() const { return loadError_; }
    void setLoadError(LoadError error) { loadError_ = std::move(error); }

    void clear();

  private:
    friend class XmlParser;

    XmlElement* newElement();

    // Elements are made in place as the parser asks for them, in blocks of
    // pages of their own that grow from kFirstBlock to kLargestBlock
    // elements. A block's pages are asked for at once: on our virtual
    // machines a fault per fresh page is most of what elements cost. Nothing
    // zero-fills a block only to have every element written over.
    static constexpr std::size_t kFirstBlock = 512;
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 16;
    std::vector<ByteBuffer> blocks_;
    std::size_t blockSize_ = 0; // elements in the last block
    std::size_t usedInLastBlock_ = 0;
    std::size_t elementCount_ = 0;
    std::vector<ByteBuffer> buffers_; // the file, then any converted parts of it
    XmlElement root_;
    LoadError loadError_;
};

} // namespace yrt
