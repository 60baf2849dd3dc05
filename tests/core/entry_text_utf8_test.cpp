// The entry text's two ways out against each other: DisplayTextUtf8 against
// the display text the viewer shows, taken the long way: writeDisplayText
// into UTF-16, then UTF-8.
#include "entry_text.h"
#include "project_index.h"
#include "project_text.h"
#include "test_support.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using yrt::test::ProjectEntry;

// Bytes of every kind a code page may meet: ASCII, CR and LF, any high
// byte, zero bytes, well-formed UTF-8 and pieces of it, lead bytes of the
// double-byte pages followed by ASCII.
std::string randomBytes(std::mt19937& random, std::size_t length) {
    // These are C string literals, so none can carry a zero byte; zeros come from the random byte
    // drawn in the loop below.
    static const std::vector<std::string> pieces = {"a",
                                                    "Z",
                                                    " ",
                                                    "\r\n",
                                                    "\r",
                                                    "\n",
                                                    "{",
                                                    "\\",
                                                    "\xE2\x80\xA9",
                                                    "\xC3\xA9",
                                                    "\xE2\x82",
                                                    "\xF0\x9F\x98\x80",
                                                    "\xF0\x9F",
                                                    "\xED\xA0\x80",
                                                    "\xC0\xAF",
                                                    "\x93\xFA\x96\x7B",
                                                    "\x82\xA0",
                                                    "\x81",
                                                    "\xFF",
                                                    "\x80"};
    std::string bytes;
    // length is a lower limit. The longest pieces have four bytes, so the result may run over by
    // up to three, and a length of 0 gives an empty string.
    while (bytes.size() < length) {
        if (random() % 4 == 0) {
            bytes += static_cast<char>(random() % 256);
        } else {
            bytes += pieces[random() % pieces.size()];
        }
    }
    return bytes;
}

TEST(DisplayTextUtf8, SameTextAsTheViewerShowsInEveryCodePage) {
    // The fixed seed and the plain remainders give the same bytes on every run, so a failing label
    // can be run again.
    std::mt19937 random(7);
    std::vector<ProjectEntry> entries;
    for (int i = 0; i < 200; ++i) {
        std::string bytes = randomBytes(random, random() % 300);
        // Every fifth entry, 40 of the 200, is stripped of zero bytes, so that long texts without
        // a zero are compared as well.
        if (i % 5 == 0) {
            bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
        }
        entries.push_back({false, "e" + std::to_string(i), bytes});
    }
    // Past the decoder's blocks of 52,488 bytes, with sequences across them.
    for (const std::size_t size : {52487U, 52488U, 52489U, 120000U}) {
        std::string bytes;
        // The unit has 11 bytes and is added whole, so the text ends at or past size: 120000 takes
        // 10910 units, which make 120010 bytes.
        while (bytes.size() < size) {
            bytes += "ab\xC3\xA9\xE2\x82\xAC\x93\xFA\r\n";
        }
        entries.push_back({false, "big" + std::to_string(size), bytes});
        entries.push_back({false, "plain" + std::to_string(size), std::string(size, 'x')});
    }
    entries.push_back({false, "empty", ""});
    // The explicit length keeps the leading zero; built from the bare literal the string would end
    // there and be empty.
    entries.push_back({false, "zero first", std::string("\0abc", 4)});
    entries.push_back({false, "undecodable", "QUJ", true});
    entries.push_back({false, "bad after zero", std::string("QQBB") + "QUJ", true});
    const std::string xml = yrt::test::projectXml(entries);
    auto document = std::make_shared<yrt::XmlDocument>();
    ASSERT_TRUE(yrt::test::loads(*document, xml));
    const yrt::ProjectIndex index(document);
    // The loop below runs over the index, so an entry lost in loading would otherwise go
    // uncompared without a failure.
    ASSERT_EQ(index.size(), entries.size());

    for (const int number : {1252, 1250, 1251, 1253, 1255, 1256, 874, 932, 936, 949, 950, 65001}) {
        const yrt::CodePage page(number);
        // One reader and one text serve all entries of a page, so anything carried over from one
        // entry to the next shows up as a difference.
        yrt::DisplayTextUtf8 reader(page);
        // The text starts out filled because read must replace what it finds: appending would
        // already fail on the first entry.
        std::string text = "left over from before";
        for (std::size_t entry = 0; entry < index.size(); ++entry) {
            const yrt::XmlElement* source = index.source(entry);
            std::u16string units;
            const std::optional<std::size_t> length =
                yrt::writeDisplayText(source, page, [&units](std::size_t size) {
                    // The writer asks for room through this callback and reports the length it
                    // used separately, which is why units is cut to that length before the
                    // comparison.
                    units.resize(size);
                    return units.data();
                });
            const bool read = reader.read(source, text);
            const std::string label = std::to_string(number) + " " + std::string(index.name(entry));
            // Both ways must agree on failure too. After a failed read the text is not looked at.
            ASSERT_EQ(read, length.has_value()) << label;
            if (read) {
                units.resize(*length);
                ASSERT_EQ(text, yrt::utf8::fromUtf16(units)) << label;
            }
        }
    }
}

} // namespace
