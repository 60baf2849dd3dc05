#include "xml_parser.h"

#include "byte_scan.h"
#include "xml_document.h"
#include "xml_references.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>


namespace yrt {

namespace {

enum : std::uint8_t { kSpace = 1, kNameStart = 2, kNameChar = 4 };

// Names are checked the way XML 1.0 checks them in ASCII; every byte of a
// multi-byte character is taken as a name character.
constexpr std::array<std::uint8_t, 256> kCharClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (const char c : {' ', '\t', '\n', '\r'}) {
        table[static_cast<unsigned char>(c)] = kSpace;
    }
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_' || c == ':' || c >= 0x80) {
            table[c] = kNameStart | kNameChar;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            table[c] = kNameChar;
        }
    }
    return table;
}();

inline bool is(char c, std::uint8_t kind) {
    return (kCharClass[static_cast<unsigned char>(c)] & kind) != 0;
}

inline const char* skipSpace(const char* p, const char* end) {
    while (p < end && is(*p, kSpace)) {
        ++p;
    }
    return p;
}

inline const char* skipName(const char* p, const char* end) {
    while (p < end && is(*p, kNameChar)) {
        ++p;
    }
    return p;
}

// The first "<" or "&" at or after p, or end.
inline const char* findMarkupOrReference(const char* p, const char* end) {
    return findEither(p, end, '<', '&');
}

// The first occurrence of a terminator such as "-->" at or after p.
const char* findTerminator(const char* p, const char* end, std::string_view terminator) {
    const char last = terminator.back();
    const std::size_t before = terminator.size() - 1;
    if (static_cast<std::size_t>(end - p) < terminator.size()) {
        return nullptr;
    }
    p += before;
    while (p < end) {
        const auto* hit =
            static_cast<const char*>(std::memchr(p, last, static_cast<std::size_t>(end - p)));
        if (hit == nullptr) {
            return nullptr;
        }
        if (std::memcmp(hit - before, terminator.data(), before) == 0) {
            return hit - before;
        }
        p = hit + 1;
    }
    return nullptr;
}

inline bool startsWith(const char* p, const char* end, std::string_view prefix) {
    return static_cast<std::size_t>(end - p) >= prefix.size() &&
           std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

bool isXmlTarget(std::string_view target) {
    return target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
           (target[2] | 0x20) == 'l';
}

} // namespace

XmlParser::XmlParser(XmlDocument& document, const ReaderOptions& options)
    : document_(document), options_(options), current_(&document.root_), lastChild_{nullptr} {}

bool XmlParser::parse(ByteBuffer bytes) {
    document_.buffers_.push_back(std::move(bytes));
    const std::string_view file(document_.buffers_.front().data(),
                                document_.buffers_.front().size());
    const ByteOrderMark mark = detectByteOrderMark(file);
    markIsBigEndian_ = mark.bigEndian;
    encoding_ = mark.encoding;
    std::size_t position = mark.length;
    // Converted text, all of it in one buffer so that views into earlier
    // parts stay valid; what is kept never exceeds three bytes a file byte.
    ByteBuffer* converted = nullptr;

    for (;;) {
        const std::string_view rest = file.substr(position);
        const char* begin = rest.data();
        Outcome outcome = Outcome::Failed;
        if (encoding_.kind == Encoding::Kind::Utf8) {
            outcome = parseText(begin, begin + rest.size(), true);
        } else {
            if (converted == nullptr) {
                if (file.size() > (SIZE_MAX - 64) / IncrementalConverter::kMaxGrowth) {
                    throw std::bad_alloc();
                }
                converted = &document_.buffers_.emplace_back(
                    file.size() * IncrementalConverter::kMaxGrowth + 16);
            }
            begin = converted->data() + converted->size();
            outcome = parseConverted(rest, *converted);
        }
        if (outcome == Outcome::Failed) {
            return false;
        }
        if (outcome == Outcome::Finished) {
            break;
        }
        // Everything after the declaration is read in its encoding.
        const auto parsed = static_cast<std::size_t>(switchAt_ - begin);
        position += sourceLengthOf(rest, encoding_, parsed);
        if (encoding_.kind == Encoding::Kind::Converted) {
            converted->setSize(static_cast<std::size_t>(switchAt_ - converted->data()));
        }
        encoding_ = switchTo_;
    }
    if (converted != nullptr) {
        converted->releaseTail();
    }
    return seenElement_ && lastChild_.size() == 1;
}

