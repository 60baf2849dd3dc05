/*
 * Turns the raw bytes of a project file into a flat list of elements, each with its name, parent,
 * depth and first text, or into one error kind. read picks an encoding from the byte-order mark,
 * decodes the bytes and hands the code points to Parser, which walks them front to back. When a
 * top-level declaration names a known encoding, the parser stops there; read then decodes the
 * bytes after it afresh and runs the same parser on them, so its state carries over. Character
 * classes and entities are loaded from data files on first use, and faults in the text travel as
 * exceptions up to read.
 */
#include "reference_reader.h"

#include "file_encoding.h"
#include "whole_conversion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace yrt::reference {

namespace {

// Malformed bytes become this character in the three decoders below and are not an error by
// themselves; the parser then judges it like any other character.
constexpr char32_t kReplacement = 0xFFFD;

// ---------------------------------------------------------------------------
// Decoding. Each decoder reports every code point with the byte offset just
// after it, so that a switch of encoding knows where its "?>" ends.

template <class Emit> void decodeUtf8Into(std::string_view bytes, Emit&& emit) {
    // Plain char may be signed, and a byte above 7F would then compare as negative, so every byte
    // is widened through unsigned char.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            emit(lead, i + 1);
            ++i;
            continue;
        }
        // The well-formed sequences, by their lead byte: how many bytes
        // follow, and the range of the first of them (the rest are 80..BF).
        std::size_t follow = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            code = lead & 0x0F;
            // After E0, a second byte below A0 would be an overlong form of a shorter sequence;
            // after ED, one above 9F would give a surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            code = lead & 0x07;
            // After F0, a second byte below 90 would encode something under U+10000; after F4, one
            // above 8F would go past U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            emit(kReplacement, i + 1); // a byte that starts nothing
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; a sequence cut short is
        // one U+FFFD for its maximal subpart, and the byte that did not fit
        // is read again on its own.
        std::size_t j = i + 1;
        std::size_t taken = 0;
        // For E2 82 41 the loop takes 82 and stops at 41, so the result is one U+FFFD ending at
        // offset 2, then "A". For E0 80 it takes nothing, since 80 is below A0, and both bytes
        // become a U+FFFD of their own.
        while (taken < follow && j < bytes.size()) {
            const unsigned char c = byte(j);
            const unsigned char lo = taken == 0 ? low : 0x80;
            const unsigned char hi = taken == 0 ? high : 0xBF;
            if (c < lo || c > hi) {
                break;
            }
            code = (code << 6) | (c & 0x3F);
            ++taken;
            ++j;
        }
        emit(taken == follow ? code : kReplacement, j);
        // j is at least i + 1 here, so the outer loop moves on even when no continuation byte
        // fitted.
        i = j;
    }
}

template <class Emit> void decodeUtf16Into(std::string_view bytes, bool bigEndian, Emit&& emit) {
    // Reads two bytes, so i + 1 must be inside the input; both callers check the length first.
    const auto unitAt = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i + 2 <= n) {
        const char32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 4 <= n) {
                const char32_t next = unitAt(i + 2);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    // Each surrogate carries ten bits: D83D DE00 gives 10000 + (3D << 10) + 200 =
                    // U+1F600.
                    emit(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), i + 4);
                    i += 4;
                    continue;
                }
            } else if (i + 3 == n) {
                // A high surrogate and one odd byte after it: the product's
                // converter reads these as one cut-short character.
                emit(kReplacement, n);
                return;
            }
            // A high surrogate without its partner uses up only its own two bytes. The unit after
            // it is read again and may itself begin a valid pair.
            emit(kReplacement, i + 2);
            i += 2;
            continue;
        }
        // A low surrogate met here has no high one before it, because a proper pair was consumed
        // as a whole above.
        emit(unit >= 0xDC00 && unit <= 0xDFFF ? kReplacement : unit, i + 2);
        i += 2;
    }
    if (i < n) {
        emit(kReplacement, n); // a trailing odd byte
    }
}

template <class Emit> void decodeUtf32leInto(std::string_view bytes, Emit&& emit) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i + 4 <= n) {
        char32_t unit = 0;
        // k runs from 3 down to 0, so the last byte ends up in the highest place: 41 00 00 00
        // gives U+0041.
        for (std::size_t k = 4; k-- > 0;) {
            unit = (unit << 8) | static_cast<unsigned char>(bytes[i + k]);
        }
        const bool scalar = unit <= 0x10FFFF && !(unit >= 0xD800 && unit <= 0xDFFF);
        emit(scalar ? unit : kReplacement, i + 4);
        i += 4;
    }
    if (i < n) {
        emit(kReplacement, n); // one to three trailing bytes
    }
}

