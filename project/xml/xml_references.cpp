/*
 * Decodes one "&" reference at a time into a character and its byte length, or into a fault. Text
 * after "&#" is read as a number; anything else is looked up by bisection in a sorted table built
 * at compile time. When the lookup fails, the text is scanned again as an XML name, to tell an
 * unknown entity from malformed text.
 */
#include "xml_references.h"

#include "xml_names.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace yrt {

namespace {

struct NamedCharacter {
    std::string_view name;
    char32_t code;
};

// HTML 4.01's Latin-1 set names U+00A0 to U+00FF in this order.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

constexpr auto kNamedCharacters = [] {
    std::array<NamedCharacter, 5 + kLatin1Names.size()> table{{
        {"amp", U'&'},
        {"lt", U'<'},
        {"gt", U'>'},
        {"quot", U'"'},
        {"apos", U'\''},
    }};
    // The first five slots hold the XML names, so "copy", at index 9 of the Latin-1 list, goes to
    // slot 14 with code 0xA9.
    for (std::size_t i = 0; i < kLatin1Names.size(); ++i) {
        table[5 + i] = {kLatin1Names[i], static_cast<char32_t>(0xA0 + i)};
    }
    // parseReference bisects this table, so it must be ordered by the same name comparison that
    // the search uses.
    std::sort(table.begin(), table.end(),
              [](const NamedCharacter& a, const NamedCharacter& b) { return a.name < b.name; });
    return table;
}();

constexpr std::size_t kLongestName = 6;

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Returns -1 for a character that is no hexadecimal digit, which ends the digit loop in
// numericReference.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

Reference numericReference(const char* p, const char* end) {
    // p is past "&#".
    const char* start = p;
    // An upper-case "X" is not taken as a prefix; it then fails as a decimal digit and the
    // reference is malformed.
    const bool hex = p < end && *p == 'x';
    if (hex) {
        ++p;
    }
    const char* digits = p;
    const int base = hex ? 16 : 10;
    char32_t code = 0;
    bool tooLarge = false;
    while (p < end) {
        const int digit = hex ? hexValue(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (digit < 0) {
            break;
        }
        // Past U+10FFFF nothing is allowed; stop counting before it overflows.
        if (!tooLarge) {
            // The code is at most 0x10FFFF before this step, so the result is at most 0x10FFFFF
            // and fits in 32 bits.
            code = code * base + static_cast<char32_t>(digit);
            tooLarge = code > 0x10FFFF;
        }
        // Digits are consumed even once the number is too large, so that the closing ";" is
        // reached and the fault is CharacterNotAllowed, not Malformed.
        ++p;
    }
    if (p == digits || p >= end || *p != ';') {
        return {};
    }
    if (tooLarge || !isXmlChar(code)) {
        return {tooLarge ? char32_t{0x110000} : code, 0, ReferenceFault::CharacterNotAllowed};
    }
    // Three bytes are added for "&#" and ";": in "&#65;" p is 2 past start, giving a length of 5.
    return {code, static_cast<std::size_t>(p - start) + 3, ReferenceFault::None};
}

} // namespace

Reference parseReference(const char* p, const char* end) {
    const char* q = p + 1;
    if (q < end && *q == '#') {
        return numericReference(q + 1, end);
    }
    const char* nameStart = q;
    // Takes at most seven characters, one more than the longest name, so a long run of letters is
    // not scanned to its end for the lookup.
    while (q < end && isAsciiAlnum(*q) && static_cast<std::size_t>(q - nameStart) <= kLongestName) {
        ++q;
    }
    if (q < end && *q == ';' && q != nameStart) {
        const std::string_view name(nameStart, static_cast<std::size_t>(q - nameStart));
        const auto* found = std::lower_bound(
            kNamedCharacters.begin(), kNamedCharacters.end(), name,
            [](const NamedCharacter& entry, std::string_view key) { return entry.name < key; });
        if (found != kNamedCharacters.end() && found->name == name) {
            return {found->code, name.size() + 2, ReferenceFault::None};
        }
    }
    // Not one of ours: an XML name closed by ";" names an entity we do not
    // know; anything else is no reference at all.
    const char* nameEnd = xml::skipName(nameStart, end);
    // This scan began again at nameStart because the loop above stops early on long names and at
    // characters other than ASCII letters and digits.
    if (nameEnd != nameStart && nameEnd < end && *nameEnd == ';') {
        return {0, 0, ReferenceFault::UnknownEntity, static_cast<std::size_t>(nameEnd - nameStart)};
    }
    return {};
}

} // namespace yrt