XmlParser::Outcome XmlParser::parseConverted(std::string_view rest, ByteBuffer& converted) {
    // The pieces double without a cap: a token cut short is parsed again
    // from its start, and only doubling keeps those repeats linear in its
    // length. The buffer has room for the whole file converted anyway.
    constexpr std::size_t kFirstPiece = 1024;
    IncrementalConverter converter(rest, encoding_);
    std::size_t piece = kFirstPiece;
    const char* p = converted.data() + converted.size();
    for (;;) {
        converter.convert(piece, converted);
        piece = piece > SIZE_MAX / 2 ? SIZE_MAX : piece * 2;
        const Outcome outcome =
            parseText(p, converted.data() + converted.size(), converter.finished());
        if (outcome != Outcome::NeedMore) {
            return outcome;
        }
        p = resumeAt_;
    }
}

XmlParser::Outcome XmlParser::parseText(const char* p, const char* end, bool complete) {
    const char* token = p;
    // A token that fails where the text so far ends may only be cut short:
    // it is parsed again when more has been converted. Its first failure
    // with the whole text at hand is the real one.
    const auto failed = [&] {
        if (complete) {
            return Outcome::Failed;
        }
        resumeAt_ = token;
        return Outcome::NeedMore;
    };
    const auto openAtEndOfFile = [&] {
        if (!complete) {
            resumeAt_ = token;
            return Outcome::NeedMore;
        }
        // An unclosed comment, processing instruction or CDATA section is let
        // pass once the document element is complete.
        return seenElement_ && lastChild_.size() == 1 ? Outcome::Finished : Outcome::Failed;
    };

    while (p < end) {
        token = p;
        if (*p != '<') {
            p = characterData(p, end, complete);
            if (p == nullptr) {
                return failed();
            }
            continue;
        }
        if (end - p < 2) {
            return failed();
        }
        switch (p[1]) {
        case '/':
            p = endTag(p, end);
            break;
        case '?': {
            const char* target = p + 2;
            if (target >= end || !is(*target, kNameStart)) {
                return failed();
            }
            const char* targetEnd = skipName(target, end);
            if (targetEnd < end && !is(*targetEnd, kSpace) && *targetEnd != '?') {
                return failed();
            }
            const char* close = findTerminator(targetEnd, end, "?>");
            if (close == nullptr) {
                return openAtEndOfFile();
            }
            const char* after = close + 2;
            if (isXmlTarget({target, static_cast<std::size_t>(targetEnd - target)})) {
                if (lastChild_.size() > 1) {
                    return Outcome::Failed; // a declaration inside an element
                }
                if (declaration(targetEnd, close)) {
                    switchAt_ = after;
                    return Outcome::Switch;
                }
            }
            p = after;
            break;
        }
        case '!':
            if (startsWith(p, end, "<!--")) {
                const char* close = findTerminator(p + 4, end, "-->");
                if (close == nullptr) {
                    return openAtEndOfFile();
                }
                p = close + 3;
            } else if (startsWith(p, end, "<![CDATA[")) {
                const char* close = findTerminator(p + 9, end, "]]>");
                if (close == nullptr) {
                    return openAtEndOfFile();
                }
                p = close + 3;
            } else if (startsWith(p, end, "<!DOCTYPE") && lastChild_.size() == 1) {
                p = doctype(p + 9, end);
            } else {
                return failed();
            }
            break;
        default:
            p = startTag(p, end);
            break;
        }
        if (p == nullptr) {
            return failed();
        }
    }
    return Outcome::Finished;
}

const char* XmlParser::characterData(const char* p, const char* end, bool complete) {
    const char* runStart = p;
    bool hasReferences = false;
    for (;;) {
        p = findMarkupOrReference(p, end);
        if (p == end || *p == '<') {
            break;
        }
        const Reference reference = parseReference(p, end);
        if (reference.length == 0) {
            return nullptr;
        }
        hasReferences = true;
        p += reference.length;
    }
    if (p == end && !complete) {
        return nullptr; // the run may go on in text not yet converted
    }
    // Only an element's first run is its text; runs outside every element
    // are checked and passed over.
    if (lastChild_.size() > 1 && !current_->hasText()) {
        current_->text_ = runStart;
        current_->textLength_ = static_cast<std::size_t>(p - runStart);
        current_->flags_ |=
            XmlElement::kTextSeen | (hasReferences ? XmlElement::kTextHasReferences : 0);
    }
    return p;
}