// How a stretch of the file is decoded.
struct TextEncoding {
    enum class Scheme { Utf8, Utf16, Utf32le, Legacy };
    Scheme scheme = Scheme::Utf8;
    bool bigEndian = false; // Utf16
    Encoding legacy;        // Legacy: handed to the product's whole-text converter
};

// The two members run in step for the schemes decoded here, text[i] ending at byte ends[i], and
// bytesBefore relies on that.
struct Decoded {
    std::u32string text;
    std::vector<std::size_t> ends; // byte offset after each code point; empty for Legacy
};

Decoded decode(std::string_view bytes, const TextEncoding& encoding) {
    Decoded out;
    const auto emit = [&out](char32_t code, std::size_t end) {
        out.text.push_back(code);
        out.ends.push_back(end);
    };
    switch (encoding.scheme) {
    case TextEncoding::Scheme::Utf8:
        decodeUtf8Into(bytes, emit);
        break;
    case TextEncoding::Scheme::Utf16:
        decodeUtf16Into(bytes, encoding.bigEndian, emit);
        break;
    case TextEncoding::Scheme::Utf32le:
        decodeUtf32leInto(bytes, emit);
        break;
    case TextEncoding::Scheme::Legacy: {
        // The converter's output is UTF-8 and goes through the same UTF-8 decoder, but offsets
        // into that output say nothing about the original bytes, so none are kept.
        const ByteBuffer converted = convertToUtf8(bytes, encoding.legacy);
        out.text = decodeUtf8({converted.data(), converted.size()});
        break;
    }
    }
    return out;
}

// The number of bytes that decode to exactly the first count code points
// of decoded, where the last of them is the ">" of a declaration's "?>".
std::size_t bytesBefore(std::string_view bytes, const TextEncoding& encoding,
                        const Decoded& decoded, std::size_t count) {
    // count is at least 1, as it covers the whole declaration including its ">".
    if (encoding.scheme != TextEncoding::Scheme::Legacy) {
        return decoded.ends[count - 1];
    }
    // The converter keeps no offsets. Every ">" of these encodings is the
    // byte 3E, though not every 3E is a ">" (inside a shift to double-byte
    // characters it is half of one): try the 3E bytes from the one that
    // could be ours on, and take the first whose prefix converts to exactly
    // the text up to it.
    std::size_t earlier = 0;
    // Each ">" in the text took a 3E byte of its own, so the one wanted cannot be among the first
    // `earlier` such bytes. With `<!--a--><?xml encoding="euc-jp"?>` one ">" comes earlier, and
    // the first 3E is passed over without a conversion.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        earlier += decoded.text[i] == U'>' ? 1 : 0;
    }
    const std::u32string_view wanted(decoded.text.data(), count);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (bytes[k] != '>') {
            continue;
        }
        if (earlier > 0) {
            --earlier;
            continue;
        }
        const ByteBuffer prefix = convertToUtf8(bytes.substr(0, k + 1), encoding.legacy);
        // The whole prefix is compared, not just its last character, so a 3E that is half of a
        // double-byte character does not pass for the end of the declaration.
        if (decodeUtf8({prefix.data(), prefix.size()}) == wanted) {
            return k + 1;
        }
    }
    // This is no Fault, so read does not turn it into a load error; it reaches the caller as an
    // exception.
    throw std::logic_error("reference reader: no byte offset for a declaration's end");
}

// ---------------------------------------------------------------------------
// The tables of the standards, read from the data files in
// YRT_REFERENCE_DATA_DIR, which are written from the published texts: XML's
// character classes and predefined entities, and HTML 4.01's Latin-1
// entities. Nothing here comes from the product's tables.

// A set of code points as ranges.
class CharacterClass {
  public:
    void add(char32_t first, char32_t last) { ranges_.emplace_back(first, last); }
    // Copies the ranges the other class has at this moment; ranges added to that class later do
    // not reach this one.
    void add(const CharacterClass& other) {
        ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
    }
    // Both ends of a range belong to it, and ranges may overlap or stand in any order, since each
    // is tried in turn.
    [[nodiscard]] bool contains(char32_t c) const {
        return std::any_of(ranges_.begin(), ranges_.end(), [c](const auto& range) {
            return c >= range.first && c <= range.second;
        });
    }
    [[nodiscard]] bool empty() const { return ranges_.empty(); }

  private:
    std::vector<std::pair<char32_t, char32_t>> ranges_;
};

struct Tables {
    CharacterClass xmlChar;
    CharacterClass nameStartChar;
    CharacterClass nameChar;
    std::map<std::string, char32_t> entities; // name: code point
};

[[noreturn]] void badData(const std::string& file, std::size_t line, const std::string& why) {
    throw std::runtime_error("reference reader: " + file + ":" + std::to_string(line) + ": " + why);
}

