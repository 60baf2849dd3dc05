/*
 * Tells a file's encoding from the byte order mark at its start or from a declared name. The two
 * work in that order, because the name "utf-16" leaves the byte order open and the lookup takes it
 * from the mark. The ICU names handed out are string literals, so an Encoding can be copied
 * freely.
 */
#include "file_encoding.h"

#include <array>
#include <cstring>

namespace yrt {

namespace {

// The size is written out: with a row removed and 23 kept, the empty entry left at the end would
// match an empty name as UTF-8. The lookup compares "utf-16" and "iso-2022-jp" exactly, so those
// rows must stay in lower case.
constexpr std::array<DeclaredEncoding, 23> kDeclaredEncodings = {{
    {"utf-8", nullptr},
    {"utf-16", "UTF-16LE"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"iso-8859-1", "ISO-8859-1"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-9", "ISO-8859-9"},
    // Windows code page 932, whose 5C is the backslash and 8160 U+FF5E.
    {"shift-jis", "windows-31j"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"euc-jp", "EUC-JP"},
}};

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool Encoding::sameAs(const Encoding& other) const {
    if (kind != other.kind) {
        return false;
    }
    // UTF-8 has a null icuName, so the kind is tested before strcmp can read it.
    return kind == Kind::Utf8 || std::strcmp(icuName, other.icuName) == 0;
}

ByteOrderMark detectByteOrderMark(std::string_view bytes) {
    // substr stops at the end of the input, so a text shorter than the mark compares unequal.
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    // This goes before the two-byte test, as FF FE 00 00 also begins with FF FE. The sv suffix
    // keeps the zero bytes in the literal's length.
    if (starts("\xFF\xFE\x00\x00"sv)) {
        return {Encoding::converted("UTF-32LE", 4), 4, false};
    }
    if (starts("\xFF\xFE"sv)) {
        return {Encoding::converted("UTF-16LE", 2), 2, false};
    }
    if (starts("\xFE\xFF"sv)) {
        return {Encoding::converted("UTF-16BE", 2), 2, true};
    }
    if (starts("\xEF\xBB\xBF"sv)) {
        return {Encoding::utf8(), 3, false};
    }
    return {Encoding::utf8(), 0, false};
}

std::span<const DeclaredEncoding> declaredEncodings() {
    return kDeclaredEncodings;
}

std::optional<Encoding> encodingForDeclaredName(std::string_view name, bool markIsBigEndian) {
    for (const DeclaredEncoding& entry : kDeclaredEncodings) {
        if (!equalIgnoringAsciiCase(name, entry.name)) {
            continue;
        }
        if (entry.icuName == nullptr) {
            return Encoding::utf8();
        }
        // The table's converter for this row is the little-endian one, so a big-endian mark has to
        // override it here.
        if (entry.name == "utf-16") {
            return Encoding::converted(markIsBigEndian ? "UTF-16BE" : "UTF-16LE", 2);
        }
        return Encoding::converted(entry.icuName, 1, entry.name == "iso-2022-jp");
    }
    return std::nullopt;
}

} // namespace yrt
