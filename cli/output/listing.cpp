/*
 * Writes a project's entries in index order, as tab-separated lines or as one JSON document. The
 * lines gather in PieceOutput, which sends them on in large pieces, so a last flush is needed for
 * the remainder. The JSON is built whole in memory, dumped, and only then has its remaining
 * control characters escaped.
 */
#include "listing.h"

#include "entry_text.h"
#include "piece_output.h"
#include "terminal_text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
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
        // Above any byte value, so it marks a byte to copy unchanged.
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

void writeListing(const ProjectIndex& entries, std::string_view prefix, bool withSizes,
                  std::ostream& out) {
    PieceOutput output(out);
    // Room for the 20 digits of the largest 64-bit number, so the error from to_chars needs no
    // check.
    char number[24];
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        std::string& text = output.text();
        text += prefix;
        const auto [end, error] = std::to_chars(number, number + sizeof number, entry);
        text.append(number, end);
        text += '\t';
        text += listCaption(entries.list(entry));
        text += '\t';
        if (withSizes) {
            if (const std::optional<std::size_t> size = sourceDecodedSize(entries.source(entry))) {
                const auto [sizeEnd, sizeError] =
                    std::to_chars(number, number + sizeof number, *size);
                text.append(number, sizeEnd);
            } else {
                text += '-';
            }
            text += '\t';
        }
        appendEscapedForTerminal(text, entries.caption(entry));
        text += '\n';
        if (!output.pass()) {
            return; // the rest would go nowhere either
        }
    }
    output.flush();
}

void writeJsonListing(const ProjectIndex& entries, std::string_view file, std::ostream& out) {
    // ordered_json keeps keys as inserted; the plain json type would sort them.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        const auto caption = entries.captionMatch(entry);
        const auto size = sourceDecodedSize(entries.source(entry));
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        if (!file.empty()) {
            item["file"] = std::string(file);
        }
        item["index"] = entry;
        item["section"] = listCaption(entries.list(entry));
        item["name"] = std::string(entries.name(entry));
        item["caption"] = caption ? nlohmann::ordered_json(std::string(*caption))
                                  : nlohmann::ordered_json(nullptr);
        item["size"] = size ? nlohmann::ordered_json(*size) : nlohmann::ordered_json(nullptr);
        list.push_back(std::move(item));
    }
    // Escaping has to follow dump: a backslash put into a string earlier would itself be escaped.
    // By default dump throws on invalid UTF-8, so what gets here is well formed.
    out << withEveryControlEscaped(nlohmann::ordered_json{{"entries", std::move(list)}}.dump())
        << '\n';
}

} // namespace yrt