// The lines of a data file that are not blank or a comment ("#"), split at
// white space, each with its line number.
std::vector<std::pair<std::size_t, std::vector<std::string>>> dataLines(const std::string& name) {
    const std::string path = std::string(YRT_REFERENCE_DATA_DIR) + "/" + name;
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("reference reader: cannot read " + path);
    }
    std::vector<std::pair<std::size_t, std::vector<std::string>>> lines;
    std::string line;
    // The counter moves on for blank and comment lines too, so the numbers in error messages match
    // the file.
    for (std::size_t lineNumber = 1; std::getline(in, line); ++lineNumber) {
        // Without a "#", find gives npos and substr keeps the whole line; with one, a comment
        // after the fields is cut off as well.
        std::istringstream fields(line.substr(0, line.find('#')));
        std::vector<std::string> split;
        for (std::string field; fields >> field;) {
            split.push_back(field);
        }
        if (!split.empty()) {
            lines.emplace_back(lineNumber, std::move(split));
        }
    }
    return lines;
}

// A whole field of digits in the base, as a code point.
std::optional<char32_t> number(const std::string& text, int base) {
    // Eight digits are at most FFFFFFFF in hexadecimal, which fits an unsigned long even where
    // that has 32 bits.
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, base);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // std::stoul accepts leading blanks and a sign, so the first character must be a digit of some
    // kind; the length test refuses anything left over after the number, as in "41x".
    if (used != text.size() || !std::isxdigit(static_cast<unsigned char>(text[0])) ||
        value > 0x10FFFF) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

// Lines "Class HEX", "Class FIRST-LAST" or "Class OtherClass".
void readCharacterClasses(Tables& tables) {
    const std::string file = "xml-character-classes.txt";
    std::map<std::string, CharacterClass> classes;
    for (const auto& [line, fields] : dataLines(file)) {
        if (fields.size() != 2) {
            badData(file, line, "expected a class and a code point, range or class");
        }
        // This creates the class if it is new. References into a std::map stay valid when other
        // keys are added, so `into` can be used to the end of the loop body.
        CharacterClass& into = classes[fields[0]];
        const std::string& what = fields[1];
        // A class name is tried before a number, so it wins where it could also be read as
        // hexadecimal. The class must stand on an earlier line, and a class naming itself is not
        // taken as a class, which keeps add from copying a vector into itself.
        if (const auto named = classes.find(what); named != classes.end() && what != fields[0]) {
            into.add(named->second);
            continue;
        }
        // "41-5A" splits at index 2 into 0x41 and 0x5A. Without a dash, substr takes the whole
        // field and the range is that single code point.
        const std::size_t dash = what.find('-');
        const auto first = number(what.substr(0, dash), 16);
        const auto last = dash == std::string::npos ? first : number(what.substr(dash + 1), 16);
        if (!first || !last || *last < *first) {
            badData(file, line, "no code point, range or earlier class: " + what);
        }
        into.add(*first, *last);
    }
    for (const auto& [name, into] :
         {std::pair{"Char", &tables.xmlChar}, std::pair{"NameStartChar", &tables.nameStartChar},
          std::pair{"NameChar", &tables.nameChar}}) {
        // operator[] makes an empty class for a name the file never mentioned, so one test covers
        // both an absent class and an empty one.
        if (classes[name].empty()) {
            throw std::runtime_error("reference reader: " + file + " has no class " + name);
        }
        *into = classes[name];
    }
}

// Lines "name DECIMAL".
void readEntities(Tables& tables, const std::string& file) {
    for (const auto& [line, fields] : dataLines(file)) {
        const auto code = fields.size() == 2 ? number(fields[1], 10) : std::nullopt;
        if (!code) {
            badData(file, line, "expected a name and a code point in decimal");
        }
        // Both entity files fill the same map, so a name that stands in each of them is refused
        // just like a repeat within one.
        if (!tables.entities.emplace(fields[0], *code).second) {
            badData(file, line, "a second entity " + fields[0]);
        }
    }
}

const Tables& tables() {
    // The files are read on the first call and kept for the rest of the run. If reading throws,
    // nothing is kept and the next call tries again.
    static const Tables read = [] {
        Tables tables;
        readCharacterClasses(tables);
        readEntities(tables, "xml-predefined-entities.txt");
        readEntities(tables, "html-latin1-entities.txt");
        return tables;
    }();
    return read;
}

// ---------------------------------------------------------------------------
// The encoding table of declarations.

bool equalsIgnoringAsciiCase(std::u32string_view a, std::string_view b) {
    // Only `a` is folded to lower case, so `b` must be given in lower case already; with "XML" for
    // `b` nothing would match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char32_t c = a[i];
        if (c >= U'A' && c <= U'Z') {
            c += U'a' - U'A';
        }
        if (c != static_cast<unsigned char>(b[i])) {
            return false;
        }
    }
    return true;
}

