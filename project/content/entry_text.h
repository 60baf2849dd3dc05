#pragma once

#include "code_page.h"
#include "xml_document.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace yrt {

// An entry's text, decoded once by one rule with two ways out: the payload
// of its source element (the element text, line feeds removed) decoded from
// Base64, cut at the first zero byte, read in the code page. Every byte of
// the payload is decoded all the same: a bad group after the zero fails it.
// No source (nullptr), or an empty one, gives an empty text; a payload that
// does not decode gives none. The viewer shows nothing for it; yrtcat says
// so.

// Storage for a display text: allocate(units) returns room for at least that
// many UTF-16 units, which may be left uninitialised; asked for once.
using DisplayTextStorage = std::function<char16_t*(std::size_t units)>;

// The text in UTF-16, written into the caller's storage: the viewer shows it
// from there, with no copy. Returns the units written; nothing when the
// payload does not decode (what was written is then of no use).
std::optional<std::size_t> writeDisplayText(const XmlElement* source, const CodePage& codePage,
                                            const DisplayTextStorage& allocate);

// Storage for the decoded bytes: allocate(bytes) returns room for at least
// that many, which may be left uninitialised; asked for once.
using DisplayBytesStorage = std::function<char*(std::size_t bytes)>;

// How a large payload is decoded on several threads, a share of its groups
// each: from a payload of fromPayload raw bytes on, in shares threads (0:
// one a core, up to kMaxShares, and none under a quarter of fromPayload).
// The result is the same however it is shared.
inline constexpr std::size_t kMaxShares = 16;
struct DecodeSharing {
    std::size_t fromPayload = std::size_t{32} << 20;
    std::size_t shares = 0;
};

// The decoded bytes up to the first zero byte, written into the caller's
// storage, for a viewer that reads a single-byte code page itself: the
// text, one byte a character, with no conversion. Returns the bytes
// written; nothing when the payload does not decode.
std::optional<std::size_t> writeDisplayBytes(const XmlElement* source,
                                             const DisplayBytesStorage& allocate,
                                             const DecodeSharing& sharing = {});

// The same text as a string; empty when the payload does not decode.
std::u16string displayText(const XmlElement* source, const CodePage& codePage);

// The same text in UTF-8, U+FFFD for an unpaired surrogate: what yrtcat
// writes, searches and diffs. Decoded bytes that are plain ASCII (or, in
// code page 65001, well-formed UTF-8) already are that text and are handed
// over as they are, without a detour through UTF-16.
class DisplayTextUtf8 {
  public:
    explicit DisplayTextUtf8(const CodePage& codePage) : codePage_(codePage) {}
    ~DisplayTextUtf8() = default;
    DisplayTextUtf8(const DisplayTextUtf8&) = delete;
    DisplayTextUtf8& operator=(const DisplayTextUtf8&) = delete;

    // Writes the text of source over text; false when the payload does not
    // decode, and text is then of no use. The buffers are kept for the next
    // entry, so reading many entries allocates only while they grow.
    bool read(const XmlElement* source, std::string& text);

  private:
    const CodePage& codePage_;
    std::string bytes_;
    std::u16string units_; // double-byte pages only
};

// The decoded bytes of a source element as they are, for extraction: empty
// for no source or an empty one, nothing when the payload does not decode.
std::optional<std::string> sourceContent(const XmlElement* source);

// The length of sourceContent(source) without decoding it (see
// decodedSize): 0 for no source or an empty one, nothing when the payload
// does not decode.
std::optional<std::size_t> sourceDecodedSize(const XmlElement* source);

} // namespace yrt
