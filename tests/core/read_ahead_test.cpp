// The viewer's load reads the file on a thread of its own while the parser
// converts what has arrived. A file that another program makes longer or
// shorter after it was opened, before its bytes are read, loads as the
// reference reader reads the file as it ends up: the change shows, and the
// file is read again whole.
#include "differential_check.h"
#include "reference_reader.h"
#include "test_support.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace yrt {
namespace {

// Entries with accented names, in UTF-8, about bytes long; closed unless
// open, and a second project after the first when more.
std::string project(std::size_t bytes, bool open = false, bool more = false) {
    std::string out = "<project><files>\n";
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        out += "<file><name>r\xC3\xA9sum\xC3\xA9-" + std::to_string(i) +
               "</name><source>aGVsbG8NCg==\r\nd29ybGQ=</source></file>\n";
    }
    if (open) {
        return out;
    }
    out += "</files></project>\n";
    if (more) {
        out += "<project><files><file><name>later \xC3\xA0</name></file></files></project>\n";
    }
    return out;
}

std::string inEncoding(const std::string& utf8, const std::string& label) {
    for (check::Variant& variant : check::reencodings(utf8)) {
        if (variant.label == label) {
            return std::move(variant.bytes);
        }
    }
    return utf8;
}

// A file of about size bytes of UTF-8 in one encoding, made longer by a
// second project or cut short at about half once it is open. The bytes are
// made in the test, not when the table is.
struct Change {
    std::string label;
    std::size_t size;
    std::string encoding; // "utf-8", or the label of a re-encoding
    bool grows;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.label;
}

std::string encoded(const std::string& utf8, const std::string& encoding) {
    return encoding == "utf-8" ? utf8 : inEncoding(utf8, encoding);
}

std::vector<Change> changes() {
    std::vector<Change> out;
    for (const std::size_t size : {std::size_t{300}, std::size_t{3} << 20}) {
        const std::string tag = size < 1000 ? "small" : "large";
        for (const std::string encoding :
             {"utf-8", "utf-16le", "utf-32le", "declared windows-1252"}) {
            std::string name = encoding;
            for (char& c : name) {
                c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
            }
            out.push_back({tag + "_" + name + "_grows", size, encoding, true});
            out.push_back({tag + "_" + name + "_shrinks", size, encoding, false});
        }
    }
    return out;
}

reference::Reading readingOf(const XmlDocument& document, const LoadResult& loaded) {
    return loaded ? check::readingOf(document) : reference::Reading{loaded.error().kind, {}};
}

class FileChangedBeforeItIsRead : public testing::TestWithParam<Change> {
  protected:
    test::TempDir dir;
};

TEST_P(FileChangedBeforeItIsRead, LoadsAsTheReferenceReadsItAsItEndsUp) {
    const Change& change = GetParam();
    const std::string before = encoded(project(change.size), change.encoding);
    const std::string after =
        encoded(change.grows ? project(change.size, false, true) : project(change.size / 2, true),
                change.encoding);
    ASSERT_NE(before.size(), after.size());
    const std::string path = dir.write("p.yrt", before);
    XmlDocument document;
    const LoadResult loaded = loadProjectFile(document, path, [&] {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(after.data(), static_cast<std::streamsize>(after.size()));
    });
    const reference::Reading want = reference::read(after);
    const auto why = check::difference(readingOf(document, loaded), want);
    EXPECT_FALSE(why.has_value()) << *why;
    // And as a load of the file as it now stands.
    XmlDocument again;
    const LoadResult loadedAgain = loadProjectFile(again, path);
    EXPECT_EQ(loadedAgain.succeeded(), loaded.succeeded());
    EXPECT_FALSE(check::difference(readingOf(again, loadedAgain), want).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, FileChangedBeforeItIsRead, testing::ValuesIn(changes()),
                         [](const testing::TestParamInfo<Change>& info) {
                             return info.param.label;
                         });

} // namespace
} // namespace yrt