// An unknown name gives nothing, and the caller then goes on in the encoding already in force
// instead of failing.
std::optional<TextEncoding> encodingNamed(std::u32string_view name, bool markIsBigEndian) {
    if (equalsIgnoringAsciiCase(name, "utf-8")) {
        return TextEncoding{};
    }
    if (equalsIgnoringAsciiCase(name, "utf-16")) {
        // The name does not say which byte order is meant, so it comes from the mark at the start
        // of the file: big-endian after FE FF, little-endian otherwise, also when there was no
        // mark.
        return TextEncoding{TextEncoding::Scheme::Utf16, markIsBigEndian, {}};
    }
    static const std::array<std::string_view, 21> kLegacy = {
        "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
        "windows-1255", "windows-1256", "windows-1257", "windows-1258", "iso-8859-1",
        "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-5",   "iso-8859-6",
        "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "shift-jis",    "iso-2022-jp",
        "euc-jp",
    };
    for (const std::string_view legacy : kLegacy) {
        if (equalsIgnoringAsciiCase(name, legacy)) {
            // The table's own spelling is handed on, not the one in the file, so a declared
            // "EUC-JP" is looked up as "euc-jp". A name the product does not know is a
            // std::logic_error, not a load error of the file.
            const std::optional<Encoding> encoding = encodingForDeclaredName(legacy, false);
            if (!encoding) {
                throw std::logic_error("reference reader: the product lacks an encoding");
            }
            return TextEncoding{TextEncoding::Scheme::Legacy, false, *encoding};
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// References.

std::optional<char32_t> namedCharacter(std::u32string_view name) {
    const std::map<std::string, char32_t>& entities = tables().entities;
    // Entity names are matched exactly, upper and lower case being different; the map is keyed by
    // UTF-8, hence the conversion.
    const auto found = entities.find(toUtf8(name));
    if (found == entities.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool isXmlChar(char32_t c) {
    return tables().xmlChar.contains(c);
}

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r';
}

// ---------------------------------------------------------------------------
// The descent.

struct Fault {
    LoadErrorKind kind;
};

// The text ends inside a comment, PI or CDATA section: as if it ended
// before it.
struct Unclosed {};

[[noreturn]] void fail(LoadErrorKind kind) {
    throw Fault{kind};
}

// A declaration that switches the encoding: the text goes on after resumeAt
// code points, read in the new encoding.
struct Switch {
    std::size_t resumeAt = 0;
    TextEncoding to;
};

// One parser serves the whole file, across changes of encoding: each run brings a new text and
// starts at its beginning, while the open elements and the flags stay. Nesting is held in open_
// and not in recursive calls, so deep documents do not use up the call stack.
class Parser {
  public:
    Parser(Reading& out, bool markIsBigEndian) : out_(out), markIsBigEndian_(markIsBigEndian) {}

    // Reads text from its start; returns a switch, or nothing at its end.
    std::optional<Switch> run(const std::u32string& text) {
        t_ = &text;
        i_ = 0;
        while (i_ < size()) {
            if (at(i_) != U'<') {
                characterData();
                continue;
            }
            // A "<" as the very last character counts as a broken start tag; the check also keeps
            // the look at the next character inside the text.
            if (i_ + 1 == size()) {
                fail(LoadErrorKind::MalformedStartTag);
            }
            switch (at(i_ + 1)) {
            case U'/':
                endTag();
                break;
            case U'?':
                // A switch ends this run at once, because the rest of the text was decoded in the
                // old encoding and must not be parsed.
                if (auto to = processingInstruction()) {
                    return to;
                }
                break;
            case U'!':
                markupDeclaration();
                break;
            default:
                startTag();
                break;
            }
        }
        return std::nullopt;
    }

    // The end of the whole text, or of a comment, PI or CDATA section left
    // open there.
    void finish() const {
        if (!seenElement_) {
            fail(LoadErrorKind::NoElement);
        }
        if (!open_.empty()) {
            fail(LoadErrorKind::ElementOpenAtEnd);
        }
    }

  private:
    // size and at read through t_, which points at the text given to run, so they and the helpers
    // built on them work only while a run is going on.
    [[nodiscard]] std::size_t size() const { return t_->size(); }
    [[nodiscard]] char32_t at(std::size_t k) const { return (*t_)[k]; }

    [[nodiscard]] bool startsWith(std::size_t k, std::u32string_view prefix) const {
        // substr cuts the piece short at the end of the text, so a prefix that would run past the
        // end just compares unequal.
        return std::u32string_view(*t_).substr(k, prefix.size()) == prefix;
    }

    // The first terminator at or after k, or npos.
    [[nodiscard]] std::size_t find(std::size_t k, std::u32string_view terminator) const {
        return std::u32string_view(*t_).find(terminator, k);
    }

    [[nodiscard]] std::size_t skipSpace(std::size_t k) const {
        while (k < size() && isSpace(at(k))) {
            ++k;
        }
        return k;
    }

    // The end of the name at k, or k when none starts there.
    [[nodiscard]] std::size_t nameEnd(std::size_t k) const {
        if (k >= size() || !isNameStartChar(at(k))) {
            return k;
        }
        ++k;
        while (k < size() && isNameChar(at(k))) {
            ++k;
        }
        return k;
    }

    [[nodiscard]] std::u32string slice(std::size_t from, std::size_t to) const {
        return t_->substr(from, to - from);
    }

    // The reference at k ("&"): its character, and k moved past its ";".
    char32_t reference(std::size_t& k) const {
        // k moves only on success; each failure leaves by an exception. Callers can therefore pass
        // their own position straight in.
        std::size_t q = k + 1;
        if (q < size() && at(q) == U'#') {
            ++q;
            // Only a lower-case "x" marks hexadecimal, while the digits after it may be in either
            // case: "&#x4a;" and "&#x4A;" both give 4 * 16 + 10 = 74, the letter J.
            const bool hex = q < size() && at(q) == U'x';
            if (hex) {
                ++q;
            }
            const std::size_t digits = q;
            char32_t value = 0;
            for (; q < size(); ++q) {
                const char32_t c = at(q);
                int digit = -1;
                if (c >= U'0' && c <= U'9') {
                    digit = static_cast<int>(c - U'0');
                } else if (hex && c >= U'a' && c <= U'f') {
                    digit = static_cast<int>(c - U'a') + 10;
                } else if (hex && c >= U'A' && c <= U'F') {
                    digit = static_cast<int>(c - U'A') + 10;
                }
                if (digit < 0) {
                    break;
                }
                // Anything past U+10FFFF is as bad as U+110000.
                value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
            }
            // Refuses "&#;" and "&#x;", which have no digits, and a number that stops at something
            // other than ";" or at the end of the text.
            if (q == digits || q >= size() || at(q) != U';') {
                fail(LoadErrorKind::MalformedReference);
            }
            // A number capped at 110000 fails here too, since no class read from the data files
            // can hold a code point above 10FFFF. The values of named entities do not pass through
            // this test.
            if (!isXmlChar(value)) {
                fail(LoadErrorKind::CharacterNotAllowed);
            }
            k = q + 1;
            return value;
        }
        // In "&lt;" the name runs from q to the ";". A bare "&" followed by a space has no name
        // and is malformed, while a well-formed name missing from the tables is an unknown entity.
        const std::size_t end = nameEnd(q);
        if (end == q || end >= size() || at(end) != U';') {
            fail(LoadErrorKind::MalformedReference);
        }
        const std::optional<char32_t> code = namedCharacter(slice(q, end));
        if (!code) {
            fail(LoadErrorKind::UnknownEntity);
        }
        k = end + 1;
        return *code;
    }

    void characterData() {
        std::u32string run;
        // The run ends at the next "<", whatever that starts, so a comment or CDATA section
        // between two pieces of text splits them into two runs.
        while (i_ < size() && at(i_) != U'<') {
            if (at(i_) == U'&') {
                run.push_back(reference(i_));
            } else {
                run.push_back(at(i_++));
            }
        }
        // This comes after the loop on purpose: the references of a run that is thrown away have
        // been checked by then, and a bad one still fails the file.
        if (open_.empty() || textSeen_[open_.back()]) {
            return; // outside every element, or not the first run
        }
        // Line ends after references, so that "&#13;&#10;" is one LF too.
        std::u32string text;
        // CR LF gives one LF and a lone CR gives one too, so CR CR LF becomes two.
        for (std::size_t k = 0; k < run.size(); ++k) {
            if (run[k] == U'\r') {
                text.push_back(U'\n');
                if (k + 1 < run.size() && run[k + 1] == U'\n') {
                    ++k;
                }
            } else {
                text.push_back(run[k]);
            }
        }
        out_.elements[open_.back()].text = toUtf8(text);
        // Set even when the run is nothing but white space, so in `<a> <b/>x</a>` the text of a is
        // the single space.
        textSeen_[open_.back()] = true;
    }

    void startTag() {
        const std::size_t name = i_ + 1;
        std::size_t k = nameEnd(name);
        if (k == name) {
            fail(LoadErrorKind::MalformedStartTag);
        }
        for (;;) {
            // Remembers where the name or the previous value ended. If skipping space does not
            // move past it, a following attribute has no white space before it, as in
            // `a="1"b="2"`.
            const std::size_t afterPrevious = k;
            k = skipSpace(k);
            if (k >= size()) {
                fail(LoadErrorKind::MalformedStartTag);
            }
            if (at(k) == U'>') {
                // The name is measured again from its start, because k has moved on past any
                // attributes.
                addElement(slice(name, nameEnd(name)), true);
                i_ = k + 1;
                return;
            }
            // A "/" is accepted only directly before ">"; the element is then recorded without
            // being opened, so it gets neither text nor children.
            if (at(k) == U'/') {
                if (k + 1 < size() && at(k + 1) == U'>') {
                    addElement(slice(name, nameEnd(name)), false);
                    i_ = k + 2;
                    return;
                }
                fail(LoadErrorKind::MalformedStartTag);
            }
            // Something that cannot begin a name is a fault of the tag, and is reported as such
            // before the missing space is looked at.
            if (!isNameStartChar(at(k))) {
                fail(LoadErrorKind::MalformedStartTag);
            }
            // An attribute.
            if (k == afterPrevious) {
                fail(LoadErrorKind::MalformedAttribute);
            }
            k = skipSpace(nameEnd(k));
            if (k >= size() || at(k) != U'=') {
                fail(LoadErrorKind::MalformedAttribute);
            }
            k = skipSpace(k + 1);
            if (k >= size() || (at(k) != U'"' && at(k) != U'\'')) {
                fail(LoadErrorKind::MalformedAttribute);
            }
            const char32_t quote = at(k++);
            for (;;) {
                // A raw "<" inside a value is refused, and so is a value still open at the end of
                // the text.
                if (k >= size() || at(k) == U'<') {
                    fail(LoadErrorKind::MalformedAttribute);
                }
                if (at(k) == quote) {
                    ++k;
                    break;
                }
                // Attribute values are not kept, yet their references must be valid. Moving past
                // the whole reference also means that "&#34;" does not count as a closing quote.
                if (at(k) == U'&') {
                    (void)reference(k);
                } else {
                    ++k;
                }
            }
        }
    }

    void addElement(const std::u32string& name, bool open) {
        Element element;
        element.name = toUtf8(name);
        // In `<a><b/></a>`, a has no parent and depth 0, and b has parent 0 and depth 1. Several
        // elements may stand at the top level, each with depth 0.
        element.parent = open_.empty() ? kNoParent : open_.back();
        element.depth = open_.size();
        out_.elements.push_back(std::move(element));
        // Must grow together with out_.elements, since both are indexed by the numbers held in
        // open_.
        textSeen_.push_back(false);
        seenElement_ = true;
        if (open) {
            open_.push_back(out_.elements.size() - 1);
        }
    }

    void endTag() {
        const std::size_t name = i_ + 2;
        const std::size_t end = nameEnd(name);
        if (end == name) {
            fail(LoadErrorKind::MalformedEndTag);
        }
        const std::size_t k = skipSpace(end);
        if (k >= size() || at(k) != U'>') {
            fail(LoadErrorKind::MalformedEndTag);
        }
        // The form of the tag is checked first, then whether anything is open, then the name; this
        // order decides which error a tag with several faults gives, and back() needs an element
        // to be there.
        if (open_.empty()) {
            fail(LoadErrorKind::EndTagWithoutElement);
        }
        // Names are compared as UTF-8 and exactly, so `<A></a>` is a mismatch.
        if (out_.elements[open_.back()].name != toUtf8(slice(name, end))) {
            fail(LoadErrorKind::EndTagMismatch);
        }
        open_.pop_back();
        i_ = k + 1;
    }

    // Moves past the PI at i_; a top-level declaration naming a known
    // encoding gives a switch.
    std::optional<Switch> processingInstruction() {
        const std::size_t target = i_ + 2;
        const std::size_t targetEnd = nameEnd(target);
        if (targetEnd == target) {
            fail(LoadErrorKind::MalformedProcessingInstruction);
        }
        std::size_t close = std::u32string::npos;
        // Text that ends right after the target counts as an instruction left open, and is not
        // malformed.
        if (targetEnd == size()) {
            throw Unclosed{};
        }
        if (at(targetEnd) == U'?') {
            if (targetEnd + 1 == size()) {
                throw Unclosed{};
            }
            if (at(targetEnd + 1) != U'>') {
                fail(LoadErrorKind::MalformedProcessingInstruction);
            }
            // With nothing between the target and "?>", as in `<?xml?>`, close equals targetEnd
            // and declaredEncoding later gets an empty range.
            close = targetEnd;
        } else if (isSpace(at(targetEnd))) {
            close = find(targetEnd, U"?>");
            if (close == std::u32string::npos) {
                throw Unclosed{};
            }
        } else {
            fail(LoadErrorKind::MalformedProcessingInstruction);
        }
        // i_ moves before the target is looked at, so other instructions are done here and a
        // switch can take i_ as the place to resume.
        i_ = close + 2;
        if (!equalsIgnoringAsciiCase(slice(target, targetEnd), "xml")) {
            return std::nullopt;
        }
        // Because of this, an encoding can change only while no element is open.
        if (!open_.empty()) {
            fail(LoadErrorKind::DeclarationInsideElement);
        }
        // A declaration that names the encoding already in force gives a switch as well; only a
        // missing or unknown name lets the run go on.
        if (const auto to = declaredEncoding(targetEnd, close)) {
            return Switch{i_, *to};
        }
        return std::nullopt;
    }

    // The encoding a declaration's pseudo-attributes in [k, end) name: the
    // first one called "encoding" decides; reading stops quietly at the
    // first thing that is no pseudo-attribute.
    [[nodiscard]] std::optional<TextEncoding> declaredEncoding(std::size_t k,
                                                               std::size_t end) const {
        for (;;) {
            // White space is needed before every pseudo-attribute, the first one included.
            if (k >= end || !isSpace(at(k))) {
                return std::nullopt;
            }
            k = skipSpace(k);
            const std::size_t name = k;
            k = std::min(nameEnd(k), end);
            if (k == name) {
                return std::nullopt;
            }
            const std::u32string attribute = slice(name, k);
            k = skipSpace(k);
            if (k >= end || at(k) != U'=') {
                return std::nullopt;
            }
            k = skipSpace(k + 1);
            if (k >= end || (at(k) != U'"' && at(k) != U'\'')) {
                return std::nullopt;
            }
            const std::size_t value = k + 1;
            // The closing quote must be the same character as the opening one and lie before the
            // "?>"; a quote found only further on in the document does not count.
            const std::size_t closeQuote = t_->find(at(k), value);
            if (closeQuote == std::u32string::npos || closeQuote >= end) {
                return std::nullopt;
            }
            k = closeQuote + 1;
            // In `version="1.0" encoding="utf-16"` the first round passes over version and the
            // second returns. The name is case-sensitive here, unlike the encoding it gives, and
            // an unknown encoding ends the search too.
            if (attribute == U"encoding") {
                return encodingNamed(slice(value, closeQuote), markIsBigEndian_);
            }
        }
    }

    void markupDeclaration() {
        if (startsWith(i_, U"<!--")) {
            // The search begins after the four opening characters, so the dashes of `<!-->` cannot
            // serve as its end.
            const std::size_t close = find(i_ + 4, U"-->");
            if (close == std::u32string::npos) {
                throw Unclosed{};
            }
            i_ = close + 3;
        } else if (startsWith(i_, U"<![CDATA[")) {
            // The content is passed over and never becomes an element's text:
            // `<a>x<![CDATA[y]]>z</a>` keeps only x.
            const std::size_t close = find(i_ + 9, U"]]>");
            if (close == std::u32string::npos) {
                throw Unclosed{};
            }
            i_ = close + 3;
        } else if (startsWith(i_, U"<!DOCTYPE") && open_.empty()) {
            doctype();
        } else {
            // Every other "<!" ends up here, including a DOCTYPE inside an element and one not
            // written in capitals.
            fail(LoadErrorKind::MalformedComment);
        }
    }

    // The quoted literal at k: k moved past its closing quote.
    void literal(std::size_t& k) const {
        const std::size_t close = t_->find(at(k), k + 1);
        if (close == std::u32string::npos) {
            fail(LoadErrorKind::MalformedDoctype);
        }
        k = close + 1;
    }

    void doctype() {
        // Nine is the length of "<!DOCTYPE".
        std::size_t k = i_ + 9;
        const auto need = [&](bool ok) {
            if (!ok) {
                fail(LoadErrorKind::MalformedDoctype);
            }
        };
        need(k < size() && isSpace(at(k)));
        k = skipSpace(k);
        const std::size_t name = k;
        k = nameEnd(k);
        need(k != name);
        // Up to "[" or ">", quoted literals skipped.
        for (;;) {
            need(k < size());
            const char32_t c = at(k);
            // Literals are skipped as a whole, so a ">" or "[" inside a quoted identifier does not
            // end this part.
            if (c == U'"' || c == U'\'') {
                literal(k);
            } else if (c == U'>') {
                i_ = k + 1;
                return;
            } else if (c == U'[') {
                ++k;
                break;
            } else {
                ++k;
            }
        }
        // The internal subset.
        for (;;) {
            need(k < size());
            const char32_t c = at(k);
            if (isSpace(c)) {
                ++k;
            } else if (c == U'%') {
                // A parameter-entity reference such as `%name;` only has its form checked; it is
                // not expanded.
                const std::size_t end = nameEnd(k + 1);
                need(end != k + 1 && end < size() && at(end) == U';');
                k = end + 1;
            } else if (startsWith(k, U"<?")) {
                const std::size_t close = find(k + 2, U"?>");
                // Unlike in the document itself, an instruction or comment left open in here makes
                // the DOCTYPE malformed.
                need(close != std::u32string::npos);
                k = close + 2;
            } else if (startsWith(k, U"<!--")) {
                const std::size_t close = find(k + 4, U"-->");
                need(close != std::u32string::npos);
                k = close + 3;
            } else if (startsWith(k, U"<!")) {
                // Reached only after comments have been ruled out. The declaration is skipped to
                // its ">" outside quotes and not recorded, so an entity declared here stays
                // unknown to reference.
                k += 2;
                for (;;) {
                    need(k < size());
                    if (at(k) == U'"' || at(k) == U'\'') {
                        literal(k);
                    } else if (at(k) == U'>') {
                        ++k;
                        break;
                    } else {
                        ++k;
                    }
                }
            } else if (c == U']') {
                // Only white space may stand between the "]" and the final ">".
                k = skipSpace(k + 1);
                need(k < size() && at(k) == U'>');
                i_ = k + 1;
                return;
            } else {
                fail(LoadErrorKind::MalformedDoctype);
            }
        }
    }

    Reading& out_;
    bool markIsBigEndian_;
    // Borrowed from the caller of run and replaced at each run; the parser does not own it.
    const std::u32string* t_ = nullptr;
    std::size_t i_ = 0;
    std::vector<std::size_t> open_; // indices of the open elements, innermost last
    std::vector<bool> textSeen_;    // per element: its first run has been read
    bool seenElement_ = false;
};

} // namespace

bool isNameStartChar(char32_t c) {
    return tables().nameStartChar.contains(c);
}

bool isNameChar(char32_t c) {
    return tables().nameChar.contains(c);
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    // Code points are not checked; the shift amounts assume values up to U+10FFFF. U+20AC takes
    // the three-byte branch and gives E2 82 AC.
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u32string decodeUtf8(std::string_view bytes) {
    std::u32string out;
    decodeUtf8Into(bytes, [&out](char32_t code, std::size_t) { out.push_back(code); });
    return out;
}

std::u32string decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u32string out;
    decodeUtf16Into(bytes, bigEndian, [&out](char32_t code, std::size_t) { out.push_back(code); });
    return out;
}

std::u32string decodeUtf32le(std::string_view bytes) {
    std::u32string out;
    decodeUtf32leInto(bytes, [&out](char32_t code, std::size_t) { out.push_back(code); });
    return out;
}

Reading read(std::string_view bytes) {
    // The byte-order mark, tested in this order; it is not text.
    TextEncoding encoding;
    std::size_t position = 0;
    bool markIsBigEndian = false;
    // substr shortens itself for a file smaller than the mark, which then does not match.
    const auto mark = [&bytes](std::string_view m) { return bytes.substr(0, m.size()) == m; };
    using namespace std::string_view_literals;
    // The UTF-16 little-endian mark is the start of this one, so the longer mark has to be tested
    // first. The sv suffix keeps the two zero bytes, at which a plain C string would end.
    if (mark("\xFF\xFE\x00\x00"sv)) {
        encoding.scheme = TextEncoding::Scheme::Utf32le;
        position = 4;
    } else if (mark("\xFF\xFE"sv)) {
        encoding.scheme = TextEncoding::Scheme::Utf16;
        position = 2;
    } else if (mark("\xFE\xFF"sv)) {
        encoding.scheme = TextEncoding::Scheme::Utf16;
        encoding.bigEndian = true;
        markIsBigEndian = true;
        position = 2;
    } else if (mark("\xEF\xBB\xBF"sv)) {
        position = 3;
    }

    Reading reading;
    // Made once, outside the loop, so that elements found before a switch stay in the list and
    // count in finish.
    Parser parser(reading, markIsBigEndian);
    try {
        for (;;) {
            // Everything from here on, in the encoding in force. A switch
            // decodes the bytes after its "?>" again: simple, and quadratic
            // only in the number of switches.
            const std::string_view rest = bytes.substr(position);
            const Decoded decoded = decode(rest, encoding);
            std::optional<Switch> to;
            try {
                // The parser keeps a pointer to decoded.text, which lives until the end of this
                // round; the next round gives it a new one.
                to = parser.run(decoded.text);
            } catch (const Unclosed&) {
                // Leaves the loop for finish, so an unclosed comment after the last element is
                // accepted, while one inside an element still reports that element as open.
                break;
            }
            if (!to) {
                break;
            }
            // The count is relative to rest, hence the addition. It must be worked out with the
            // old encoding, before the next line replaces it. It is at least one byte, so each
            // switch brings the loop nearer to the end.
            position += bytesBefore(rest, encoding, decoded, to->resumeAt);
            encoding = to->to;
        }
        parser.finish();
    } catch (const Fault& fault) {
        // Elements read before the fault are dropped, so a failed reading has an error kind and an
        // empty list.
        return Reading{fault.kind, {}};
    }
    return reading;
}

} // namespace yrt::reference
