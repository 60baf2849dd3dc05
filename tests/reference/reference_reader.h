#pragma once

// A second reader for project files, for tests only: written to be read and
// checked by eye, not to be fast. It decodes the whole file to code points
// first and then descends through them with an explicit stack, so every
// rule of the format stands in one place, once. Tests and fuzz targets hold
// the product reader against it. The tables of the standards it follows
// (entity names, the characters of names and of XML text) are read from
// the files in data/, written from the published texts.

#include "load_error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yrt::reference {

inline constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

struct Element {
    std::string name;               // UTF-8
    std::string text;               // the element text: first run, references replaced, LF only
    std::size_t parent = kNoParent; // index of the parent in Reading::elements
    std::size_t depth = 0;          // 0 for a top-level element
    friend bool operator==(const Element&, const Element&) = default;
};

struct Reading {
    LoadErrorKind error = LoadErrorKind::None; // None when the file loads
    std::vector<Element> elements;             // document order; empty when it fails
    [[nodiscard]] bool loaded() const { return error == LoadErrorKind::None; }
    friend bool operator==(const Reading&, const Reading&) = default;
};

// Reads a whole file's bytes.
Reading read(std::string_view bytes);

// The decoders on their own, for tests and for writing test documents: the
// bytes as code points, each ill-formed sequence read as one U+FFFD.
std::u32string decodeUtf8(std::string_view bytes);
std::u32string decodeUtf16(std::string_view bytes, bool bigEndian);
std::u32string decodeUtf32le(std::string_view bytes);

// Whether a code point may start or continue an XML 1.0 name, as the
// classes in data/xml-character-classes.txt say.
bool isNameStartChar(char32_t c);
bool isNameChar(char32_t c);

// Code points (Unicode scalar values) as UTF-8.
std::string toUtf8(std::u32string_view text);

} // namespace yrt::reference