const char* XmlParser::startTag(const char* p, const char* end) {
    const char* name = p + 1;
    if (!is(*name, kNameStart)) {
        return nullptr;
    }
    const char* q = skipName(name + 1, end);
    const auto nameLength = static_cast<std::size_t>(q - name);
    if (nameLength > std::numeric_limits<std::uint32_t>::max()) {
        return nullptr;
    }
    // The element is made only once the whole tag has been read, so that a
    // tag parsed again after more text arrived is not added twice.
    const auto commit = [&](bool open) {
        XmlElement* element = document_.newElement();
        element->name_ = name;
        element->nameLength_ = static_cast<std::uint32_t>(nameLength);
        append(element);
        if (open) {
            this->open(element);
        }
    };
    for (;;) {
        const char* afterName = q;
        q = skipSpace(q, end);
        if (q >= end) {
            return nullptr;
        }
        if (*q == '>') {
            commit(true);
            return q + 1;
        }
        if (*q == '/') {
            if (q + 1 < end && q[1] == '>') {
                commit(false);
                return q + 2;
            }
            return nullptr;
        }
        // An attribute, which must be set off by white space.
        if (q == afterName || !is(*q, kNameStart)) {
            return nullptr;
        }
        q = skipSpace(skipName(q + 1, end), end);
        if (q >= end || *q != '=') {
            return nullptr;
        }
        q = skipSpace(q + 1, end);
        q = attributeValue(q, end);
        if (q == nullptr) {
            return nullptr;
        }
    }
}

const char* XmlParser::attributeValue(const char* p, const char* end) {
    if (p >= end || (*p != '"' && *p != '\'')) {
        return nullptr;
    }
    const char quote = *p++;
    for (;;) {
        while (p < end && *p != quote && *p != '<' && *p != '&') {
            ++p;
        }
        if (p >= end || *p == '<') {
            return nullptr;
        }
        if (*p == quote) {
            return p + 1;
        }
        const Reference reference = parseReference(p, end);
        if (reference.length == 0) {
            return nullptr;
        }
        p += reference.length;
    }
}

const char* XmlParser::endTag(const char* p, const char* end) {
    const char* name = p + 2;
    if (name >= end || !is(*name, kNameStart)) {
        return nullptr;
    }
    const char* nameEnd = skipName(name + 1, end);
    const char* q = skipSpace(nameEnd, end);
    if (q >= end || *q != '>' || lastChild_.size() == 1) {
        return nullptr;
    }
    if (current_->name() != std::string_view(name, static_cast<std::size_t>(nameEnd - name))) {
        return nullptr;
    }
    lastChild_.pop_back();
    current_ = current_->parent_;
    return q + 1;
}

const char* XmlParser::doctype(const char* p, const char* end) {
    // Skipped whole: quoted literals, the internal subset in brackets and
    // comments inside it may all hold ">".
    bool inSubset = false;
    while (p < end) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            const auto* close = static_cast<const char*>(
                std::memchr(p + 1, c, static_cast<std::size_t>(end - p - 1)));
            if (close == nullptr) {
                return nullptr;
            }
            p = close + 1;
            continue;
        }
        if (inSubset && startsWith(p, end, "<!--")) {
            const char* close = findTerminator(p + 4, end, "-->");
            if (close == nullptr) {
                return nullptr;
            }
            p = close + 3;
            continue;
        }
        if (c == '[') {
            inSubset = true;
        } else if (c == ']') {
            inSubset = false;
        } else if (c == '>' && !inSubset) {
            return p + 1;
        }
        ++p;
    }
    return nullptr;
}

bool XmlParser::declaration(const char* p, const char* end) {
    // Pseudo-attributes: name = "value" or 'value'. Anything we cannot read
    // as such ends the search quietly: no encoding name fails the load.
    for (;;) {
        p = skipSpace(p, end);
        if (p >= end || !is(*p, kNameStart)) {
            return false;
        }
        const char* name = p;
        p = skipName(p, end);
        const std::string_view attribute(name, static_cast<std::size_t>(p - name));
        p = skipSpace(p, end);
        if (p >= end || *p != '=') {
            return false;
        }
        p = skipSpace(p + 1, end);
        if (p >= end || (*p != '"' && *p != '\'')) {
            return false;
        }
        const char quote = *p++;
        const char* value = p;
        const auto* close =
            static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(end - p)));
        if (close == nullptr) {
            return false;
        }
        p = close + 1;
        if (attribute != "encoding") {
            continue;
        }
        const auto declared = encodingForDeclaredName(
            {value, static_cast<std::size_t>(close - value)}, markIsBigEndian_);
        if (!declared || (declared->sameAs(encoding_) && !encoding_.stateful)) {
            return false;
        }
        switchTo_ = *declared;
        return true;
    }
}

void XmlParser::append(XmlElement* element) {
    element->parent_ = current_;
    XmlElement*& last = lastChild_.back();
    if (last == nullptr) {
        current_->firstChild_ = element;
    } else {
        last->nextSibling_ = element;
    }
    last = element;
    seenElement_ = true;
}

void XmlParser::open(XmlElement* element) {
    current_ = element;
    lastChild_.push_back(nullptr);
}

} // namespace yrt
