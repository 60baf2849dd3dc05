#pragma once

// The checks of the differential fuzz targets, shared with the tests that
// replay them from a fixed seed: the product reader against the reference
// reader, and a document against itself in other encodings. Each returns
// nothing when all agree and else a line that says where they part.

#include "byte_buffer.h"
#include "file_encoding.h"
#include "project_index.h"
#include "reference_key.h"
#include "reference_reader.h"
#include "reference_walk.h"
#include "utf8.h"
#include "whole_conversion.h"
#include "xml_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace yrt::check {

inline ByteBuffer bufferOf(std::string_view bytes) {
    ByteBuffer buffer(bytes.size());
    if (!bytes.empty()) {
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
    }
    buffer.setSize(bytes.size());
    return buffer;
}

inline const char* kindName(LoadErrorKind kind) {
    switch (kind) {
    case LoadErrorKind::None:
        return "None";
    case LoadErrorKind::CannotOpen:
        return "CannotOpen";
    case LoadErrorKind::LockedForWriting:
        return "LockedForWriting";
    case LoadErrorKind::NoElement:
        return "NoElement";
    case LoadErrorKind::ElementOpenAtEnd:
        return "ElementOpenAtEnd";
    case LoadErrorKind::EndTagMismatch:
        return "EndTagMismatch";
    case LoadErrorKind::EndTagWithoutElement:
        return "EndTagWithoutElement";
    case LoadErrorKind::MalformedStartTag:
        return "MalformedStartTag";
    case LoadErrorKind::MalformedEndTag:
        return "MalformedEndTag";
    case LoadErrorKind::MalformedAttribute:
        return "MalformedAttribute";
    case LoadErrorKind::MalformedComment:
        return "MalformedComment";
    case LoadErrorKind::MalformedProcessingInstruction:
        return "MalformedProcessingInstruction";
    case LoadErrorKind::MalformedDoctype:
        return "MalformedDoctype";
    case LoadErrorKind::MalformedReference:
        return "MalformedReference";
    case LoadErrorKind::UnknownEntity:
        return "UnknownEntity";
    case LoadErrorKind::CharacterNotAllowed:
        return "CharacterNotAllowed";
    case LoadErrorKind::DeclarationInsideElement:
        return "DeclarationInsideElement";
    }
    return "?";
}

// The product's document in the reference reader's terms: names repaired
// (they keep the file's bytes), element texts as GetNodeText gives them.
inline reference::Reading readingOf(const XmlDocument& document) {
    reference::Reading reading;
    std::unordered_map<const XmlElement*, std::size_t> index;
    for (const XmlElement* e = document.root().firstChild(); e != nullptr;
         e = e->nextInDocumentOrder()) {
        reference::Element element;
        element.name = std::string(e->name());
        utf8::repair(element.name);
        element.text = GetNodeText(e);
        if (e->parent() != &document.root()) {
            element.parent = index.at(e->parent());
            element.depth = reading.elements[element.parent].depth + 1;
        }
        index.emplace(e, reading.elements.size());
        reading.elements.push_back(std::move(element));
    }
    return reading;
}

inline reference::Reading productReading(std::string_view bytes,
                                         const ReaderOptions& options = {}) {
    XmlDocument document;
    const LoadResult loaded = document.load(bufferOf(bytes), options);
    if (!loaded) {
        return {loaded.error().kind, {}};
    }
    return readingOf(document);
}

// Text for a message: printable ASCII as it is, everything else escaped.
inline std::string quoted(std::string_view text, std::size_t limit = 60) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += text.size() > limit ? "\"..." : "\"";
    return out;
}

// Where two readings part, or nothing.
inline std::optional<std::string> difference(const reference::Reading& got,
                                             const reference::Reading& want) {
    if (got.error != want.error) {
        return std::string("result ") + kindName(got.error) + ", expected " + kindName(want.error);
    }
    const std::size_t common = std::min(got.elements.size(), want.elements.size());
    for (std::size_t i = 0; i < common; ++i) {
        const reference::Element& a = got.elements[i];
        const reference::Element& b = want.elements[i];
        const std::string at = "element " + std::to_string(i) + ": ";
        if (a.name != b.name) {
            return at + "name " + quoted(a.name) + ", expected " + quoted(b.name);
        }
        if (a.parent != b.parent || a.depth != b.depth) {
            return at + quoted(a.name) + " at depth " + std::to_string(a.depth) +
                   ", expected depth " + std::to_string(b.depth);
        }
        if (a.text != b.text) {
            return at + quoted(a.name) + " text " + quoted(a.text) + ", expected " + quoted(b.text);
        }
    }
    if (got.elements.size() != want.elements.size()) {
        return std::to_string(got.elements.size()) + " elements, expected " +
               std::to_string(want.elements.size());
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The product reader against the reference reader.

inline std::optional<std::string> readerMismatch(std::string_view bytes,
                                                 const ReaderOptions& options = {}) {
    if (auto why = difference(productReading(bytes, options), reference::read(bytes))) {
        return "product against reference: " + *why;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Re-encoding.

inline void appendUnit(std::string& out, char32_t unit, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out += static_cast<char>((unit >> shift) & 0xFF);
    }
}

inline std::string toUtf16(std::u32string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char32_t c : text) {
        if (c >= 0x10000) {
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10), 2, bigEndian);
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, bigEndian);
        } else {
            appendUnit(out, c, 2, bigEndian);
        }
    }
    return out;
}

