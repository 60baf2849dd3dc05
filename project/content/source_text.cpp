#include "source_text.h"

#include "base64.h"
#include "xml_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace yrt {

namespace {

// Feeds a source element's payload to the decoder: the element text with its
// line feeds removed. A run without references needs no element text built:
// turning CR LF and CR into LF and then removing every LF is the same as
// passing over every CR and LF of the run as written.
bool feedPayload(const XmlElement* source, Base64Decoder& decoder) {
    if (source == nullptr || !source->hasText()) {
        return decoder.finish();
    }
    if (!source->rawTextHasReferences()) {
        return decoder.feed(source->rawText(), true) && decoder.finish();
    }
    std::string text = GetNodeText(source);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return decoder.feed(text) && decoder.finish();
}

// Collects decoded blocks as display text, up to the first zero byte, in
// storage of the caller's. Every byte of the payload is still decoded: a bad
// group after the zero fails it.
class DisplayTextSink {
  public:
    DisplayTextSink(const CodePage& codePage, char16_t* storage, std::size_t capacity)
        : reader_(codePage), text_(storage), capacity_(capacity) {}

    void operator()(std::span<const unsigned char> block) {
        if (cut_) {
            return;
        }
        const auto* zero =
            static_cast<const unsigned char*>(std::memchr(block.data(), 0, block.size()));
        if (zero != nullptr) {
            block = block.first(static_cast<std::size_t>(zero - block.data()));
            cut_ = true;
        }
        // The capacity covers every decoded byte and the reader's extra room.
        if (written_ + block.size() + CodePage::Reader::kExtraUnits > capacity_) {
            throw std::length_error("display text outgrew its storage");
        }
        written_ += reader_.read(block, cut_, text_ + written_);
    }

    std::size_t finish() {
        if (!cut_) {
            written_ += reader_.read({}, true, text_ + written_);
        }
        return written_;
    }

  private:
    CodePage::Reader reader_;
    char16_t* text_;
    std::size_t capacity_;
    std::size_t written_ = 0;
    bool cut_ = false;
};

// Room past the decoded bytes: what CodePage::Reader::read wants beyond the
// bytes it is given, and one unit more for the final flush.
constexpr std::size_t kDisplayTextSlack = CodePage::Reader::kExtraUnits + 1;

std::size_t decodedBound(const XmlElement* source) {
    return source == nullptr ? 0 : source->rawText().size() / 4 * 3;
}

} // namespace

std::optional<std::size_t> writeDisplayText(const XmlElement* source, const CodePage& codePage,
                                            const DisplayTextStorage& allocate) {
    const std::size_t capacity = decodedBound(source) + kDisplayTextSlack;
    DisplayTextSink sink(codePage, allocate(capacity), capacity);
    Base64Decoder decoder(std::ref(sink));
    if (!feedPayload(source, decoder)) {
        return std::nullopt;
    }
    return sink.finish();
}

std::u16string displayText(const XmlElement* source, const CodePage& codePage) {
    std::u16string text;
    const std::optional<std::size_t> length =
        writeDisplayText(source, codePage, [&text](std::size_t units) {
            text.resize(units);
            return text.data();
        });
    text.resize(length.value_or(0));
    return text;
}

std::optional<std::string> sourceContent(const XmlElement* source) {
    std::string bytes;
    bytes.reserve(decodedBound(source));
    Base64Decoder decoder([&bytes](std::span<const unsigned char> block) {
        bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    if (!feedPayload(source, decoder)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace yrt
