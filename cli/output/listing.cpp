#include "listing.h"

#include "piece_output.h"
#include "terminal_text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>

namespace yrt {

namespace {

// JSON text with DEL and the C1 controls written as JSON's \u escapes too:
// the library escapes only C0. The strings stay the same. Well-formed UTF-8
// in, so a 0xC2 is always the first byte of a character.
std::string withEveryControlEscaped(const std::string& json) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(json.size());
    for (std::size_t at = 0; at < json.size(); ++at) {
        const auto byte = static_cast<unsigned char>(json[at]);
        unsigned code = 0x100; // none
        if (byte == 0x7F) {
            code = byte;
        } else if (byte == 0xC2 && at + 1 < json.size() &&
                   static_cast<unsigned char>(json[at + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(json[++at]);
        }
        if (code > 0xFF) {
            text += json[at];
            continue;
        }
        const char escape[] = {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
        text.append(escape, sizeof escape);
    }
    return text;
}

} // namespace

void writeListing(const ProjectIndex& entries, std::ostream& out) {
    PieceOutput output(out);
    char number[24];
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        std::string& text = output.text();
        const auto [end, error] = std::to_chars(number, number + sizeof number, entry);
        text.append(number, end);
        text += '\t';
        text += listCaption(entries.list(entry));
        text += '\t';
        appendEscapedForTerminal(text, entries.caption(entry));
        text += '\n';
        if (!output.pass()) {
            return; // the rest would go nowhere either
        }
    }
    output.flush();
}

void writeJsonListing(const ProjectIndex& entries, std::ostream& out) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        const auto caption = entries.captionMatch(entry);
        list.push_back({{"index", entry},
                        {"section", listCaption(entries.list(entry))},
                        {"name", std::string(entries.name(entry))},
                        {"caption", caption ? nlohmann::ordered_json(std::string(*caption))
                                            : nlohmann::ordered_json(nullptr)}});
    }
    out << withEveryControlEscaped(nlohmann::ordered_json{{"entries", std::move(list)}}.dump())
        << '\n';
}

} // namespace yrt
