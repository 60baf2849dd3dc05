#pragma once

// Project files for tests, written with an encoder of the tests' own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yrt::test {

// Standard Base64 in lines of 76, CR LF between them, as project files
// carry it.
inline std::string toBase64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group = (group << 8) | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0U);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            text += i <= n ? kAlphabet[(group >> (18 - 6 * i)) & 63] : '=';
        }
        if ((at / 3 + 1) % 19 == 0) {
            text += "\r\n";
        }
    }
    return text;
}

struct ProjectEntry {
    bool global = false;
    std::string name;         // as the XML text holds it
    std::string content;      // the decoded bytes
    bool undecodable = false; // the source holds content as it is, no Base64
};

inline std::string projectXml(const std::vector<ProjectEntry>& entries) {
    std::string globals;
    std::string files;
    for (const ProjectEntry& entry : entries) {
        (entry.global ? globals : files) +=
            "<file><name>" + entry.name + "</name><source>" +
            (entry.undecodable ? entry.content : toBase64(entry.content)) + "</source></file>";
    }
    return "<project><globals>" + globals + "</globals><files>" + files + "</files></project>";
}

} // namespace yrt::test