inline std::string toUtf32le(std::u32string_view text) {
    std::string out("\xFF\xFE\x00\x00", 4);
    for (const char32_t c : text) {
        appendUnit(out, c, 4, false);
    }
    return out;
}

// A single-byte encoding of the declaration table, written by inverting
// what the product's converter reads each byte as.
class SingleByteEncoder {
  public:
    explicit SingleByteEncoder(std::string_view declaredName) : name_(declaredName) {
        const Encoding encoding = *encodingForDeclaredName(declaredName, false);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const ByteBuffer read = convertToUtf8({&byte, 1}, encoding);
            const std::u32string code = reference::decodeUtf8({read.data(), read.size()});
            if (code.size() == 1 && code[0] != 0xFFFD) {
                bytes_.emplace(code[0], byte);
            }
        }
    }

    // The text behind a declaration of this encoding, or nothing when a
    // character has no byte here.
    [[nodiscard]] std::optional<std::string> encode(std::u32string_view text) const {
        std::string out = "<?xml version=\"1.0\" encoding=\"" + name_ + "\"?>";
        for (const char32_t c : text) {
            const auto found = bytes_.find(c);
            if (found == bytes_.end()) {
                return std::nullopt;
            }
            out += found->second;
        }
        return out;
    }

    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::unordered_map<char32_t, char> bytes_;
};

struct Variant {
    std::string label;
    std::string bytes;
};

// A UTF-8 document that reads the same in every other encoding: well-formed
// UTF-8, without a declaration of its own that would switch away, and
// without a first character that would read as part of a byte-order mark.
inline bool reencodable(std::string_view utf8) {
    if (utf8::firstInvalid(utf8) != utf8.size()) {
        return false;
    }
    for (std::size_t i = 0; i + 5 <= utf8.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (utf8[i] == '<' && utf8[i + 1] == '?' && lower(utf8[i + 2]) == 'x' &&
            lower(utf8[i + 3]) == 'm' && lower(utf8[i + 4]) == 'l') {
            return false;
        }
    }
    return !utf8.starts_with("\xEF\xBB\xBF") && !utf8.starts_with(std::string_view("\0", 1));
}

// The document in UTF-8 with its mark, UTF-16 both ways and UTF-32LE with
// theirs, and behind a windows-1252 and an ISO 8859-1 declaration where its
// characters have bytes there.
inline std::vector<Variant> reencodings(std::string_view utf8) {
    static const std::array<SingleByteEncoder, 2> kSingleByte = {SingleByteEncoder("windows-1252"),
                                                                 SingleByteEncoder("iso-8859-1")};
    const std::u32string text = reference::decodeUtf8(utf8);
    std::vector<Variant> out;
    out.push_back({"utf-8 with mark", "\xEF\xBB\xBF" + std::string(utf8)});
    out.push_back({"utf-16le", toUtf16(text, false)});
    out.push_back({"utf-16be", toUtf16(text, true)});
    out.push_back({"utf-32le", toUtf32le(text)});
    for (const SingleByteEncoder& encoder : kSingleByte) {
        if (auto bytes = encoder.encode(text)) {
            out.push_back({"declared " + encoder.name(), std::move(*bytes)});
        }
    }
    return out;
}

// What a user sees of a loaded document: each list's keys and the element
// text each key resolves to.
struct Listing {
    reference::Reading reading;
    std::vector<std::string> keys;
    std::vector<std::string> contents;
};

inline Listing productListing(std::string_view bytes, const ReaderOptions& options = {}) {
    Listing listing;
    XmlDocument document;
    const LoadResult loaded = document.load(bufferOf(bytes), options);
    if (!loaded) {
        listing.reading.error = loaded.error().kind;
        return listing;
    }
    listing.reading = readingOf(document);
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        for (const XmlElement* name : reference::listEntries(document, list)) {
            std::string key = reference::selectionKey(list, GetNodeText(name));
            listing.contents.push_back(GetNodeText(FindSourceNode(document, key)));
            listing.keys.push_back(std::move(key));
        }
    }
    return listing;
}

inline std::optional<std::string> listingDifference(const Listing& got, const Listing& want) {
    if (auto why = difference(got.reading, want.reading)) {
        return why;
    }
    if (got.keys.size() != want.keys.size()) {
        return std::to_string(got.keys.size()) + " entries, expected " +
               std::to_string(want.keys.size());
    }
    for (std::size_t i = 0; i < got.keys.size(); ++i) {
        if (got.keys[i] != want.keys[i]) {
            return "key " + std::to_string(i) + " " + quoted(got.keys[i]) + ", expected " +
                   quoted(want.keys[i]);
        }
        if (got.contents[i] != want.contents[i]) {
            return "content " + std::to_string(i) + " " + quoted(got.contents[i]) + ", expected " +
                   quoted(want.contents[i]);
        }
    }
    return std::nullopt;
}

// Every re-encoding of a UTF-8 document against the document itself;
// nothing for a document that is not reencodable().
inline std::optional<std::string> reencodingMismatch(std::string_view utf8) {
    if (!reencodable(utf8)) {
        return std::nullopt;
    }
    const Listing want = productListing(utf8);
    for (const Variant& variant : reencodings(utf8)) {
        if (auto why = listingDifference(productListing(variant.bytes), want)) {
            return variant.label + " against utf-8: " + *why;
        }
    }
    return std::nullopt;
}

} // namespace yrt::check
