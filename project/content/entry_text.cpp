#include "entry_text.h"

#include "base64.h"
#include "base64_size.h"
#include "builtin_converters.h"
#include "byte_kernels.h"
#include "utf8.h"
#include "xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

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

// At most the bytes a source's payload decodes to.
std::size_t decodedBound(const XmlElement* source) {
    return source == nullptr ? 0 : source->rawText().size() / 4 * 3;
}

// Decodes a source's payload and hands its blocks to take up to the first
// zero byte; take's second argument says that the text ends with this
// block. False when the payload does not decode.
template <class Take> bool decodeUpToZero(const XmlElement* source, Take&& take) {
    bool cut = false;
    Base64Decoder decoder([&](std::span<const unsigned char> block) {
        if (cut) {
            return;
        }
        const auto* zero =
            static_cast<const unsigned char*>(std::memchr(block.data(), 0, block.size()));
        if (zero != nullptr) {
            block = block.first(static_cast<std::size_t>(zero - block.data()));
            cut = true;
        }
        take(block, cut);
    });
    if (!feedPayload(source, decoder)) {
        return false;
    }
    if (!cut) {
        take(std::span<const unsigned char>(), true);
    }
    return true;
}

// Room past the decoded bytes: what CodePage::Reader::read wants beyond the
// bytes it is given, and one unit more for the final flush.
constexpr std::size_t kDisplayTextSlack = CodePage::Reader::kExtraUnits + 1;

bool allAscii(const std::string& bytes) {
    std::size_t at = 0;
    std::uint64_t high = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        high |= word;
    }
    for (; at < bytes.size(); ++at) {
        high |= static_cast<unsigned char>(bytes[at]);
    }
    return (high & 0x8080808080808080ULL) == 0;
}

} // namespace

std::optional<std::size_t> writeDisplayText(const XmlElement* source, const CodePage& codePage,
                                            const DisplayTextStorage& allocate) {
    const std::size_t capacity = decodedBound(source) + kDisplayTextSlack;
    char16_t* const text = allocate(capacity);
    CodePage::Reader reader(codePage);
    std::size_t written = 0;
    const bool decoded =
        decodeUpToZero(source, [&](std::span<const unsigned char> block, bool last) {
            // The capacity covers every decoded byte and the reader's extra room.
            if (written + block.size() + CodePage::Reader::kExtraUnits > capacity) {
                throw std::length_error("display text outgrew its storage");
            }
            written += reader.read(block, last, text + written);
        });
    if (!decoded) {
        return std::nullopt;
    }
    return written;
}

namespace {

bool isLineEndByte(char c) {
    return c == '\r' || c == '\n';
}

// One thread's share of a payload: a stretch of the raw text that holds a
// whole number of groups (the last share: what is left), decoded to where
// its bytes go when no group before it is padded.
struct PayloadShare {
    std::string_view raw;
    std::size_t outAt = 0;
    std::size_t written = 0;
    std::size_t zeroAt = std::string_view::npos; // the first 0 byte it decoded
    bool decoded = false;
    bool outOfMemory = false; // on its own thread: the caller decodes it again
};

void decodeShare(PayloadShare& share, char* out) {
    share.written = 0;
    share.zeroAt = std::string_view::npos;
    bool zeroSeen = false;
    Base64Decoder decoder([&](std::span<const unsigned char> block) {
        if (!zeroSeen) {
            const void* zero = std::memchr(block.data(), 0, block.size());
            if (zero != nullptr) {
                share.zeroAt =
                    share.written + static_cast<std::size_t>(
                                        static_cast<const unsigned char*>(zero) - block.data());
                zeroSeen = true;
            }
        }
        std::memcpy(out + share.outAt + share.written, block.data(), block.size());
        share.written += block.size();
    });
    share.decoded = decoder.feed(share.raw, true) && decoder.finish();
}

// The same on a thread of its own, where an exception would end the
// program: memory that runs out there leaves the share to the caller.
void decodeShareOnThread(PayloadShare& share, char* out) noexcept {
    try {
        decodeShare(share, out);
    } catch (const std::bad_alloc&) {
        share.outOfMemory = true;
    }
}

// The payload's raw text cut into shares of whole groups: cut near equal
// sizes, then each cut moved on past the characters that complete the
// group it falls in. Empty when the payload is too short to share.
std::vector<PayloadShare> cutIntoShares(std::string_view raw, const DecodeSharing& sharing) {
    const std::size_t count =
        sharing.shares != 0
            ? sharing.shares
            : std::min<std::size_t>({raw.size() / std::max<std::size_t>(sharing.fromPayload / 4, 1),
                                     std::thread::hardware_concurrency(), kMaxShares});
    std::vector<PayloadShare> shares;
    if (count < 2) {
        return shares;
    }
    // The characters (all but CR and LF) before each cut, counted on the
    // threads too.
    std::vector<std::size_t> cuts(count + 1);
    for (std::size_t i = 0; i <= count; ++i) {
        cuts[i] = raw.size() / count * i;
    }
    cuts[count] = raw.size();
    std::vector<std::size_t> characters(count);
    {
        std::vector<std::jthread> threads;
        threads.reserve(count);
        const auto countShare = [&](std::size_t i) {
            characters[i] = cuts[i + 1] - cuts[i] -
                            countEither(raw.data() + cuts[i], raw.data() + cuts[i + 1], '\r', '\n');
        };
        for (std::size_t i = 0; i < count; ++i) {
            try {
                threads.emplace_back(countShare, i);
            } catch (const std::system_error&) {
                countShare(i); // no thread to be had: this one counts
            }
        }
        for (std::jthread& thread : threads) {
            thread.join();
        }
    }
    std::size_t before = 0; // characters before cuts[i]
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t from = cuts[i];
        // On to the start of the next group: the characters passed over
        // complete the share before.
        std::size_t missing = (4 - before % 4) % 4;
        for (; missing > 0 && from < cuts[i + 1]; ++from) {
            if (!isLineEndByte(raw[from])) {
                --missing;
                ++before;
                --characters[i];
            }
        }
        if (missing > 0) {
            return {}; // a share of line ends alone: one thread takes it all
        }
        cuts[i] = from;
        PayloadShare share;
        share.outAt = before / 4 * 3;
        shares.push_back(share);
        before += characters[i];
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t to = i + 1 < count ? cuts[i + 1] : raw.size();
        shares[i].raw = raw.substr(cuts[i], to - cuts[i]);
    }
    return shares;
}

