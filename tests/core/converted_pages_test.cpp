// Projects large enough that their converted text spans many 2 MiB blocks:
// from a copy in the reader's own memory the converter hands blocks of
// converted input over as pages of its output, from a mapped file it takes
// fresh pages. Characters of every width, names and Base64 lines meet the
// ends of pages, blocks and pieces at many places; every way of reading
// lists what the reference reader reads in the same bytes.
#include "differential_check.h"
#include "reference_reader.h"
#include "test_support.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace yrt {
namespace {

// About bytes of UTF-8 in entries whose names hold characters of two,
// three and four bytes (where astral), whose sources are Base64 lines of
// varied length; lead characters before the first entry move every later
// byte, so that each lead meets the boundaries elsewhere.
std::string largeProject(std::size_t bytes, std::size_t lead, bool astral) {
    static const std::vector<std::string> kNames = {"r\xC3\xA9sum\xC3\xA9",
                                                    "\xC3\x9C"
                                                    "ber",
                                                    "caf\xC3\xA9 \xE2\x82\xAC",
                                                    "na\xC3\xAFve &amp; co",
                                                    "&#xE9;t&#233;",
                                                    "plain.txt"};
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "<project>" + std::string(lead, ' ') + "<files>\r\n";
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        out += "<file><name>";
        out += kNames[i % kNames.size()];
        if (astral && i % 3 == 0) {
            out += "\xF0\x9F\x98\x80";
        }
        out += "-" + std::to_string(i) + "</name><source>";
        for (std::size_t line = 0; line < 1 + i % 3; ++line) {
            for (std::size_t k = 0; k < 4 * (3 + (i * 7 + line) % 19); ++k) {
                out += kAlphabet[(i * 31 + line * 17 + k * 5) % 64];
            }
            out += "\r\n";
        }
        out += "</source></file>\r\n";
    }
    return out + "</files></project>\r\n";
}

struct Shape {
    const char* label;
    std::size_t bytes; // of UTF-8, so that every re-encoding spans several blocks
    std::size_t lead;
    bool astral; // the single-byte code pages have no bytes for astral names
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.label;
}

class ConvertedPages : public testing::TestWithParam<Shape> {
  protected:
    test::TempDir dir;
};

TEST_P(ConvertedPages, EveryWayOfReadingListsWhatTheReferenceReads) {
    const Shape& shape = GetParam();
    const std::string utf8 = largeProject(shape.bytes, shape.lead, shape.astral);
    ASSERT_TRUE(check::reencodable(utf8));
    const std::vector<check::Variant> variants = check::reencodings(utf8);
    // UTF-8 with its mark, UTF-16 both ways, UTF-32LE, and windows-1252
    // where no name is astral (ISO 8859-1 has no euro sign).
    ASSERT_EQ(variants.size(), shape.astral ? 4U : 5U);
    for (const check::Variant& variant : variants) {
        const reference::Reading want = reference::read(variant.bytes);
        ASSERT_TRUE(want.loaded()) << variant.label << ": " << check::kindName(want.error);
        const std::string path = dir.write("large.yrt", variant.bytes);
        XmlDocument copied;
        XmlDocument mapped;
        const struct {
            const char* way;
            LoadResult loaded;
            const XmlDocument& document;
        } ways[] = {
            {"read into memory", loadProjectFile(copied, path), copied},
            {"mapped", loadMappedProjectFile(mapped, path, "converted_pages_test: changed\n"),
             mapped},
        };
        for (const auto& way : ways) {
            ASSERT_TRUE(way.loaded) << variant.label << ", " << way.way << ": "
                                    << check::kindName(way.loaded.error().kind);
            const auto why = check::difference(check::readingOf(way.document), want);
            EXPECT_FALSE(why.has_value()) << variant.label << ", " << way.way << ": " << *why;
        }
        // And from a buffer of the reader's own, in the first pieces of
        // every small size, doubling.
        for (const std::size_t first : {1, 3, 64}) {
            const auto why =
                check::difference(check::productReading(variant.bytes, {first, true}), want);
            EXPECT_FALSE(why.has_value())
                << variant.label << ", first piece " << first << ": " << *why;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ConvertedPages,
                         testing::Values(Shape{"latin_lead0", 5 << 20, 0, false},
                                         Shape{"latin_lead1", 5 << 20, 1, false},
                                         Shape{"latin_lead3", 5 << 20, 3, false},
                                         Shape{"astral_lead0", 3 << 20, 0, true},
                                         Shape{"astral_lead1", 3 << 20, 1, true},
                                         Shape{"astral_lead2", 3 << 20, 2, true}),
                         [](const testing::TestParamInfo<Shape>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
} // namespace yrt
