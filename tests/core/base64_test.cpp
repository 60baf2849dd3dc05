/*
 * Checks the Base64 decoder, the size told from the text and the decoding kernels against fixed
 * tables and a plain reference decoder. Small texts go through the one-call helper, which hands
 * its output over only on success, while other tests drive the block decoder directly and gather
 * what it passes to their callback. Generated texts then place pads, line ends and bad bytes
 * around group, vector and block boundaries. A decoding counts as good only when feed and then
 * finish both succeed, so the tests that drive the decoder join the two. Random texts come from
 * fixed seeds, so a failure comes back on the next run.
 */
#include "base64.h"
#include "base64_size.h"
#include "base64_text.h"
#include "reference_base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using yrt::test::decodeBase64;

namespace {

// One row of the table. The text is a std::string because a row may hold a zero byte, which a C
// string would end at. With ok false, bytes stays empty and is not compared: the output is then
// expected to keep its earlier content.
struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::string bytes;
};

// GoogleTest finds this by the argument's type when it prints a parameter. PrintToString escapes
// control and non-ASCII bytes, so rows that differ only in such a byte can be told apart in the
// log.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.text);
}

class Base64Table : public testing::TestWithParam<Case> {};

// The output starts with a word that no row decodes to. An output that was cleared, or filled with
// the groups decoded before the error, would therefore show up in a row that fails.
TEST_P(Base64Table, DecodesOrFailsLeavingTheOutput) {
    std::string out = "untouched";
    const bool ok = decodeBase64(GetParam().text, out);
    EXPECT_EQ(ok, GetParam().ok);
    EXPECT_EQ(out, GetParam().ok ? GetParam().bytes : std::string("untouched"));
    // The plain reference reads the table the same way.
    std::string reference = "untouched";
    // The reference has to agree on the verdict and on the output, so a wrong row cannot pass by
    // matching one decoder alone.
    EXPECT_EQ(yrt::reference::decodeBase64(GetParam().text, reference), GetParam().ok);
    EXPECT_EQ(reference, out);
}

// The size from the text alone is the decoded length, and nothing exactly
// where the decoding fails.
TEST_P(Base64Table, SizeFromTheTextAloneIsTheDecodedLength) {
    // The line-end argument is left at its default. The rows "cr" and "lf" expect no size, so that
    // default has to refuse line ends.
    const std::optional<std::size_t> size = yrt::decodedSize(GetParam().text);
    // The empty text expects an optional holding 0, not an empty optional: no bytes is a good
    // result and differs from a failure.
    EXPECT_EQ(size, GetParam().ok ? std::optional(GetParam().bytes.size()) : std::nullopt);
}

