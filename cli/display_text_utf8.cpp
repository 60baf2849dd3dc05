#include "display_text_utf8.h"

#include "base64.h"
#include "utf8.h"
#include "xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace yrt {

namespace {

bool allAscii(const std::string& bytes) {
    std::size_t at = 0;
    std::uint64_t high = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        high |= word;
    }
    for (; at < bytes.size(); ++at) {
        high |= static_cast<unsigned char>(bytes[at]);
    }
    return (high & 0x8080808080808080ULL) == 0;
}

} // namespace

DisplayTextUtf8::DisplayTextUtf8(const CodePage& codePage) : codePage_(codePage) {
    if (!codePage.singleByte()) {
        return;
    }
    // A single-byte page reads every byte on its own, so one character each
    // says it all.
    asciiAsIs_ = true;
    for (int byte = 1; byte < 256; ++byte) {
        const char16_t unit = codePage.unitOfByte(static_cast<unsigned char>(byte));
        std::array<char, 4>& utf8 = utf8Of_[static_cast<std::size_t>(byte)];
        utf8[3] = static_cast<char>(utf8::encode(unit, utf8.data()));
        asciiAsIs_ = asciiAsIs_ && (byte >= 0x80 || unit == byte);
    }
}

bool DisplayTextUtf8::decode(const XmlElement* source) {
    bytes_.clear();
    bool cut = false;
    Base64Decoder decoder([this, &cut](std::span<const unsigned char> block) {
        if (cut) {
            return; // the rest is still decoded: a bad group after the zero fails it
        }
        const auto* zero =
            static_cast<const unsigned char*>(std::memchr(block.data(), 0, block.size()));
        if (zero != nullptr) {
            block = block.first(static_cast<std::size_t>(zero - block.data()));
            cut = true;
        }
        bytes_.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    // The payload is the element text without its line feeds: as written,
    // every CR and LF passed over, unless references make the text differ.
    if (source == nullptr || !source->hasText()) {
        return decoder.finish();
    }
    bytes_.reserve(source->rawText().size() / 4 * 3);
    if (!source->rawTextHasReferences()) {
        return decoder.feed(source->rawText(), true) && decoder.finish();
    }
    std::string text = GetNodeText(source);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return decoder.feed(text) && decoder.finish();
}

bool DisplayTextUtf8::read(const XmlElement* source, std::string& text) {
    if (!decode(source)) {
        return false;
    }
    if (codePage_.number() == 65001) {
        // The page's reader and repair() replace the same maximal subparts.
        const bool wellFormed = utf8::firstInvalid(bytes_) == bytes_.size();
        text.swap(bytes_);
        if (!wellFormed) {
            utf8::repair(text);
        }
        return true;
    }
    if (codePage_.singleByte()) {
        if (asciiAsIs_ && allAscii(bytes_)) {
            text.swap(bytes_);
            return true;
        }
        text.resize(bytes_.size() * 3);
        char* out = text.data();
        for (const char byte : bytes_) {
            const std::array<char, 4>& utf8 = utf8Of_[static_cast<unsigned char>(byte)];
            std::memcpy(out, utf8.data(), 3);
            out += utf8[3];
        }
        text.resize(static_cast<std::size_t>(out - text.data()));
        return true;
    }
    // Double-byte pages keep state from byte to byte: their own reader.
    units_.resize(bytes_.size() + CodePage::Reader::kExtraUnits + 1);
    CodePage::Reader reader(codePage_);
    const std::size_t units =
        reader.read({reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size()}, true,
                    units_.data());
    text.resize(units * 3 + 3);
    utf8::Utf16ToUtf8 converter;
    std::size_t written = converter.convert(units_.data(), units, text.data());
    written += converter.finish(text.data() + written);
    text.resize(written);
    return true;
}

} // namespace yrt
