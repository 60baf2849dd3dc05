#pragma once

#include "arriving_bytes.h"
#include "byte_buffer.h"
#include "growing_mapping.h"
#include "load_error.h"
#include "name_table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace yrt {

class XmlParser;

// One element of a loaded document. Names are views into the document's
// table of names (or its buffers, for a long name), the first text run a view
// into its buffers; elements keep their address until the document is
// cleared or destroyed.
//
// A document holds its elements in one array in document order, the document
// node first: an element's children and their descendants follow it, so it
// needs no links of its own, only how far back its parent stands and how
// many elements its subtree holds; a copy would lose them, so there are
// none. Names and text runs keep no lengths: a name ends where its start tag
// goes on (white space, ">" or "/"; a name kept in the table is followed by
// ">"), and an element's first run of character data ends at the "<" of the
// markup after it, in the same buffer. An element takes 24 bytes.
class XmlElement {
  public:
    XmlElement() = default;
    ~XmlElement() = default;
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    // The name exactly as written, prefix and all.
    [[nodiscard]] std::string_view name() const;
    [[nodiscard]] const XmlElement* parent() const {
        return parentDistance_ == 0 ? nullptr : this - parentDistance_;
    }
    [[nodiscard]] const XmlElement* firstChild() const {
        return subtreeSize_ > 1 ? this + 1 : nullptr;
    }
    [[nodiscard]] const XmlElement* nextSibling() const;

    // The element after this one in document order (an element before the
    // ones inside it), or nullptr after the last.
    [[nodiscard]] const XmlElement* nextInDocumentOrder() const;

    // Child elements with this exact name, in document order.
    [[nodiscard]] const XmlElement* firstChildNamed(std::string_view name) const;
    [[nodiscard]] const XmlElement* nextSiblingNamed(std::string_view name) const;

    // The first run of character data among the element's children, as it
    // stands in the file: references not yet replaced, line ends as written.
    // GetNodeText turns it into the element text.
    [[nodiscard]] std::string_view rawText() const;
    // Where rawText() starts, for those who keep its length: finding the
    // end costs a scan.
    [[nodiscard]] const char* rawTextData() const { return text_; }
    [[nodiscard]] bool rawTextHasReferences() const { return textHasReferences_ != 0; }
    [[nodiscard]] bool hasText() const { return text_ != nullptr; }

  private:
    friend class XmlParser;
    friend class XmlDocument;

    [[nodiscard]] bool isNamed(std::string_view name) const;

    const char* name_ = nullptr; // nullptr for the document node and the end mark
    const char* text_ = nullptr;
    std::uint32_t parentDistance_ = 0;   // 0: no parent
    std::uint32_t subtreeSize_ : 31 = 1; // the element and all inside it
    std::uint32_t textHasReferences_ : 1 = 0;
};

// Two pointers and two 32-bit words, 24 bytes on a 64-bit system: a field
// more grows every document by its size an element.
static_assert(sizeof(XmlElement) == 2 * sizeof(const char*) + 2 * sizeof(std::uint32_t));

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
// written. Elements are held in one array, and nothing here recurses, so a
// document of any depth is built and destroyed in constant stack.
class XmlDocument {
  public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // The document node: its children are the top-level elements (a file may
    // hold several). It starts the array of elements: &root() + n is the
    // element numbered n in document order, for 0 < n <= elementCount().
    [[nodiscard]] const XmlElement& root() const {
        return elementCapacity_ == 0 ? empty_[0] : *elements();
    }
    [[nodiscard]] const XmlElement* documentElement() const { return root().firstChild(); }
    [[nodiscard]] std::size_t elementCount() const { return elementCount_; }

    // Parses a whole file's bytes, replacing what the document held. A
    // failure, when the bytes are no loadable project file, says why and
    // where, and leaves the document empty. Throws std::bad_alloc when
    // memory runs out.
    //
    // arriving, when given, tells when the bytes are there (see XmlParser),
    // and has ended, finished or abandoned, when this returns or throws.
    LoadResult load(ByteBuffer bytes, const ReaderOptions& options = {},
                    ArrivingBytes* arriving = nullptr);

    void clear();

  private:
    friend class XmlParser;

    // The parser's side: elements are added in document order and known by
    // their number, the document node being 0; their places may move until
    // the load is done.
    // The name as it stands in its start tag; empty for the document node.
    std::uint32_t addElement(std::uint32_t parent, std::string_view name);
    XmlElement& element(std::uint32_t number) { return elements()[number]; }
    // Closes an element once everything inside it is added; returns its
    // parent's number.
    std::uint32_t closeElement(std::uint32_t number);
    // Closes the array after the last element: an end mark that is no
    // element, so that walking on in document order stops there.
    void finishElements();

    XmlElement* elements() { return reinterpret_cast<XmlElement*>(elementMemory_.data()); }
    [[nodiscard]] const XmlElement* elements() const {
        return reinterpret_cast<const XmlElement*>(elementMemory_.data());
    }

    // Pages are asked for at once ahead of the elements, in steps that grow
    // up to kLargestStep elements; nothing zero-fills memory only to have
    // every element written over.
    static constexpr std::size_t kFirstStep = 512;
    static constexpr std::size_t kLargestStep = std::size_t{1} << 16;
    GrowingMapping elementMemory_;
    std::size_t elementCapacity_ = 0; // elements the mapping has room for
    std::size_t populated_ = 0;       // elements whose pages were asked for
    std::size_t elementCount_ = 0;    // without the document node
    XmlElement empty_[2];             // the document node and end mark of an empty document
    NameTable names_;
    std::vector<ByteBuffer> buffers_; // the file, then any converted parts of it
};

} // namespace yrt
