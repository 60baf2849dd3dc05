/*
 * Checks the conversion of declared and byte-order-marked encodings to UTF-8, both in one call and
 * through an incremental converter fed in small pieces. Small tables give exact bytes and their
 * expected UTF-8, while the single-byte and UTF-16/32 loops are compared with ICU on generated
 * samples. The piece tests share one helper that converts until the converter reports it has
 * finished, and one largest piece size. A last group checks the mapping back from converted text
 * to source bytes, the search for the end of a declaration, and the reuse of one converter across
 * encodings.
 */
#include "incremental_converter.h"
#include "test_support.h"
#include "utf8.h"
#include "whole_conversion.h"
#include "xml_reader.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace yrt;

namespace {

std::string converted(std::string_view bytes, const Encoding& encoding) {
    const ByteBuffer out = convertToUtf8(bytes, encoding);
    return {out.data(), out.size()};
}

// Both byte orders are tried for each name, so a name whose encoding ignores the flag has to give
// the same result twice.
TEST(Encodings, EveryDeclaredNameOpensAndConvertsAscii) {
    for (const DeclaredEncoding& entry : declaredEncodings()) {
        for (const bool bigEndian : {false, true}) {
            const auto encoding = encodingForDeclaredName(entry.name, bigEndian);
            ASSERT_TRUE(encoding.has_value()) << entry.name;
            // Two-byte encodings need their ASCII spelled as units, such as 00 61 00 62 for "ab"
            // in big-endian order. The others take the ASCII bytes as they are.
            if (encoding->unitWidth == 2) {
                // The explicit length 4 is needed because the strings hold NUL bytes: without it
                // "\0a\0b" would become an empty string and "a\0b\0" just "a".
                const std::string ascii =
                    bigEndian ? std::string("\0a\0b", 4) : std::string("a\0b\0", 4);
                EXPECT_EQ(converted(ascii, *encoding), "ab") << entry.name;
            } else {
                EXPECT_EQ(converted("<a>", *encoding), "<a>") << entry.name;
            }
        }
    }
}

// Only case is forgiven. An underscore for a hyphen, a missing hyphen, a leading space or an empty
// name all have to give no encoding.
TEST(Encodings, DeclaredNamesCompareWithoutCaseAndOthersAreUnknown) {
    EXPECT_TRUE(encodingForDeclaredName("WINDOWS-1250", false).has_value());
    EXPECT_TRUE(encodingForDeclaredName("Shift-JIS", false).has_value());
    EXPECT_TRUE(encodingForDeclaredName("UTF-8", false).has_value());
    for (const char* unknown : {"latin1", "utf8", "shift_jis", "windows-1249", "iso-8859-10",
                                "us-ascii", "utf-32", " utf-8", ""}) {
        EXPECT_FALSE(encodingForDeclaredName(unknown, false).has_value()) << unknown;
    }
}

// The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the longer one has to be
// tried first; otherwise the first case would come back as UTF-16LE with length 2. The big-endian
// UTF-32 mark is not recognised and gives UTF-8 with length 0, just as text without a mark does.
TEST(Encodings, ByteOrderMarksInTheirOrder) {
    using namespace std::string_view_literals;
    struct Case {
        // Built from sv literals, which take their length from the literal and so keep the NUL
        // bytes inside the marks.
        std::string_view bytes;
        const char* icuName; // nullptr: UTF-8
        // Bytes taken up by the mark itself, not counting the "<" after it; 0 where there is no
        // mark.
        std::size_t length;
    };
    for (const Case& c :
         {Case{"\xFF\xFE\x00\x00<"sv, "UTF-32LE", 4}, Case{"\xFF\xFE<\x00"sv, "UTF-16LE", 2},
          Case{"\xFE\xFF\x00<"sv, "UTF-16BE", 2}, Case{"\xEF\xBB\xBF<"sv, nullptr, 3},
          Case{"<a/>"sv, nullptr, 0}, Case{"\x00\x00\xFE\xFF"sv, nullptr, 0},
          Case{""sv, nullptr, 0}}) {
        const ByteOrderMark mark = detectByteOrderMark(c.bytes);
        EXPECT_EQ(mark.length, c.length);
        if (c.icuName == nullptr) {
            EXPECT_EQ(mark.encoding.kind, Encoding::Kind::Utf8);
        } else {
            // Compares the characters of the names, since equal names need not be the same
            // pointer.
            EXPECT_STREQ(mark.encoding.icuName, c.icuName);
        }
    }
}

// One row of the table: bytes in the named encoding and the UTF-8 they must give. Both are written
// as raw bytes, so the source file's own encoding has no effect.
struct LegacyCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter; without it, a
// failure would show the struct as a dump of its raw bytes.
void PrintTo(const LegacyCase& c, std::ostream* out) {
    *out << c.name;
}

class LegacyEncodings : public testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyEncodings, DecodeAsTheirCodePagesDo) {
    const auto encoding = encodingForDeclaredName(GetParam().name, false);
    // Has to be fatal, because the next statement dereferences the optional.
    ASSERT_TRUE(encoding.has_value());
    EXPECT_EQ(converted(GetParam().bytes, *encoding), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LegacyEncodings,
    testing::Values(LegacyCase{"windows-1250", "\xE8", "\xC4\x8D"}, // U+010D
                    LegacyCase{"windows-1251", "\xC0", "\xD0\x90"}, // U+0410
                    LegacyCase{"windows-1252", "\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},
                    LegacyCase{"windows-1253", "\xD2", "\xEF\xBF\xBD"}, // unassigned: U+FFFD
                    LegacyCase{"iso-8859-1", "\xE9", "\xC3\xA9"},
                    LegacyCase{"iso-8859-5", "\xB0", "\xD0\x90"},
                    LegacyCase{"iso-8859-9", "\xFD", "\xC4\xB1"}, // U+0131
                    LegacyCase{"shift-jis", "\x5C", "\\"},        // code page 932, not JIS yen
                    LegacyCase{"shift-jis", "\x81\x60", "\xEF\xBD\x9E"}, // U+FF5E
                    LegacyCase{"shift-jis", "\x87\x40", "\xE2\x91\xA0"}, // U+2460
                    LegacyCase{"shift-jis", "\xB1", "\xEF\xBD\xB1"},     // half-width katakana
                    LegacyCase{"shift-jis", "\x82\xA0", "\xE3\x81\x82"}, // U+3042
                    LegacyCase{"euc-jp", "\xA4\xA2", "\xE3\x81\x82"},
                    LegacyCase{"euc-jp", "\x8E\xB1", "\xEF\xBD\xB1"},
                    LegacyCase{"iso-2022-jp", "a\x1B$B$\"\x1B(Bb",
                               "a\xE3\x81\x82"
                               "b"},
                    LegacyCase{"iso-2022-jp", "\x1B(I1\x1B(B", "\xEF\xBD\xB1"}),
    [](const testing::TestParamInfo<LegacyCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique. Several rows share an encoding, so the index is added: the first Shift-JIS row
        // becomes "shift_jis_7".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name + "_" + std::to_string(info.index);
    });

// The bytes 3D D8 00 DE are the units D83D DE00, a pair that makes U+1F600. In the second check
// D83D is followed by an ordinary "a": the lone half becomes U+FFFD and the "a" must survive, not
// be swallowed as the missing half.
TEST(Encodings, Utf16SurrogatePairsAndLoneSurrogates) {
    const auto le = *encodingForDeclaredName("utf-16", false);
    EXPECT_EQ(converted(std::string("\x3D\xD8\x00\xDE", 4), le), "\xF0\x9F\x98\x80");
    EXPECT_EQ(converted(std::string("\x3D\xD8"
                                    "a\x00",
                                    4),
                        le),
              "\xEF\xBF\xBD"
              "a");
}

// What the bytes give in pieces of piece bytes (0: in one piece).
std::string convertedInPieces(std::string_view bytes, const Encoding& encoding, std::size_t piece) {
    // Sized for the whole output up front, as the successive calls below all add to this one
    // buffer. The extra 8 leaves some room even when bytes is empty.
    ByteBuffer out(bytes.size() * IncrementalConverter::kMaxGrowth + 8);
    IncrementalConverter converter(bytes, encoding);
    // Ends only when the converter says so, so each call has to make progress, even with a piece
    // of 1 that falls inside a character or an escape sequence. Empty input with piece 0 asks for
    // 0 bytes and must still reach the finished state.
    while (!converter.finished()) {
        converter.convert(piece == 0 ? bytes.size() : piece, out);
    }
    return {out.data(), out.size()};
}

// The piece sizes every conversion is checked in.
constexpr std::size_t kLargestPiece = 17;

// ICU's own reading, each invalid or unmapped sequence one U+FFFD: what our
// conversion must give wherever it does not go through ICU itself.
void replaceInvalid(const void* /*context*/, UConverterToUnicodeArgs* args,
                    const char* /*codeUnits*/, int32_t /*length*/, UConverterCallbackReason reason,
                    UErrorCode* status) {
    // ICU also calls this on reset and close, with reasons that come after UCNV_IRREGULAR in the
    // enum. Those must write nothing, or stray replacement characters would turn up in the output.
    if (reason <= UCNV_IRREGULAR) {
        static constexpr UChar kReplacement = 0xFFFD;
        *status = U_ZERO_ERROR;
        // The status must already be cleared here: ICU enters the callback with the error set, and
        // neither this write nor the rest of the conversion would go ahead on a failed status.
        ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
    }
}

// Reads the bytes with ICU alone and returns UTF-8, as the reference for the converter under test.
// Callers pass the complete sample, never a piece of it.
std::string icuReading(std::string_view bytes, const char* icuName) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(icuName, &status);
    // Not fatal, because the ASSERT macros need a function that returns void. If opening failed,
    // the ICU calls below return at once on the failed status.
    EXPECT_TRUE(U_SUCCESS(status)) << icuName;
    ucnv_setToUCallBack(converter, replaceInvalid, nullptr, nullptr, nullptr, &status);
    std::u16string units(bytes.size() * 2 + 4, u'\0');
    UChar* target = units.data();
    const char* source = bytes.data();
    // The flush argument 1 tells ICU that no more input follows, so a character cut off at the end
    // goes to the callback and gives U+FFFD instead of being held back for a later call.
    ucnv_toUnicode(converter, &target, units.data() + units.size(), &source,
                   bytes.data() + bytes.size(), nullptr, 1, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    ucnv_close(converter);
    // ICU has moved target past the last unit written; the rest of the string is still filler and
    // has to go before the conversion to UTF-8.
    units.resize(static_cast<std::size_t>(target - units.data()));
    return utf8::fromUtf16(units);
}

// Makes mismatches readable where the bytes are control characters or broken UTF-8: U+FFFD shows
// as "EF BF BD ". The space after each byte, the last included, also separates the dump from text
// streamed after it.
std::string hex(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // Where char is signed, 0xE8 would be -24 and its shifted value a negative index into the
        // digits.
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        out += ' ';
    }
    return out;
}

// ISO-2022-JP: a shift with no character after it gives nothing; bytes that
// are invalid give U+FFFD.
struct ShiftCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

void PrintTo(const ShiftCase& c, std::ostream* out) {
    *out << c.name;
}

class Iso2022JpShifts : public testing::TestWithParam<ShiftCase> {};

// The whole conversion is checked against the table first, then each piece size against the whole.
// Pieces of 1 byte split every escape sequence and every two-byte character, so shift state and
// half-read characters have to carry over between calls.
TEST_P(Iso2022JpShifts, ReadWholeAndInEveryPieceSize) {
    const Encoding encoding = *encodingForDeclaredName("iso-2022-jp", false);
    const std::string whole = convertedInPieces(GetParam().bytes, encoding, 0);
    EXPECT_EQ(hex(whole), hex(GetParam().utf8));
    for (std::size_t piece = 1; piece <= kLargestPiece; ++piece) {
        EXPECT_EQ(hex(convertedInPieces(GetParam().bytes, encoding, piece)), hex(whole))
            << "pieces of " << piece;
    }
}

const std::string kA = "\xE3\x81\x82"; // U+3042, JIS 0x2422
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

// The number of replacements matters as much as their place. "xx" in the two-byte set is one
// unassigned code, so it gives one U+FFFD and not two, while in "unknown_escape" only the ESC is
// replaced and "(Z" stays as text. A complete shift at the end gives nothing, but one cut after
// "$" gives U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, Iso2022JpShifts,
    testing::Values(ShiftCase{"empty_kanji_run", "a\x1B$B\x1B(Bb", "ab"},
                    ShiftCase{"storm_of_empty_runs", "\x1B$B\x1B(B\x1B$B\x1B(B\x1B$B\x1B(B", ""},
                    ShiftCase{"redundant_ascii_shifts", "a\x1B(B\x1B(B\x1B(Bb", "ab"},
                    ShiftCase{"empty_roman_run", "a\x1B(J\x1B(Bb", "ab"},
                    ShiftCase{"shift_repeated_before_kanji", "\x1B$B\x1B$B$\"\x1B(B", kA},
                    ShiftCase{"shift_repeated_after_kanji", "\x1B$B$\"\x1B$B$\"\x1B(B", kA + kA},
                    ShiftCase{"empty_katakana_run", "\x1B(I\x1B(B1", "1"},
                    ShiftCase{"shift_at_the_end", "a\x1B$B", "a"},
                    ShiftCase{"kanji_then_empty_run", "\x1B$B$\"\x1B(J\x1B(Bz", kA + "z"},
                    ShiftCase{"katakana", "\x1B(I1\x1B(B", "\xEF\xBD\xB1"},
                    // Invalid bytes still give U+FFFD.
                    ShiftCase{"unknown_escape", "\x1B(Z", kReplacementUtf8 + "(Z"},
                    ShiftCase{"eight_bit_byte",
                              "a\x80"
                              "b",
                              "a" + kReplacementUtf8 + "b"},
                    ShiftCase{"unassigned_kanji", "\x1B$Bxx\x1B(B", kReplacementUtf8},
                    ShiftCase{"half_a_kanji_at_the_end", "a\x1B$B$", "a" + kReplacementUtf8},
                    ShiftCase{"escape_cut_at_the_end", "a\x1B$", "a" + kReplacementUtf8},
                    ShiftCase{"invalid_then_empty_run", "\x1B$Bxx\x1B(J\x1B(B", kReplacementUtf8}),
    [](const testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

// Random text for an encoding, with long ASCII runs (the fast loops) and the
// units that are hard to read: surrogates of either half alone or paired,
// values past U+10FFFF, bytes no code page maps, a unit cut at the end.
std::string randomText(std::mt19937& random, std::size_t width, bool bigEndian) {
    // Gives a value from 0 to below - 1, so below must not be 0. The output of mt19937 is fixed by
    // the standard, and a plain remainder keeps the samples the same on every platform, which the
    // standard distributions do not promise.
    const auto pick = [&](std::uint32_t below) {
        return static_cast<std::uint32_t>(random() % below);
    };
    std::string out;
    const auto unit = [&](std::uint32_t value) {
        for (std::size_t i = 0; i < width; ++i) {
            // In little-endian order byte i holds bits 8*i and up; big-endian order counts from
            // the other end. For 0xD83D with width 2 the bytes are 3D D8 or D8 3D.
            const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
            out += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    const std::size_t runs = 1 + pick(12);
    for (std::size_t run = 0; run < runs; ++run) {
        if (pick(2) == 0) {
            const std::size_t length = 1 + pick(70);
            for (std::size_t i = 0; i < length; ++i) {
                // Printable ASCII, 0x20 to 0x7E. Runs go up to 70 units, and pieces of at most 17
                // bytes cut the longer ones at many places.
                unit(0x20 + pick(0x5F));
            }
            continue;
        }
        const std::size_t length = 1 + pick(6);
        for (std::size_t i = 0; i < length; ++i) {
            if (width == 1) {
                unit(pick(256));
                continue;
            }
            // Code units by kind: ASCII, the rest below the surrogates, high halves, low halves,
            // values from 0xE000 to 0xFFFF, a noncharacter, then three kinds that need 32 bits,
            // two of them beyond Unicode. A valid surrogate pair arises only when a high half
            // happens to be followed by a low one.
            const std::uint32_t kinds[] = {pick(0x80),
                                           0x80 + pick(0xD800 - 0x80),
                                           0xD800 + pick(0x400),
                                           0xDC00 + pick(0x400),
                                           0xE000 + pick(0x2000),
                                           0xFFFE,
                                           0x10000 + pick(0x100000),
                                           0x110000 + pick(1000),
                                           0xFFFFFFFF};
            // The order of the array matters: the first six kinds fit in 16 bits, so a two-byte
            // encoding draws from those alone. A new kind has to go on the right side of that
            // boundary, and both counts must follow it.
            const std::uint32_t value = kinds[pick(width == 2 ? 6 : 9)];
            if (width == 2 && value >= 0x10000) {
                continue;
            }
            unit(value);
        }
    }
    // In about a quarter of the samples, adds 1 to width - 1 bytes so that the last unit is
    // incomplete. The width test comes first, since a width of 1 would end in a remainder by 0.
    if (width > 1 && pick(4) == 0) {
        out.append(1 + pick(static_cast<std::uint32_t>(width) - 1), '\x41');
    }
    return out;
}

// Our own loops against ICU, which they stand in for.
struct FastCase {
    // Serves both sides of the comparison: it opens ICU's converter and builds the encoding under
    // test.
    const char* icuName;
    std::size_t unitWidth;
};

void PrintTo(const FastCase& c, std::ostream* out) {
    *out << c.icuName;
}

class FastPaths : public testing::TestWithParam<FastCase> {};

// The expected text comes from ICU for the whole conversion as well as for each piece size, so an
// error common to all the piece sizes still shows.
TEST_P(FastPaths, ReadAsIcuDoesWholeAndInEveryPieceSize) {
    const FastCase& c = GetParam();
    const Encoding encoding = Encoding::converted(c.icuName, c.unitWidth);
    // The samples must be written in the byte order they will be read in; the little-endian and
    // single-byte encodings all take false.
    const bool bigEndian = std::string_view(c.icuName) == "UTF-16BE";
    std::vector<std::string> samples;
    // Every byte value, each beside another.
    std::string all;
    // Gives the 512 bytes 00 FF 01 FE 02 FD and so on, so single-byte tables are checked over all
    // 256 values, those with no mapping included.
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        all += static_cast<char>(255 - b);
    }
    samples.push_back(all);
    // A fixed seed, so a failing sample comes back on the next run.
    std::mt19937 random(12345);
    for (int i = 0; i < 300; ++i) {
        samples.push_back(randomText(random, encoding.unitWidth, bigEndian));
    }
    for (const std::string& sample : samples) {
        const std::string expected = icuReading(sample, c.icuName);
        // Fatal, so the test stops at the first sample that differs and prints its bytes, rather
        // than reporting hundreds of samples in 18 ways of cutting them.
        ASSERT_EQ(hex(convertedInPieces(sample, encoding, 0)), hex(expected)) << hex(sample);
        for (std::size_t piece = 1; piece <= kLargestPiece; ++piece) {
            ASSERT_EQ(hex(convertedInPieces(sample, encoding, piece)), hex(expected))
                << hex(sample) << "in pieces of " << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, FastPaths,
    testing::Values(FastCase{"UTF-16LE", 2}, FastCase{"UTF-16BE", 2}, FastCase{"UTF-32LE", 4},
                    FastCase{"windows-1250", 1}, FastCase{"windows-1251", 1},
                    FastCase{"windows-1252", 1}, FastCase{"windows-1253", 1},
                    FastCase{"windows-1254", 1}, FastCase{"windows-1255", 1},
                    FastCase{"windows-1256", 1}, FastCase{"windows-1257", 1},
                    FastCase{"windows-1258", 1}, FastCase{"ISO-8859-1", 1},
                    FastCase{"ISO-8859-2", 1}, FastCase{"ISO-8859-3", 1}, FastCase{"ISO-8859-4", 1},
                    FastCase{"ISO-8859-5", 1}, FastCase{"ISO-8859-6", 1}, FastCase{"ISO-8859-7", 1},
                    FastCase{"ISO-8859-8", 1}, FastCase{"ISO-8859-9", 1},
                    // Through ICU itself: pieces must not change what it gives.
                    FastCase{"windows-31j", 1}, FastCase{"EUC-JP", 1}),
    [](const testing::TestParamInfo<FastCase>& info) {
        // Each encoding stands in this table once, so the name with its hyphens replaced is unique
        // without an index.
        std::string name = info.param.icuName;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Where a declaration ends in the bytes, read a second way: the shortest
// prefix of the bytes that gives the UTF-8 up to it.
std::size_t shortestPrefixGiving(std::string_view bytes, const Encoding& encoding,
                                 std::string_view utf8) {
    // Counting up from 0 makes the result the shortest match: an escape sequence after the last
    // character adds no text, so longer prefixes may match too. A prefix that cuts a character
    // gives U+FFFD and does not match. For the Shift-JIS bytes 82 A0 3F 3E, the text through ">"
    // is first reached at n = 4.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        if (convertedInPieces(bytes.substr(0, n), encoding, 0) == utf8) {
            return n;
        }
    }
    // One more than any real prefix length, so a text that no prefix gives cannot pass for a
    // match.
    return bytes.size() + 1;
}

struct SourceCase {
    const char* name;
    const char* declaredName;
    bool bigEndian;
    std::string bytes;
};

void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << c.name;
}

class SourceLengths : public testing::TestWithParam<SourceCase> {};

// After every ">" of the text, converted whole or in pieces of every size
// (so that the ">" ends a piece, or does not).
TEST_P(SourceLengths, OfEveryPrefixEndingInAnAngleBracket) {
    const SourceCase& c = GetParam();
    const Encoding encoding = *encodingForDeclaredName(c.declaredName, c.bigEndian);
    const std::string text = convertedInPieces(c.bytes, encoding, 0);
    // One converter is restarted for every ">" and piece size, so state left from an earlier,
    // unfinished run would show up as a wrong length.
    IncrementalConverter converter;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '>') {
            continue;
        }
        // In the windows-1250 row the first byte becomes two bytes of UTF-8, so the first ">" is
        // at k = 3 in the text but ends at source byte 3, not 4.
        const std::size_t expected = shortestPrefixGiving(c.bytes, encoding, text.substr(0, k + 1));
        for (std::size_t piece = 0; piece <= kLargestPiece; ++piece) {
            ByteBuffer out(c.bytes.size() * IncrementalConverter::kMaxGrowth + 8);
            converter.start(c.bytes, encoding);
            // Stops once the output covers the ">", so the question is asked in mid-conversion.
            // With larger pieces the buffer may already hold text beyond k.
            while (out.size() <= k && !converter.finished()) {
                converter.convert(piece == 0 ? c.bytes.size() : piece, out);
            }
            // The view starts at the beginning of the output and runs through the ">", in the
            // converter's own output buffer rather than in a copy.
            EXPECT_EQ(converter.sourceLengthOf({out.data(), k + 1}), expected)
                << "after the '>' at " << k << ", pieces of " << piece;
        }
    }
}

// Right for ASCII alone, where the high byte of each unit is 0.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The little-endian row holds a surrogate pair, a lone low half and a single byte left over at the
// end, with a ">" after each of the first two. Other rows end in a cut character or a shift with
// nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceLengths,
    testing::Values(
        SourceCase{"windows_1250", "windows-1250", false, "\xE8?>x\xE8<a>\xE8\xE8>"},
        SourceCase{"shift_jis", "shift-jis", false, "\x82\xA0?>x\x82\xA0>>\x81"},
        SourceCase{"euc_jp", "euc-jp", false, "\xA4\xA2?>\x8E\xB1>"},
        // Escape sequences right after the ">" belong to what follows.
        SourceCase{"iso_2022_jp", "iso-2022-jp", false,
                   "\x1B$B$\"\x1B(B?>\x1B$B$\"\x1B(B>\x1B(J\x1B(B>\x1B$B"},
        SourceCase{"utf16le", "utf-16", false,
                   utf16le("?>") + std::string("\x3D\xD8\x00\xDE>\x00\x00\xDC>\x00\x3D", 11)},
        SourceCase{"utf16be", "utf-16", true, std::string("\x00?\x00>\xD8\x3D\xDE\x00\x00>", 10)}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// The count starts where conversion has got to, not at the start of the bytes. After 3 bytes of
// "ab?>cd?>" the "?" is already consumed, so 1 more byte completes the declaration; after 4, the
// next one ends 4 bytes further on.
TEST(Encodings, PiecesEndAfterTheFirstQuestionMarkAndAngleBracket) {
    struct Case {
        const char* declaredName;
        bool bigEndian;
        std::string bytes;
        std::size_t converted; // before asking
        // The most bytes the caller wants to convert next. It comes back unchanged when no "?>"
        // ends within that many bytes, even when fewer bytes are left, as with "ab?x>" and 100.
        std::size_t rawBytes;
        std::size_t expected;
    };
    const std::string le = utf16le("ab?>cd?>");
    const std::string be = std::string("\0a\0?\0>\0?\0>", 10);
    // In the ISO-2022-JP rows, "a?" followed by three escapes of 3 bytes and ">" makes 2 + 9 + 1 =
    // 12. ESC ( > is no known escape, so its ">" does not close the first "?", and the count runs
    // on to the real "?>" at 7.
    for (const Case& c : {
             Case{"windows-1252", false, "ab?>cd?>", 0, 100, 4},
             Case{"windows-1252", false, "ab?>cd?>", 0, 3, 3},   // not within the bytes asked
             Case{"windows-1252", false, "ab?>cd?>", 3, 100, 1}, // the '?' ended the last piece
             Case{"windows-1252", false, "ab?>cd?>", 4, 100, 4},
             Case{"windows-1252", false, "ab?x>", 0, 100, 100},
             Case{"utf-16", false, le, 0, 100, 8},
             Case{"utf-16", false, le, 6, 100, 2},
             // A "?>" across two units is none.
             Case{"utf-16", false, std::string("x?\0>\0\0", 6) + utf16le("?>"), 0, 100, 10},
             Case{"utf-16", true, be, 0, 100, 6},
             // ISO-2022-JP: escape sequences may stand between the two.
             Case{"iso-2022-jp", false, "a?\x1B(B\x1B$B\x1B(B>b?>", 0, 100, 12},
             Case{"iso-2022-jp", false, "a?\x1B(>?>", 0, 100, 7},
         }) {
        const Encoding encoding = *encodingForDeclaredName(c.declaredName, c.bigEndian);
        ByteBuffer out(c.bytes.size() * IncrementalConverter::kMaxGrowth + 8);
        IncrementalConverter converter(c.bytes, encoding);
        converter.convert(c.converted, out);
        EXPECT_EQ(converter.bytesThroughDeclarationEnd(c.rawBytes), c.expected)
            << c.declaredName << " " << hex(c.bytes) << "after " << c.converted;
    }
}

TEST(Encodings, OneConverterServesEncodingAfterEncoding) {
    // The same converter moved on from one run of bytes to the next, in
    // another encoding or the same, gives what a fresh one gives.
    const std::string text = "\x1B$B$\"\x1B(Ba\xE8\x82\xA0";
    IncrementalConverter converter;
    // The second round returns to encodings the converter has already used, with others in
    // between.
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"iso-2022-jp", "windows-1250", "shift-jis", "utf-16", "utf-8"}) {
            const Encoding encoding = *encodingForDeclaredName(name, false);
            if (encoding.kind == Encoding::Kind::Utf8) {
                continue;
            }
            // Leave the last one in the middle of a character or a shift.
            ByteBuffer out(text.size() * IncrementalConverter::kMaxGrowth + 8);
            // Four bytes end halfway through the kanji 24 22 in ISO-2022-JP, leaving both a shift
            // and a half-read character for the next start() to drop.
            converter.start(text, encoding);
            converter.convert(4, out);
            converter.start(text, encoding);
            // Discards the output of the cut-short run, so that the comparison sees only what the
            // restarted conversion wrote.
            out.setSize(0);
            converter.convert(text.size(), out);
            EXPECT_EQ(hex({out.data(), out.size()}), hex(converted(text, encoding))) << name;
        }
    }
}

} // namespace