// Decodes a payload of raw text without references on several threads into
// out, which has room for every byte it decodes to, and returns the bytes
// up to the first 0; nothing when the payload does not decode. Padded
// groups in the middle make a share shorter than its room: what follows
// moves down to meet it.
std::optional<std::optional<std::size_t>> decodeShared(std::string_view raw, char* out,
                                                       const DecodeSharing& sharing) {
    std::vector<PayloadShare> shares = cutIntoShares(raw, sharing);
    if (shares.empty()) {
        return std::nullopt; // decoded by one thread
    }
    {
        std::vector<std::jthread> threads;
        threads.reserve(shares.size());
        for (std::size_t i = 1; i < shares.size(); ++i) {
            try {
                threads.emplace_back([&shares, out, i] { decodeShareOnThread(shares[i], out); });
            } catch (const std::system_error&) {
                decodeShare(shares[i], out); // no thread to be had: this one decodes
            } catch (const std::bad_alloc&) {
                decodeShare(shares[i], out);
            }
        }
        decodeShare(shares[0], out);
        for (std::jthread& thread : threads) {
            thread.join();
        }
    }
    // With the other threads gone, their memory is back for the shares they
    // could not decode; out of memory here is the caller's to tell.
    for (PayloadShare& share : shares) {
        if (share.outOfMemory) {
            share.outOfMemory = false;
            decodeShare(share, out);
        }
    }
    std::size_t length = 0;
    bool decoded = true;
    std::optional<std::size_t> cut;
    for (const PayloadShare& share : shares) {
        decoded = decoded && share.decoded;
        if (cut.has_value()) {
            continue;
        }
        if (share.outAt != length) {
            std::memmove(out + length, out + share.outAt, share.written);
        }
        if (share.zeroAt != std::string_view::npos) {
            cut = length + share.zeroAt;
        }
        length += share.written;
    }
    if (!decoded) {
        return std::optional<std::size_t>();
    }
    return std::optional<std::size_t>(cut.value_or(length));
}

} // namespace

std::optional<std::size_t> writeDisplayBytes(const XmlElement* source,
                                             const DisplayBytesStorage& allocate,
                                             const DecodeSharing& sharing) {
    const std::size_t capacity = decodedBound(source);
    char* const text = allocate(capacity);
    if (source != nullptr && source->hasText() && !source->rawTextHasReferences() &&
        source->rawText().size() >= sharing.fromPayload) {
        if (const auto shared = decodeShared(source->rawText(), text, sharing);
            shared.has_value()) {
            return *shared;
        }
    }
    std::size_t written = 0;
    const bool decoded = decodeUpToZero(source, [&](std::span<const unsigned char> block, bool) {
        if (block.size() > capacity - written) {
            throw std::length_error("display text outgrew its storage");
        }
        if (!block.empty()) {
            std::memcpy(text + written, block.data(), block.size());
            written += block.size();
        }
    });
    if (!decoded) {
        return std::nullopt;
    }
    return written;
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

bool DisplayTextUtf8::read(const XmlElement* source, std::string& text) {
    bytes_.clear();
    bytes_.reserve(decodedBound(source));
    const bool decoded = decodeUpToZero(source, [this](std::span<const unsigned char> block, bool) {
        bytes_.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    if (!decoded) {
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
    const SingleByteTable* const table = codePage_.utf8Table();
    if (table != nullptr) {
        if (allAscii(bytes_)) {
            text.swap(bytes_);
            return true;
        }
        // At most three bytes a byte, and decodeSingleByte's room past them.
        text.resize(bytes_.size() * 3 + 3);
        const auto* const s = reinterpret_cast<const unsigned char*>(bytes_.data());
        const char* const end = decodeSingleByte(*table, s, s + bytes_.size(), text.data());
        text.resize(static_cast<std::size_t>(end - text.data()));
        return true;
    }
    // Every other page reads as the viewer's reader reads it, then to UTF-8.
    units_.resize(bytes_.size() + kDisplayTextSlack);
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

std::optional<std::size_t> sourceDecodedSize(const XmlElement* source) {
    if (source == nullptr || !source->hasText()) {
        return 0;
    }
    if (!source->rawTextHasReferences()) {
        return decodedSize(source->rawText(), true);
    }
    // The payload is the element text less its line feeds; a CR that a
    // reference wrote stays, and fails it as the decoder fails it.
    std::string text = GetNodeText(source);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return decodedSize(text);
}

} // namespace yrt
