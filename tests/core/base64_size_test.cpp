// The size told from the Base64 alone, held against what the decoder
// itself makes of the same text, on every rule of the decoding and on
// random texts that mix them; and the piece marks, against decoding the
// text from each mark on.
#include "base64.h"
#include "base64_size.h"
#include "project_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// What the decoder gives: the bytes' count, or nothing when it fails.
std::optional<std::size_t> decodedByDecoder(std::string_view text, bool skipLineEnds) {
    std::size_t bytes = 0;
    yrt::Base64Decoder decoder(
        [&bytes](std::span<const unsigned char> block) { bytes += block.size(); });
    if (!decoder.feed(text, skipLineEnds) || !decoder.finish()) {
        return std::nullopt;
    }
    return bytes;
}

// The decoder's bytes, line ends passed over; false when it fails.
bool decodeSkipping(std::string_view text, std::string& bytes) {
    bytes.clear();
    yrt::Base64Decoder decoder([&bytes](std::span<const unsigned char> block) {
        bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    return decoder.feed(text, true) && decoder.finish();
}

TEST(DecodedSize, AgreesWithTheDecoderOnEveryRule) {
    const std::vector<std::string> texts = {
        "",
        "QUJD",
        "QQ==",
        "QUI=",
        "QUJDRA==",
        "QR==",
        "QUJ=",
        "QQ==QUI=",
        // a length that is no multiple of 4
        "Q",
        "QU",
        "QUJ",
        "QUJDR",
        // "=" where a group may not hold it
        "=QUJ",
        "Q=JD",
        "QU=D",
        "====",
        "Q===",
        "QU=\x3D"
        "QUJD",
        "QUJD=",
        "QUJD==",
        // bytes outside the alphabet, the URL-safe ones too
        "QU-D",
        "QU_D",
        "QUJ\x80",
        "QU D",
        "QUJD ",
        " QUJD",
        "QU\tD",
        std::string("QU\0D", 4),
        // line ends, which only a decoder that passes them over allows
        "QU\r\nJD",
        "QUJD\n",
        "\r\n",
        "\rQ\nU\r\nJ\nD",
        "QQ=\r\n=",
        // all 64 values
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
    };
    for (const std::string& text : texts) {
        for (const bool skip : {false, true}) {
            EXPECT_EQ(yrt::decodedSize(text, skip), decodedByDecoder(text, skip))
                << testing::PrintToString(text) << " skipLineEnds " << skip;
        }
    }
}

TEST(DecodedSize, AgreesWithTheDecoderOnRandomTexts) {
    std::mt19937 random(29);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::uniform_int_distribution<int> choice(0, 99);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> groups(0, 40);
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        for (int g = groups(random); g > 0; --g) {
            for (int place = 0; place < 4; ++place) {
                const int pick = choice(random);
                text += pick < 85   ? alphabet[letter(random)]
                        : pick < 95 ? '='
                        : pick < 98 ? (pick == 96 ? '\r' : '\n')
                                    : '-';
            }
        }
        if (choice(random) < 5 && !text.empty()) {
            text.pop_back();
        }
        const bool skip = choice(random) < 50;
        ASSERT_EQ(yrt::decodedSize(text, skip), decodedByDecoder(text, skip))
            << testing::PrintToString(text) << " skipLineEnds " << skip;
    }
}

// Decoding from any mark gives the tail of the whole decoding, and the
// marks stand every `every` characters, line ends not counted.
TEST(DecodedSize, MarksStartPiecesThatDecodeOnTheirOwn) {
    std::mt19937 random(7);
    std::string bytes(5000, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    // Padded groups inside, and line ends of both kinds.
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 1 + at % 97) {
        text += yrt::test::toBase64(bytes.substr(at, 1 + at % 97));
        text += at % 3 == 0 ? "\r\n" : "\n";
    }
    std::string whole;
    ASSERT_TRUE(decodeSkipping(text, whole));
    for (const std::size_t every : {4, 8, 64, 1000, 4096}) {
        std::vector<yrt::PayloadMark> marks;
        const auto size = yrt::decodedSize(
            text, true, every, [&](const yrt::PayloadMark& mark) { marks.push_back(mark); });
        ASSERT_EQ(size, whole.size());
        std::size_t characters = 0;
        for (const char c : text) {
            characters += c != '\r' && c != '\n';
        }
        EXPECT_EQ(marks.size(), (characters - 1) / every) << every;
        for (const yrt::PayloadMark& mark : marks) {
            std::string tail;
            ASSERT_TRUE(decodeSkipping(text.substr(mark.textOffset), tail));
            EXPECT_EQ(tail, whole.substr(mark.decodedOffset)) << every << " " << mark.textOffset;
            EXPECT_NE(text[mark.textOffset], '\r');
            EXPECT_NE(text[mark.textOffset], '\n');
        }
    }
}

} // namespace