// Row names become test names, so they have to be unique and made of letters, digits and
// underscores. The leftover rows show unused low bits being dropped: "QR" is 010000 010001, whose
// first eight bits are "A" and whose last four, 0001, are ignored; "QUJ=" likewise drops two bits
// after "AB".
INSTANTIATE_TEST_SUITE_P(
    Table, Base64Table,
    testing::Values(
        Case{"ABC", "QUJD", true, "ABC"}, Case{"A", "QQ==", true, "A"},
        Case{"AB", "QUI=", true, "AB"}, Case{"ABCD", "QUJDRA==", true, "ABCD"},
        Case{"leftover_bits_ignored", "QR==", true, "A"},
        Case{"leftover_bits_two", "QUJ=", true, "AB"},
        Case{"padded_group_in_the_middle", "QQ==QUI=", true, "AAB"}, Case{"empty", "", true, ""},
        Case{"all_values",
             "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
             "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9f"
             "n+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+"
             "wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/"
             "g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==",
             true,
             [] {
                 // The 256 bytes are 85 groups of three and one byte more, which is why the text
                 // above ends in a group with two pads, "/w==", standing for 0xFF alone.
                 std::string s;
                 for (int i = 0; i < 256; ++i) {
                     s += static_cast<char>(i);
                 }
                 return s;
             }()},
        Case{"length_3", "QUJ", false, ""}, Case{"length_5", "QUJDR", false, ""},
        Case{"url_safe_minus", "QU-D", false, ""}, Case{"url_safe_underscore", "QU_D", false, ""},
        Case{"space", "QUJD QUJD", false, ""}, Case{"trailing_space", "QUJD ", false, ""},
        Case{"tab", "\tQUJD", false, ""}, Case{"cr", "QUJD\r\nQUJD", false, ""},
        Case{"lf", "QU\nJD", false, ""}, Case{"non_ascii", "QUJ\xC3\xA9", false, ""},
        Case{"nul", std::string("QU\0D", 4), false, ""}, Case{"pad_first", "=QUJ", false, ""},
        Case{"pad_second", "Q=JD", false, ""}, Case{"pad_third_only", "QU=D", false, ""},
        Case{"three_pads", "Q===", false, ""}, Case{"four_pads", "====", false, ""},
        Case{"bad_after_good_groups", "QUJDQUJDQUJD!UJD", false, ""},
        // A bad character in a padded group: before a single "=", before
        // "==", first, and a padded group after good ones.
        Case{"bad_third_before_one_pad", "QU*=", false, ""},
        Case{"space_third_before_one_pad", "QU =", false, ""},
        Case{"bad_second_before_two_pads", "Q*==", false, ""},
        Case{"bad_first_of_one_pad_group", "*QI=", false, ""},
        Case{"bad_padded_group_after_good_ones", "QUJDQU*=", false, ""},
        Case{"bad_padded_group_in_the_middle", "QUJDQU*=QUJD", false, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Compares whole texts of about one, two and three input blocks with the reference. The lengths
// have to be multiples of 4, or the reference would refuse the text before anything is compared.
TEST(Base64, BlockBoundariesChangeNothing) {
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (const std::size_t length :
         {yrt::Base64Decoder::kInputBlock - 4, yrt::Base64Decoder::kInputBlock,
          yrt::Base64Decoder::kInputBlock + 4, 2 * yrt::Base64Decoder::kInputBlock,
          3 * yrt::Base64Decoder::kInputBlock + 8}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[random() % 64];
        }
        // Rounded down to a group's start: a length of 20 gives 20 / 2 / 4 * 4 = 8. From any other
        // offset the four characters would straddle two groups and the pads would make the text
        // invalid.
        const std::size_t middle = length / 2 / 4 * 4; // a padded group in the middle
        text.replace(middle, 4, "QQ==");
        // Turns the last group into one with a single pad, so the text ends in two bytes instead
        // of three and the final block takes the padded path too.
        text[length - 1] = '=';
        std::string ours, expected;
        ASSERT_TRUE(yrt::reference::decodeBase64(text, expected));
        ASSERT_TRUE(decodeBase64(text, ours)) << length;
        EXPECT_EQ(ours, expected) << length;
        // A bad byte in the last block fails everything decoded before it.
        text[length - 5] = '*';
        std::string kept = "kept";
        // Blocks decoded before the bad byte may already have reached the helper's callback. The
        // caller's string must still be unchanged, since the helper moves its own buffer out only
        // after finish succeeds.
        EXPECT_FALSE(decodeBase64(text, kept));
        EXPECT_EQ(kept, "kept");
    }
}

// Every byte outside the alphabet, "=" where it is no padding among them,
// at every place of a group of each shape: whole ("QUJD"), padded once
// ("QUI=") and twice ("QQ=="), the pads' places too; the group alone, first,
// in the middle and last of a payload. Each fails the whole payload, under
// each kernel, as the reference reads it.
struct PlantedGroup {
    // The payload to decode, which may hold any byte value, zero included.
    std::string text;
    // Names the escaped text, the shape it came from, the position in the group and the group's
    // place in the payload, since one test runs through the whole list and its own name tells none
    // of this.
    std::string label;
};

// Builds the list by replacing one character at a time. The 64 bytes of the alphabet are passed
// over, which leaves 192 bytes to plant, "=" among them.
std::vector<PlantedGroup> everyBadCharacterInEveryGroup() {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string good = "QUJD";
    std::vector<PlantedGroup> texts;
    // Counted in an int, because a char could not reach 256 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        const char bad = static_cast<char>(byte);
        if (alphabet.find(bad) != std::string::npos) {
            continue;
        }
        for (const std::string shape : {"QUJD", "QUI=", "QQ=="}) {
            for (std::size_t at = 0; at < shape.size(); ++at) {
                std::string group = shape;
                group[at] = bad;
                // "=" from the third place on, with only "=" after it, pads.
                if (bad == '=' && at >= 2 &&
                    group.find_first_not_of('=', at) == std::string::npos) {
                    // These stay valid and must not be in a list of failures: "=" at place 3 of
                    // "QUJD" gives "QUJ=", and at place 2 of "QUI=" gives "QU==". At place 2 of
                    // "QUJD" it gives "QU=D", which is kept because a letter follows the pad.
                    continue;
                }
                // Each pair deduces its first member as const char*, the array having decayed, so
                // names of different lengths still share one type, which the braced list needs.
                for (const auto& [place, text] :
                     {std::pair{"alone", group}, std::pair{"first", group + good + good},
                      std::pair{"middle", good + group + good},
                      std::pair{"last", good + good + group}}) {
                    texts.push_back({text, testing::PrintToString(text) + " (" + shape +
                                               ", place " + std::to_string(at) + ", " + place +
                                               ")"});
                }
            }
        }
    }
    return texts;
}

// The parameter is the kernel to force, so the same list runs once for each.
class Base64BadCharacters : public testing::TestWithParam<yrt::Isa> {};

TEST_P(Base64BadCharacters, AnywhereInAnyGroupFailTheWholePayload) {
    // The forced kernel may use instructions this CPU lacks, so the check has to come before the
    // first decoding.
    if (!yrt::isaAvailable(GetParam())) {
        GTEST_SKIP() << "the CPU has no SSSE3";
    }
    for (const PlantedGroup& planted : everyBadCharacterInEveryGroup()) {
        std::string reference = "untouched";
        // Guards the list itself: if the generator let a valid text through, the test stops here
        // instead of blaming the decoder.
        ASSERT_FALSE(yrt::reference::decodeBase64(planted.text, reference)) << planted.label;
        // Only shown in the failure message. The decoder may hand on blocks before it meets the
        // bad byte, so the content is not compared; the verdict is what counts.
        std::string decoded = "untouched";
        yrt::Base64Decoder decoder(
            [&decoded](std::span<const unsigned char> block) {
                decoded.append(reinterpret_cast<const char*>(block.data()), block.size());
            },
            GetParam());
        // The failure may be reported by either call. finish runs only when feed has succeeded,
        // and the payload counts as refused when one of them returns false.
        EXPECT_FALSE(decoder.feed(planted.text) && decoder.finish())
            << planted.label << " gave " << testing::PrintToString(decoded);
        std::string out = "untouched";
        // This call names no kernel, so it covers the decoder's own default as well as the promise
        // to leave the output alone.
        EXPECT_FALSE(decodeBase64(planted.text, out)) << planted.label;
        EXPECT_EQ(out, "untouched") << planted.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Base64BadCharacters,
                         testing::Values(yrt::Isa::Scalar, yrt::Isa::Ssse3),
                         [](const testing::TestParamInfo<yrt::Isa>& info) {
                             return info.param == yrt::Isa::Scalar ? "scalar" : "ssse3";
                         });

// Decodes the same groups with and without line ends and expects equal bytes. Both sides use the
// product's decoder, so this pins down the skipping, not the decoding itself.
TEST(Base64, LineEndsSkippedAcrossBlocks) {
    std::string lines, plain;
    for (int i = 0; i < 5000; ++i) {
        // The line's content goes by threes and its ending by twos, so both lengths of line meet
        // both kinds of line end. The line ends here fall between whole groups; ones inside a
        // group come in the kernel table below.
        const std::string line = i % 3 == 0 ? "QUJD" : "QUJDRA==QUI=";
        plain += line;
        lines += line + (i % 2 == 0 ? "\r\n" : "\n");
    }
    std::string fromLines, fromPlain;
    yrt::Base64Decoder decoder([&](std::span<const unsigned char> block) {
        fromLines.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    // The second argument turns on the passing over of line ends; without it the first "\r" would
    // fail the text.
    ASSERT_TRUE(decoder.feed(lines, true));
    ASSERT_TRUE(decoder.finish());
    ASSERT_TRUE(decodeBase64(plain, fromPlain));
    EXPECT_EQ(fromLines, fromPlain);
}

// Random texts of the alphabet, pads, line ends and bad bytes, with and
// without line ends passed over: the size is what the decoder writes, and
// nothing where it fails. Most texts are valid, so that every shape of
// padded group meets every other.
TEST(Base64, SizeFromTheTextAgreesWithTheDecoder) {
    // The generator's numbers are reduced with % and not through a distribution, so the texts are
    // the same with every standard library.
    std::mt19937 random(11);
    // Each entry is a valid group, with two, one or no pads; "QR==" also carries leftover bits. A
    // text that gets no spoiler is therefore valid in both modes.
    const std::string groups[] = {"QUJD", "QUI=", "QQ==", "/+9a", "QR=="};
    const std::string spoilers[] = {"=", "\r", "\n", "\r\n", " ", "*", "Q", "\xC3\xA9"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 12);
        for (int g = 0; g < count; ++g) {
            text += groups[random() % std::size(groups)];
            if (random() % 6 == 0) {
                // The offset runs from 0 to the current size, both ends included, hence the + 1. A
                // spoiler can so land inside a group, between groups, or in a group added several
                // rounds earlier.
                text.insert(random() % (text.size() + 1), spoilers[random() % std::size(spoilers)]);
            }
        }
        // The same text is read in both modes, because a line end changes the verdict: "QU\nJD"
        // has no size when line ends count as bad bytes and a size of 3 when they are passed over.
        for (const bool skipLineEnds : {false, true}) {
            std::string decoded;
            yrt::Base64Decoder decoder([&decoded](std::span<const unsigned char> block) {
                decoded.append(reinterpret_cast<const char*>(block.data()), block.size());
            });
            const bool ok = decoder.feed(text, skipLineEnds) && decoder.finish();
            // Compares presence and value in one step: a size given for a text the decoder refuses
            // fails just as a wrong size does.
            EXPECT_EQ(yrt::decodedSize(text, skipLineEnds),
                      ok ? std::optional(decoded.size()) : std::nullopt)
                << testing::PrintToString(text) << (skipLineEnds ? " passing line ends" : "");
        }
    }
    // Past a block of the decoder, where its blocks meet.
    const std::string longText(yrt::Base64Decoder::kInputBlock * 2 + 8, 'A');
    // The expected size is worked out by hand: every four "A" give three zero bytes and "QQ=="
    // gives one more. The 8 characters past the two blocks thus add 6 bytes and the padded group
    // 1.
    EXPECT_EQ(yrt::decodedSize(longText + "QQ=="), longText.size() / 4 * 3 + 1);
}

// Each kernel, forced, against the reference decoder, on one table of
// inputs: lengths around every vector and block boundary, padding in every
// group of a few vectors, line ends, and bytes outside the alphabet at every
// position of two vectors. Each text goes through the whole decoder and,
// when it is whole groups, through the kernel alone with no room to spare,
// so that the sanitizers see any read or write past either buffer.
struct KernelCase {
    // The first half of the test name, with the kernel's name added after it, so it keeps to
    // letters, digits and underscores and differs between cases.
    std::string name;
    std::vector<std::string> texts;
    // Set for texts with line ends. It turns on skipping in the decoder, strips the text for the
    // reference, and leaves out the run through the kernel alone.
    bool skipLineEnds = false;
};

// Prints the name only, as a case can hold dozens of texts.
void PrintTo(const KernelCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The same length and seed give the same text on each run. Only characters of the alphabet are
// drawn, so the text is valid Base64 whenever the length is a multiple of 4.
std::string randomBase64(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(length, 'A');
    for (char& c : text) {
        c = kAlphabet[random() % kAlphabet.size()];
    }
    return text;
}

// Builds the table without saying which texts are valid; that is left to the reference when the
// test runs, so an entry may hold good and bad texts together.
std::vector<KernelCase> kernelCases() {
    std::vector<KernelCase> cases;
    KernelCase lengths{"every_length_to_five_vectors", {}};
    // Steps through 0, 4, 8 and on to 80 characters, that is five vectors of 16, the empty text
    // included. The shorter steps leave tails of 4, 8 and 12 characters after the last whole
    // vector.
    for (std::size_t length = 0; length <= 80; length += 4) {
        lengths.texts.push_back(randomBase64(length, static_cast<unsigned>(length)));
    }
    cases.push_back(lengths);
    constexpr std::size_t kBlock = yrt::Base64Decoder::kInputBlock;
    KernelCase blocks{"around_input_blocks", {}};
    for (const std::size_t length : {kBlock - 16, kBlock - 4, kBlock, kBlock + 4, kBlock + 16,
                                     2 * kBlock - 4, 2 * kBlock, 2 * kBlock + 20}) {
        blocks.texts.push_back(randomBase64(length, static_cast<unsigned>(length)));
    }
    cases.push_back(blocks);
    for (const std::string pad : {"QQ==", "QUI=", "QR==", "QUJ="}) {
        // The part before the first "=" names the case, such as padding_QQ_in_every_group. The
        // four prefixes differ, which keeps the names unique.
        KernelCase padded{"padding_" + pad.substr(0, pad.find('=')) + "_in_every_group", {}};
        for (std::size_t group = 0; group < 16; ++group) {
            std::string text = randomBase64(64, static_cast<unsigned>(group));
            // Sixteen groups of four fill the 64 characters, so the padded group takes each place
            // of each of the four vectors in turn.
            text.replace(group * 4, 4, pad);
            padded.texts.push_back(text);
        }
        cases.push_back(padded);
    }
    // One valid text shared by all the cases below, so each of their texts differs from it in a
    // single byte.
    const std::string base = randomBase64(64, 99);
    // Bytes on either side of each range of the alphabet, ones that differ
    // from "/" only in the high bit, and "=" where it is no padding.
    for (const unsigned char bad :
         {0x00, 0x09, 0x0A, 0x0D, 0x20, 0x2A, 0x2C, 0x2D, 0x2E, 0x3A, 0x3D,
          0x40, 0x5B, 0x5F, 0x60, 0x7B, 0x7F, 0x80, 0xAB, 0xAF, 0xC1, 0xFF}) {
        // The byte's value appears in decimal, so 0x3D gives byte_61_at_every_position.
        KernelCase invalid{"byte_" + std::to_string(bad) + "_at_every_position", {}};
        // One pass plants the byte at places 0 to 31 and, counted from the end, 63 down to 32. The
        // two halves together cover every place of the 64 characters once.
        for (std::size_t at = 0; at < 32; ++at) {
            std::string text = base;
            text[at] = static_cast<char>(bad);
            invalid.texts.push_back(text);
            // Where the kernel's last vector begins, too.
            text = base;
            text[text.size() - 1 - at] = static_cast<char>(bad);
            invalid.texts.push_back(text);
        }
        cases.push_back(invalid);
    }
    KernelCase lineEnds{"line_ends_passed_over", {}, true};
    // Odd spacings move the line ends through the groups, and 15, 16 and 17 put them just before,
    // at and just after a vector's length.
    for (std::size_t every : {1U, 3U, 4U, 15U, 16U, 17U, 76U}) {
        std::string text;
        const std::string plain = randomBase64(192, static_cast<unsigned>(every));
        for (std::size_t i = 0; i < plain.size(); ++i) {
            text += plain[i];
            if ((i + 1) % every == 0) {
                // The ending follows the parity of i. With an odd spacing the two kinds take
                // turns; with an even one i is odd at each line's end, so "\n" is the one used.
                text += i % 2 == 0 ? "\r\n" : "\n";
            }
        }
        lineEnds.texts.push_back(text);
        // A second form with line ends at the very start and end and a padded group behind the
        // text, so skipping also has to work before the first group and after the last.
        lineEnds.texts.push_back("\r\n" + text + "QQ==\r\n");
    }
    cases.push_back(lineEnds);
    return cases;
}

// Works on its own copy. It is used to give the reference plain text, as the reference is called
// without any option for passing over line ends.
std::string withoutLineEnds(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

class Base64Kernels : public testing::TestWithParam<std::tuple<KernelCase, yrt::Isa>> {};

// Runs each text of a case through the forced kernel twice over: inside the whole decoder, then by
// itself where the text allows it.
TEST_P(Base64Kernels, DecodeAsTheReferenceDoes) {
    const auto& [c, kernel] = GetParam();
    if (!yrt::isaAvailable(kernel)) {
        GTEST_SKIP() << "the CPU has no SSSE3";
    }
    for (const std::string& text : c.texts) {
        std::string expected;
        // The reference decides what is valid. This matters for the case that plants "=": at place
        // 3 it forms a good group with one pad, while at place 1 it breaks the group.
        const bool valid =
            yrt::reference::decodeBase64(c.skipLineEnds ? withoutLineEnds(text) : text, expected);

        std::string decoded;
        yrt::Base64Decoder decoder(
            [&decoded](std::span<const unsigned char> block) {
                decoded.append(reinterpret_cast<const char*>(block.data()), block.size());
            },
            kernel);
        const bool ok = decoder.feed(text, c.skipLineEnds) && decoder.finish();
        ASSERT_EQ(ok, valid) << testing::PrintToString(text);
        // The bytes are compared for valid texts only, since blocks may have been handed on before
        // a failure was found.
        if (valid) {
            ASSERT_EQ(decoded, expected) << testing::PrintToString(text);
        }

        // The kernel alone takes whole groups and has no means of skipping, so texts with line
        // ends or a cut group stay with the decoder.
        if (c.skipLineEnds || text.size() % 4 != 0) {
            continue;
        }
        const std::vector<unsigned char> in(text.begin(), text.end());
        // Three bytes for each four characters plus the slack the kernel may write into: 64
        // characters need 48 bytes and the slack. A smaller buffer would break what the kernel
        // asks of its caller.
        std::vector<unsigned char> out(text.size() / 4 * 3 + yrt::kBase64OutputSlack);
        const std::size_t written =
            yrt::decodeBase64Groups(in.data(), in.size(), out.data(), kernel);
        // SIZE_MAX stands for a failed decoding. The empty text has to return 0 instead, as it is
        // valid and yields nothing.
        ASSERT_EQ(written != SIZE_MAX, valid) << testing::PrintToString(text);
        if (valid) {
            // Only the first written bytes are the result; the slack, and the places that pads
            // leave unused, lie behind them.
            ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)),
                      expected)
                << testing::PrintToString(text);
        }
    }
}

// Combine pairs each case with each kernel, so a failing name such as line_ends_passed_over_ssse3
// tells both. The table is built again whenever kernelCases is called, with the same texts each
// time.
INSTANTIATE_TEST_SUITE_P(Table, Base64Kernels,
                         testing::Combine(testing::ValuesIn(kernelCases()),
                                          testing::Values(yrt::Isa::Scalar, yrt::Isa::Ssse3)),
                         [](const testing::TestParamInfo<Base64Kernels::ParamType>& info) {
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) == yrt::Isa::Scalar ? "_scalar"
                                                                                 : "_ssse3");
                         });

} // namespace
