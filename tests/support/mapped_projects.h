#pragma once

// Projects that a mapped load and a copy must read alike: in the encodings
// a converter reads by pages, sizes that reach whole pages handed over, and
// files that end exactly at a page's end.

#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yrt::test {

inline std::string utf16le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A project of many entries, each name with an accented letter (given as
// it is to be written), to reach sizes where a converter hands whole pages
// over.
template <class Text> Text manyEntries(std::size_t count, const Text& accent) {
    Text text;
    for (const char c : std::string_view("<project><files>")) {
        text += static_cast<typename Text::value_type>(c);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        const std::string before = "<file><name>src/dir/caf";
        const std::string after = "-" + number + ".txt</name><source>aGVsbG8NCg==</source></file>";
        for (const char c : before) {
            text += static_cast<typename Text::value_type>(c);
        }
        text += accent;
        for (const char c : after) {
            text += static_cast<typename Text::value_type>(c);
        }
    }
    for (const char c : std::string_view("</files></project>")) {
        text += static_cast<typename Text::value_type>(c);
    }
    return text;
}

// A project of exactly size bytes, the last of them at the end of a page;
// open leaves the last element unclosed.
inline std::string exactSize(std::size_t size, bool open) {
    const std::string head = "<project><files><file><name>page</name></file></files>";
    const std::string tail = open ? "<name>cut" : "</project>";
    std::string text = head;
    text.append(size - head.size() - tail.size(), ' ');
    return text + tail;
}

struct Case {
    const char* label;
    std::string bytes;
};

inline std::vector<Case> projects() {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::string small =
        "<project><globals><file><name>common.txt</name><source>aGVsbG8NCg==</source></file>"
        "</globals><files><file><name>a&amp;b\r\nc</name><source>6Q==</source></file>"
        "</files></project>";
    return {
        {"UTF-8", small},
        {"UTF-8 with a byte-order mark", std::string("\xEF\xBB\xBF").append(small)},
        {"UTF-16LE", utf16le(u"\uFEFF<project><files><file><name>caf\u00E9</name>"
                             u"<source>6Q==</source></file></files></project>")},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                         "<project><files><file><name>caf\xE9</name></file></files></project>"},
        {"UTF-16LE, 9 MB",
         utf16le(std::u16string(u"\uFEFF").append(manyEntries<std::u16string>(70'000, u"\u00E9")))},
        {"windows-1252, 5 MB", std::string("<?xml version=\"1.0\" encoding=\"windows-1252\"?>")
                                   .append(manyEntries<std::string>(70'000, "\xE9"))},
        {"exactly one page", exactSize(page, false)},
        {"exactly two pages", exactSize(2 * page, false)},
        {"a page ending in an open element", exactSize(page, true)},
        {"empty", ""},
        {"one byte", "<"},
        {"one letter", "x"},
    };
}

} // namespace yrt::test
