#pragma once

#include "byte_buffer.h"
#include "text_encoding.h"

#include <cstddef>
#include <vector>

namespace yrt {

class XmlDocument;
class XmlElement;

// One forward pass over a project file's bytes that builds the document.
// Markup is found with block scans; names and text runs stay views into the
// buffer; every reference in the file is checked on the way.
//
// The file's text may change encoding after a top-level XML declaration: the
// bytes up to the declaration's "?>" are read in one encoding, the rest is
// converted anew in the declared one and parsed from there. Such a switch
// only happens outside every element, so no markup spans it.
class XmlParser {
  public:
    explicit XmlParser(XmlDocument& document);
    bool parse(ByteBuffer bytes);

  private:
    enum class Outcome { Finished, Failed, Switch };

    Outcome parseText(const char* begin, const char* end);
    const char* startTag(const char* p, const char* end);
    const char* endTag(const char* p, const char* end);
    const char* characterData(const char* p, const char* end);
    const char* attributeValue(const char* p, const char* end);
    const char* doctype(const char* p, const char* end);
    bool declaration(const char* contentBegin, const char* contentEnd);

    void append(XmlElement* element);
    void open(XmlElement* element);

    XmlDocument& document_;
    XmlElement* current_;
    std::vector<XmlElement*> lastChild_; // per open element, the document node first
    bool seenElement_ = false;
    bool markIsBigEndian_ = false;
    Encoding encoding_;
    Encoding switchTo_;
    const char* switchAt_ = nullptr;
};

} // namespace yrt
