#include "base64.h"
#include "base64_text.h"
#include "entry_by_key.h"
#include "entry_text.h"
#include "project_index.h"
#include "reference_base64.h"
#include "reference_key.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace yrt;
using yrt::reference::entryContent;
using yrt::reference::entryDisplayText;
using yrt::test::loads;

namespace {

// The display text of the one entry of a file whose source holds payload.
std::u16string shown(const std::string& payload, int codePage = 1252) {
    XmlDocument document;
    EXPECT_TRUE(loads(document, "<project><files><file><name>e</name><source>" + payload +
                                    "</source></file></files></project>"));
    return entryDisplayText(document, reference::selectionKey(FileList::Files, "e"),
                            CodePage(codePage));
}

struct ShownCase {
    const char* name;
    std::string payload;
    std::u16string text;
};

void PrintTo(const ShownCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.payload);
}

class DisplayText : public testing::TestWithParam<ShownCase> {};

TEST_P(DisplayText, AsTheSourceViewShowsIt) {
    EXPECT_EQ(shown(GetParam().payload), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayText,
    testing::Values(
        ShownCase{"plain", "QUJD", u"ABC"}, ShownCase{"one", "QQ==", u"A"},
        ShownCase{"two", "QUI=", u"AB"}, ShownCase{"four", "QUJDRA==", u"ABCD"},
        ShownCase{"leftover", "QR==", u"A"}, ShownCase{"padded_middle", "QQ==QUI=", u"AAB"},
        ShownCase{"lf_lines", "QUJD\nQUJD", u"ABCABC"},
        ShownCase{"crlf_lines", "QUJD\r\nQUJD\r\n", u"ABCABC"},
        ShownCase{"cr_lines", "QU\rJD", u"ABC"},
        ShownCase{"odd_line_lengths", "Q\nUJ\r\nD", u"ABC"},
        ShownCase{"only_line_ends", "\r\n\n\r", u""}, ShownCase{"indented", "\n    QUJD\n", u""},
        ShownCase{"tab", "\tQUJD", u""}, ShownCase{"trailing_space", "QUJD ", u""},
        ShownCase{"length_3", "QUJ", u""}, ShownCase{"url_safe", "QU-_", u""},
        ShownCase{"empty", "", u""}, ShownCase{"cdata_only", "<![CDATA[QUJD]]>", u""},
        ShownCase{"comment_cuts_whole_groups", "QUJD<!-- c -->QUJD", u"ABC"},
        ShownCase{"comment_cuts_mid_group", "QUJDQQ<!-- c -->==", u""},
        ShownCase{"references", "QU&#74;D&#13;&#10;QUJD", u"ABCABC"},
        ShownCase{"crlf_text", "YQ0KYg==", u"a\r\nb"}, ShownCase{"e9_in_1252", "6Q==", u"\u00E9"},
        ShownCase{"utf8_as_1252", "77u/w6k=", u"\u00EF\u00BB\u00BF\u00C3\u00A9"},
        ShownCase{"cut_at_zero", "YQBi", u"a"},
        ShownCase{"utf16_latin", "//5BAEIA", u"\u00FF\u00FEA"},
        ShownCase{"bad_group_after_zero", "YQBiQUJ*", u""}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

TEST(DisplayText, CodePageDecidesTheCharacters) {
    EXPECT_EQ(shown("6Q==", 1251), u"\u0439");
    EXPECT_EQ(shown("gqA=", 932), u"\u3042");
}

TEST(DisplayText, MissingSourceAndUnknownKeyShowNothing) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<project><files><file><name>n</name></file></files></project>"));
    const CodePage page(1252);
    EXPECT_EQ(entryDisplayText(document, reference::selectionKey(FileList::Files, "n"), page), u"");
    EXPECT_EQ(entryDisplayText(document, reference::selectionKey(FileList::Files, "other"), page),
              u"");
    EXPECT_EQ(entryContent(document, reference::selectionKey(FileList::Files, "n")), std::string());
}

TEST(DisplayText, LongPayloadAcrossBlocksAndExactMultiple) {
    // Two whole input blocks of Base64 characters in lines of 76 with CR LF.
    const std::size_t length = 2 * yrt::Base64Decoder::kInputBlock;
    std::string payload, expected;
    std::u16string expectedText;
    for (std::size_t i = 0; i < length / 4; ++i) {
        payload += "QUJD";
        if ((i + 1) % 19 == 0) {
            payload += "\r\n";
        }
        expectedText += u"ABC";
    }
    EXPECT_EQ(shown(payload), expectedText);
    EXPECT_EQ(shown(payload + "QQ=="), expectedText + u"A");
}

TEST(Base64DecodeInterface, LeavesTheOutputOnFailure) {
    std::u16string decoded = u"before";
    EXPECT_FALSE(test::Base64Decode("QUJ", decoded, CodePage(1252)));
    EXPECT_EQ(decoded, u"before");
    EXPECT_TRUE(test::Base64Decode("YQBi", decoded, CodePage(1252)));
    EXPECT_EQ(decoded, std::u16string(u"a\0b", 3)); // the zero stays; the view cuts it
}

TEST(EntryContent, BytesAsTheyAreOrNothing) {
    XmlDocument document;
    ASSERT_TRUE(loads(document,
                      "<project><files><file><name>a</name><source>YQBi\r\n/w==</source></file>"
                      "<file><name>b</name><source>QUJ</source></file></files></project>"));
    EXPECT_EQ(entryContent(document, reference::selectionKey(FileList::Files, "a")),
              std::string("a\0b\xFF", 4));
    EXPECT_EQ(entryContent(document, reference::selectionKey(FileList::Files, "b")), std::nullopt);
}

// --- the decoded bytes, on several threads ---------------------------------

// The payload read plainly: line ends out, the rules a group at a time, cut
// at the first zero byte.
std::optional<std::string> plainBytes(std::string raw) {
    raw.erase(std::remove_if(raw.begin(), raw.end(), [](char c) { return c == '\r' || c == '\n'; }),
              raw.end());
    std::string bytes;
    if (!reference::decodeBase64(raw, bytes)) {
        return std::nullopt;
    }
    return bytes.substr(0, bytes.find('\0'));
}

// Base64 of pieces one after the other (each padded where it ends), broken
// into lines of length with line ends of one kind.
std::string payloadOf(const std::vector<std::string>& pieces, std::size_t lineLength,
                      const std::string& lineEnd) {
    std::string encoded;
    for (const std::string& piece : pieces) {
        encoded += reference::encodeBase64(piece);
    }
    std::string raw;
    for (std::size_t at = 0; at < encoded.size(); at += lineLength) {
        raw += encoded.substr(at, lineLength);
        raw += lineEnd;
    }
    return raw;
}

std::optional<std::string> displayBytes(const XmlElement* source, const DecodeSharing& sharing) {
    std::vector<char> storage;
    const std::optional<std::size_t> length = writeDisplayBytes(
        source,
        [&storage](std::size_t bytes) {
            storage.assign(bytes + 1, '#');
            return storage.data();
        },
        sharing);
    if (!length) {
        return std::nullopt;
    }
    return std::string(storage.data(), *length);
}

// Shared between threads in any number of shares, a payload decodes as it
// does read plainly: with padded groups in the middle (so that a share's
// bytes move down to meet the ones before), zero bytes anywhere (the text
// ends at the first, and a bad group after it still fails it all), a bad
// byte or a missing character in any share, and lines of any length and
// line end, a cut falling inside a line end or a group.
TEST(DisplayBytes, SharedDecodeReadsAsThePlainDecode) {
    std::mt19937_64 random(25);
    const auto below = [&random](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    const std::string lineEnds[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
    const std::size_t lineLengths[] = {1, 3, 4, 7, 76, 1000, 100000};
    std::size_t checked = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> pieces(1 + below(6));
        for (std::string& piece : pieces) {
            piece.resize(below(round % 10 == 0 ? 200000 : 3000));
            for (char& byte : piece) {
                byte = static_cast<char>(1 + below(255));
            }
            if (!piece.empty() && below(4) == 0) {
                piece[below(piece.size())] = '\0';
            }
        }
        std::string raw = payloadOf(pieces, lineLengths[below(std::size(lineLengths))],
                                    lineEnds[below(std::size(lineEnds))]);
        switch (below(8)) {
        case 0:
            if (!raw.empty()) {
                raw[below(raw.size())] = '-';
            }
            break;
        case 1:
            if (const std::size_t at = raw.find_last_not_of("\r\n"); at != std::string::npos) {
                raw.erase(below(at + 1), 1);
            }
            break;
        default:
            break;
        }
        auto document = std::make_shared<XmlDocument>();
        ASSERT_TRUE(loads(*document, "<project><files><file><name>e</name><source>" + raw +
                                         "</source></file></files></project>"));
        const ProjectIndex index(document);
        const XmlElement* source = index.source(0);
        const std::optional<std::string> expected = plainBytes(raw);
        ASSERT_EQ(displayBytes(source, {std::string::npos, 0}), expected) << "round " << round;
        for (const std::size_t shares : {2, 3, 5, 8, 16}) {
            ASSERT_EQ(displayBytes(source, {0, shares}), expected)
                << "round " << round << ", " << shares << " shares";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 1500U);
}

// A payload too short for its shares, or one whose share holds line ends
// alone, decodes in one piece all the same.
TEST(DisplayBytes, SharesOfNothingDecodeWhole) {
    const std::string cases[] = {"",         "QUJD",
                                 "QQ==QUI=", "QU\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nJD",
                                 "QUJ",      std::string(64, '\n') + "QUJD"};
    for (const std::string& raw : cases) {
        auto document = std::make_shared<XmlDocument>();
        ASSERT_TRUE(loads(*document, "<project><files><file><name>e</name><source>" + raw +
                                         "</source></file></files></project>"));
        const ProjectIndex index(document);
        for (const std::size_t shares : {2, 8, 16}) {
            EXPECT_EQ(displayBytes(index.source(0), {0, shares}), plainBytes(raw))
                << testing::PrintToString(raw) << ", " << shares << " shares";
        }
    }
}

// The size without a decode is the length of the bytes, for a raw run, a
// run with references (a CR written as &#13; stays in the payload and
// fails it, as the decoder fails it), CR LF line ends, no source, an empty
// one and a payload that does not decode.
TEST(EntryContent, SizeWithoutDecodingIsTheLengthOfTheBytes) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<project><files>"
                                "<file><name>raw</name><source>YQBi\r\n/w==\nQUI=</source></file>"
                                "<file><name>refs</name><source>QU&#74;D&#10;QQ==</source></file>"
                                "<file><name>cr</name><source>QUJD&#13;QQ==</source></file>"
                                "<file><name>bad</name><source>QUJ</source></file>"
                                "<file><name>empty</name><source></source></file>"
                                "<file><name>none</name></file>"
                                "</files></project>"));
    for (const char* name : {"raw", "refs", "cr", "bad", "empty", "none"}) {
        const std::string key = reference::selectionKey(FileList::Files, name);
        const XmlElement* source = FindSourceNode(document, key);
        const std::optional<std::string> bytes = sourceContent(source);
        EXPECT_EQ(sourceDecodedSize(source), bytes ? std::optional(bytes->size()) : std::nullopt)
            << name;
    }
}

} // namespace
