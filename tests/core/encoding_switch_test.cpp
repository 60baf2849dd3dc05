// Files that change encoding at XML declarations, read whole and with the
// converted text cut into pieces of every small size.
#include "file_encoding.h"
#include "test_support.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace yrt;

namespace {

// Every name element's text, in document order.
std::vector<std::string> namesOf(const XmlDocument& document) {
    std::vector<std::string> names;
    for (const XmlElement* node = document.root().firstChild(); node != nullptr;
         node = node->nextInDocumentOrder()) {
        if (node->name() == "name") {
            names.push_back(GetNodeText(node));
        }
    }
    return names;
}

// The reading options every document is loaded with: the product's, and
// fixed or doubling pieces that start at every size up to 17 bytes.
std::vector<ReaderOptions> everyPieceSize() {
    std::vector<ReaderOptions> all{ReaderOptions{}};
    for (std::size_t piece = 1; piece <= 17; ++piece) {
        all.push_back(ReaderOptions{piece, false});
        all.push_back(ReaderOptions{piece, true});
    }
    return all;
}

std::string describe(const ReaderOptions& options) {
    return "pieces of " + std::to_string(options.firstPiece) +
           (options.piecesDouble ? ", doubling" : "");
}

std::string utf16le(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

std::string utf16be(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

std::string utf32le(std::u32string_view text) {
    std::string out;
    for (const char32_t code : text) {
        for (int shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>((code >> shift) & 0xFF);
        }
    }
    return out;
}

const std::string kCCaron = "\xC4\x8D";    // U+010D
const std::string kA = "\xE3\x81\x82";     // U+3042
const std::string kEAcute = "\xC3\xA9";    // U+00E9
const std::string kCyrillicA = "\xD0\x90"; // U+0410
const std::string kReplacement = "\xEF\xBF\xBD";
// An ISO-2022-JP escape sequence that is also two UTF-16LE characters.
const std::string kEscapeInUtf16("\x1B(B\x00", 4);

struct SwitchCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> names;
};

void PrintTo(const SwitchCase& c, std::ostream* out) {
    *out << c.name;
}

class EncodingSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(EncodingSwitches, ReadAlikeInEveryPieceSize) {
    for (const ReaderOptions& options : everyPieceSize()) {
        XmlDocument document;
        ASSERT_TRUE(document.load(test::bufferOf(GetParam().bytes), options)) << describe(options);
        EXPECT_EQ(namesOf(document), GetParam().names) << describe(options);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodingSwitches,
    testing::Values(
        SwitchCase{"through_every_kind",
                   "<?xml encoding=\"windows-1250\"?><a><name>\xE8</name></a>"
                   "<?xml encoding=\"iso-2022-jp\"?><a><name>\x1B$B$\"\x1B(B</name></a>"
                   "<?xml encoding=\"shift-jis\"?><a><name>\x82\xA0</name></a>"
                   "<?xml encoding=\"euc-jp\"?><a><name>\xA4\xA2</name></a>"
                   "<?xml encoding=\"utf-16\"?>" +
                       utf16le(u"<a><name>\u010D</name></a><?xml encoding=\"utf-8\"?>") +
                       "<a><name>\xC4\x8D</name></a>",
                   {kCCaron, kA, kA, kA, kCCaron, kCCaron}},
        // In ISO-2022-JP escape sequences may stand inside the "?>"; those
        // right after it are bytes of the next encoding (here UTF-16, where
        // they are the character U+281B and a B).
        SwitchCase{"iso_2022_jp_escapes_around_the_end",
                   "<?xml encoding=\"iso-2022-jp\"?><a><name>\x1B$B$\"\x1B(B</name></a>"
                   "<?xml encoding=\"utf-16\"?\x1B(J\x1B(B>" +
                       kEscapeInUtf16 + utf16le(u"<a><name>\u010D</name></a>"),
                   {kA, kCCaron}},
        // The same where the text before the declaration is still open
        // when a piece ends after a "?>", so the next piece runs past it.
        SwitchCase{"iso_2022_jp_declaration_after_open_text",
                   "<?xml encoding=\"iso-2022-jp\"?><a><name>\x1B$B$\"\x1B(B</name></a>x?>y"
                   "<?xml encoding=\"utf-16\"?>" +
                       kEscapeInUtf16 + utf16le(u"<a><name>\u010D</name></a>"),
                   {kA, kCCaron}},
        SwitchCase{"declaration_after_comment_full_of_ends",
                   "<?xml encoding=\"windows-1251\"?><!-- ?> ?> ?>?>?> --><a><name>\xC0</name></a>"
                   "<?pi ?><?xml encoding=\"windows-1252\"?><a><name>\xE9</name></a>",
                   {kCyrillicA, kEAcute}},
        SwitchCase{"utf16be_mark_then_code_page_then_utf16_again",
                   "\xFE\xFF" + utf16be(u"<?xml encoding=\"windows-1252\"?>") +
                       "<a><name>\xE9</name></a><?xml encoding=\"utf-16\"?>" +
                       utf16be(u"<a><name>\u010D</name></a>"),
                   {kEAcute, kCCaron}},
        SwitchCase{"utf32le_mark_then_code_page",
                   std::string("\xFF\xFE\x00\x00", 4) +
                       utf32le(U"<a><name>\U0001F600</name></a><?xml encoding=\"windows-1251\"?>") +
                       "<a><name>\xC0</name></a>",
                   {"\xF0\x9F\x98\x80", kCyrillicA}},
        // Declared again, ISO-2022-JP starts over in ASCII, where 5C is the
        // backslash; in JIS X 0201 Roman it is the yen sign.
        SwitchCase{"iso_2022_jp_declared_again_starts_over",
                   "<?xml encoding=\"iso-2022-jp\"?>\x1B(J<a><name>\\</name></a>"
                   "<?xml encoding=\"iso-2022-jp\"?><a><name>\\</name></a>",
                   {"\xC2\xA5", "\\"}}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST(EncodingSwitches, EmptyIso2022JpShiftsGiveNoCharacters) {
    std::string shifts;
    for (int i = 0; i < 500; ++i) {
        shifts += "\x1B$B\x1B(B\x1B(J";
    }
    const std::string head = "<?xml encoding=\"iso-2022-jp\"?><project><name>";
    for (const ReaderOptions& options : everyPieceSize()) {
        XmlDocument document;
        ASSERT_TRUE(document.load(
            test::bufferOf(head + "a" + shifts + "\x1B(Bb\x80</name></project>"), options));
        // The invalid byte still gives U+FFFD.
        EXPECT_EQ(namesOf(document), std::vector<std::string>{"ab" + kReplacement})
            << describe(options);
    }
}

// A declaration written in the encoding in force where it stands: UTF-16
// (little-endian, as a file without a mark reads it) or ASCII.
void appendDeclaration(std::string& out, std::string_view name, bool inUtf16) {
    const std::string text = "<?xml encoding=\"" + std::string(name) + "\"?>";
    if (!inUtf16) {
        out += text;
        return;
    }
    for (const char c : text) {
        out += c;
        out += '\0';
    }
}

TEST(EncodingSwitches, StormOfDeclarationsEndsInTheLastEncoding) {
    // Thousands of switches among every declared encoding, each a small
    // name written in the encoding in force; the converters opened for one
    // encoding serve it again and again.
    std::mt19937 random(3);
    const auto names = declaredEncodings();
    std::string bytes = "<r/>";
    std::vector<std::string> expected;
    std::string_view current = "utf-8";
    for (int i = 0; i < 3000; ++i) {
        std::string_view next;
        do {
            next = names[random() % names.size()].name;
        } while (next == current && next != "iso-2022-jp");
        appendDeclaration(bytes, next, current == "utf-16");
        current = next;
        if (i % 10 == 0) {
            const std::string element = "<a><name>n" + std::to_string(i) + "</name></a>";
            if (current == "utf-16") {
                appendDeclaration(bytes, "utf-8", true);
                current = "utf-8";
            }
            bytes += element;
            expected.push_back("n" + std::to_string(i));
        }
    }
    appendDeclaration(bytes, "windows-1252", current == "utf-16");
    bytes += "<a><name>\xE9</name></a>";
    expected.push_back(kEAcute);
    for (const ReaderOptions& options : {ReaderOptions{}, ReaderOptions{1, false},
                                         ReaderOptions{7, false}, ReaderOptions{3, true}}) {
        XmlDocument document;
        ASSERT_TRUE(document.load(test::bufferOf(bytes), options)) << describe(options);
        EXPECT_EQ(namesOf(document), expected) << describe(options);
    }
}

// text written times times over.
std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    out += text;
    while (out.size() * 2 <= text.size() * times) {
        out += out;
    }
    out.append(out.data(), text.size() * times - out.size());
    return out;
}

std::string asUtf16(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(EncodingSwitches, LargeConvertedPartsThenSwitchesReadAsWritten) {
    // Megabytes of converted text: whole pages of the file already
    // converted become pages of the converted text, and what follows each
    // switch must still read as written, whether the piece that held the
    // declaration ended right after it or, after open text, ran on past it
    // (and there, in steps, over pages handed over before the end of the
    // piece had been read).
    const std::size_t repeats = 1'000'000; // about 6 MB of each kind
    const std::string cafeUtf8 = repeated("caf\xC3\xA9 ", repeats);
    const std::string zheUtf8 = repeated("\xD0\x96\xD0\xB0 ", repeats);
    const std::string cafe1252 = repeated("caf\xE9 ", repeats);
    const std::string cafeUtf16 = repeated(asUtf16("caf\xE9 "), repeats);
    const std::string zhe1251 = repeated("\xC6\xE0 ", repeats);
    // Before the declarations: nothing, open text, and open text long
    // enough that the piece after it is converted in several steps.
    for (const std::string& before :
         {std::string(), std::string("x?>y"), "x?>" + std::string(3'000'000, 'y')}) {
        const std::string tail = "<?xml encoding=\"windows-1251\"?><a><name>" + zhe1251 +
                                 "</name></a>" + before +
                                 "<?xml encoding=\"utf-8\"?><a><name>\xC4\x8D</name></a>";
        const std::vector<std::string> expected{cafeUtf8, zheUtf8, kCCaron};
        for (const std::string& file :
             {"<?xml encoding=\"windows-1252\"?><a><name>" + cafe1252 + "</name></a>" + before +
                  "<?xml encoding=\"utf-8\"?>" + tail,
              "<?xml encoding=\"utf-16\"?>" + asUtf16("<a><name>") + cafeUtf16 +
                  asUtf16("</name></a>" + before + "<?xml encoding=\"utf-8\"?>") + tail}) {
            XmlDocument document;
            ASSERT_TRUE(document.load(test::bufferOf(file)));
            EXPECT_EQ(namesOf(document), expected) << "after " << before.size() << " bytes of text";
        }
    }
}

} // namespace
