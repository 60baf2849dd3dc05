#pragma once

#include "arriving_bytes.h"
#include "byte_buffer.h"
#include "incremental_converter.h"
#include "load_error.h"
#include "xml_document.h"
#include "xml_references.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace yrt {

class XmlDocument;
class XmlElement;

// One forward pass over a project file's bytes that builds the document.
// Markup is found with block scans; names and text runs stay views into the
// buffer; every reference in the file is checked on the way.
//
// The file's text may change encoding after a top-level XML declaration: the
// bytes up to the declaration's "?>" are read in one encoding, the rest in
// the declared one. Such a switch only happens outside every element, so no
// markup spans it. UTF-8 is parsed where it lies; other encodings are
// converted piece by piece just ahead of the parser (see ReaderOptions): a
// piece ends after the first "?>" in it, so that a file full of declarations
// converts little past each one, and a token cut by the end of what is
// converted so far is parsed again once more is there.
class XmlParser {
  public:
    // arriving, when given, tells when the bytes given to parse() are there;
    // the parser waits for what it reads, and throws BytesDidNotArrive when
    // they never will be. Text it converts is converted as it arrives; UTF-8
    // is parsed once all of it is there.
    XmlParser(XmlDocument& document, const ReaderOptions& options,
              ArrivingBytes* arriving = nullptr);

    // Parses a whole file's bytes into the document, which keeps them.
    LoadResult parse(ByteBuffer bytes);

  private:
    enum class Outcome { Finished, Failed, Switch, NeedMore };

    // Parses [begin, end); complete says whether end is the end of the file.
    Outcome parseText(const char* begin, const char* end, bool complete);
    // The converted part's input starts at offset in the file, whose
    // bytes are fileSize.
    Outcome parseConverted(IncrementalConverter& converter, ByteBuffer& converted,
                           std::size_t offset, std::size_t fileSize);
    // Waits for the file's first count bytes.
    void arrive(std::size_t count);

    // Each token reader takes p at the token's first character and returns
    // where the next token starts, or nullptr: then error_ says why, or
    // unclosed_ that the token runs to the end of the text.
    const char* markup(const char* p, const char* end);
    const char* startTag(const char* p, const char* end);
    const char* endTag(const char* p, const char* end);
    const char* characterData(const char* p, const char* end, bool complete);
    const char* attributeValue(const char* p, const char* end);
    const char* processingInstruction(const char* p, const char* end);
    const char* markupDeclaration(const char* p, const char* end);
    const char* doctype(const char* p, const char* end);
    const char* internalSubset(const char* p, const char* end);
    const char* skipTo(const char* p, const char* end, std::string_view terminator);
    bool declaration(const char* contentBegin, const char* contentEnd);

    // Records why the text fails at the character at, and returns nullptr.
    const char* fail(LoadErrorKind kind, const char* at);
    const char* failReference(const char* at, const Reference& reference);
    // The end of the text: fails unless an element was read and all are closed.
    LoadResult finish(const char* textEnd);
    [[nodiscard]] TextPosition positionOf(const char* p) const;

    [[nodiscard]] bool atTopLevel() const { return current_ == 0; }

    XmlDocument& document_;
    ReaderOptions options_;
    ArrivingBytes* arriving_;
    LoadError error_;
    const char* errorAt_ = nullptr;
    bool unclosed_ = false;
    bool switchPending_ = false;
    std::uint32_t current_;             // the open element's number; 0 for the document node
    std::vector<const char*> openTags_; // where each open element's start tag begins
    bool seenElement_ = false;
    bool markIsBigEndian_ = false;
    Encoding encoding_;
    Encoding switchTo_;
    const char* switchAt_ = nullptr;
    const char* resumeAt_ = nullptr; // where parsing goes on after NeedMore
    // Where the text being parsed begins, and its place in the whole text:
    // every error and every element still open at the end lies after the
    // last switch of encoding, since switches only happen outside elements.
    const char* segmentBegin_ = nullptr;
    TextPosition segmentStart_{1, 1};
};

} // namespace yrt
