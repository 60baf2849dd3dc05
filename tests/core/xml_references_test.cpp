/*
 * Checks parseReference on inputs that hold nothing but one reference or a broken attempt at one.
 * Named references come from four tables: expectRead and expectUnknown wrap each name in "&" and
 * ";", parse it through parsed() and compare the result. Numeric and malformed spellings are rows
 * of ReferenceCase instead, all run through one parameterised test that either wants the exact
 * code point or a refusal. The tables are constant and nothing else is shared, so the tests can
 * run in any order.
 */
#include "xml_references.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

using yrt::parseReference;
using yrt::Reference;
using yrt::ReferenceFault;

namespace {

// The end pointer is the one bound the parser is given, so a reference cut off at the end, such as
// "&#65", has to be noticed from it.
Reference parsed(std::string_view text) {
    return parseReference(text.data(), text.data() + text.size());
}

struct Named {
    // Without "&" and ";", which the helpers add. The views point at string literals, which
    // outlive every test.
    std::string_view name;
    char32_t code;
};

// The three entity sets of HTML 4.01 as its DTDs publish them (HTMLlat1.ent,
// HTMLsymbol.ent, HTMLspecial.ent), name and decimal code point, written out
// from the published lists rather than derived from any order.
constexpr std::array<Named, 96> kHtmlLatin1 = {{
    {"nbsp", 160},   {"iexcl", 161},  {"cent", 162},   {"pound", 163},  {"curren", 164},
    {"yen", 165},    {"brvbar", 166}, {"sect", 167},   {"uml", 168},    {"copy", 169},
    {"ordf", 170},   {"laquo", 171},  {"not", 172},    {"shy", 173},    {"reg", 174},
    {"macr", 175},   {"deg", 176},    {"plusmn", 177}, {"sup2", 178},   {"sup3", 179},
    {"acute", 180},  {"micro", 181},  {"para", 182},   {"middot", 183}, {"cedil", 184},
    {"sup1", 185},   {"ordm", 186},   {"raquo", 187},  {"frac14", 188}, {"frac12", 189},
    {"frac34", 190}, {"iquest", 191}, {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},
    {"Atilde", 195}, {"Auml", 196},   {"Aring", 197},  {"AElig", 198},  {"Ccedil", 199},
    {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202},  {"Euml", 203},   {"Igrave", 204},
    {"Iacute", 205}, {"Icirc", 206},  {"Iuml", 207},   {"ETH", 208},    {"Ntilde", 209},
    {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212},  {"Otilde", 213}, {"Ouml", 214},
    {"times", 215},  {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220},   {"Yacute", 221}, {"THORN", 222},  {"szlig", 223},  {"agrave", 224},
    {"aacute", 225}, {"acirc", 226},  {"atilde", 227}, {"auml", 228},   {"aring", 229},
    {"aelig", 230},  {"ccedil", 231}, {"egrave", 232}, {"eacute", 233}, {"ecirc", 234},
    {"euml", 235},   {"igrave", 236}, {"iacute", 237}, {"icirc", 238},  {"iuml", 239},
    {"eth", 240},    {"ntilde", 241}, {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},
    {"otilde", 245}, {"ouml", 246},   {"divide", 247}, {"oslash", 248}, {"ugrave", 249},
    {"uacute", 250}, {"ucirc", 251},  {"uuml", 252},   {"yacute", 253}, {"thorn", 254},
    {"yuml", 255},
}};

// The array size must match the rows. One too small does not compile; one too large leaves
// trailing entries with an empty name and code 0, which the loop would then try as "&;". The codes
// have gaps, as from Rho 929 to Sigma 931, so they cannot be counted up from the first.
constexpr std::array<Named, 124> kHtmlSymbol = {{
    {"fnof", 402},     {"Alpha", 913},   {"Beta", 914},    {"Gamma", 915},    {"Delta", 916},
    {"Epsilon", 917},  {"Zeta", 918},    {"Eta", 919},     {"Theta", 920},    {"Iota", 921},
    {"Kappa", 922},    {"Lambda", 923},  {"Mu", 924},      {"Nu", 925},       {"Xi", 926},
    {"Omicron", 927},  {"Pi", 928},      {"Rho", 929},     {"Sigma", 931},    {"Tau", 932},
    {"Upsilon", 933},  {"Phi", 934},     {"Chi", 935},     {"Psi", 936},      {"Omega", 937},
    {"alpha", 945},    {"beta", 946},    {"gamma", 947},   {"delta", 948},    {"epsilon", 949},
    {"zeta", 950},     {"eta", 951},     {"theta", 952},   {"iota", 953},     {"kappa", 954},
    {"lambda", 955},   {"mu", 956},      {"nu", 957},      {"xi", 958},       {"omicron", 959},
    {"pi", 960},       {"rho", 961},     {"sigmaf", 962},  {"sigma", 963},    {"tau", 964},
    {"upsilon", 965},  {"phi", 966},     {"chi", 967},     {"psi", 968},      {"omega", 969},
    {"thetasym", 977}, {"upsih", 978},   {"piv", 982},     {"bull", 8226},    {"hellip", 8230},
    {"prime", 8242},   {"Prime", 8243},  {"oline", 8254},  {"frasl", 8260},   {"weierp", 8472},
    {"image", 8465},   {"real", 8476},   {"trade", 8482},  {"alefsym", 8501}, {"larr", 8592},
    {"uarr", 8593},    {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},    {"crarr", 8629},
    {"lArr", 8656},    {"uArr", 8657},   {"rArr", 8658},   {"dArr", 8659},    {"hArr", 8660},
    {"forall", 8704},  {"part", 8706},   {"exist", 8707},  {"empty", 8709},   {"nabla", 8711},
    {"isin", 8712},    {"notin", 8713},  {"ni", 8715},     {"prod", 8719},    {"sum", 8721},
    {"minus", 8722},   {"lowast", 8727}, {"radic", 8730},  {"prop", 8733},    {"infin", 8734},
    {"ang", 8736},     {"and", 8743},    {"or", 8744},     {"cap", 8745},     {"cup", 8746},
    {"int", 8747},     {"there4", 8756}, {"sim", 8764},    {"cong", 8773},    {"asymp", 8776},
    {"ne", 8800},      {"equiv", 8801},  {"le", 8804},     {"ge", 8805},      {"sub", 8834},
    {"sup", 8835},     {"nsub", 8836},   {"sube", 8838},   {"supe", 8839},    {"oplus", 8853},
    {"otimes", 8855},  {"perp", 8869},   {"sdot", 8901},   {"lceil", 8968},   {"rceil", 8969},
    {"lfloor", 8970},  {"rfloor", 8971}, {"lang", 9001},   {"rang", 9002},    {"loz", 9674},
    {"spades", 9824},  {"clubs", 9827},  {"hearts", 9829}, {"diams", 9830},
}};

// Four of these 32 names, quot, amp, lt and gt, are in kXml too and have to be read; the other 28
// must be unknown.
constexpr std::array<Named, 32> kHtmlSpecial = {{
    {"quot", 34},     {"amp", 38},      {"lt", 60},       {"gt", 62},       {"OElig", 338},
    {"oelig", 339},   {"Scaron", 352},  {"scaron", 353},  {"Yuml", 376},    {"circ", 710},
    {"tilde", 732},   {"ensp", 8194},   {"emsp", 8195},   {"thinsp", 8201}, {"zwnj", 8204},
    {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},    {"ndash", 8211},  {"mdash", 8212},
    {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},  {"ldquo", 8220},  {"rdquo", 8221},
    {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225}, {"permil", 8240}, {"lsaquo", 8249},
    {"rsaquo", 8250}, {"euro", 8364},
}};

// XML's own five.
constexpr std::array<Named, 5> kXml = {{
    {"amp", 38},
    {"lt", 60},
    {"gt", 62},
    {"quot", 34},
    {"apos", 39},
}};

// Compares exactly, case included, so "amp" is found and "AMP" is not.
bool isXmlName(std::string_view name) {
    for (const Named& xml : kXml) {
        if (xml.name == name) {
            return true;
        }
    }
    return false;
}

// For {"eacute", 233} the text is "&eacute;", and the result must have code 233 and length 8. The
// checks are EXPECT rather than ASSERT, so the loops go on after a failing row and report each one
// by its text.
void expectRead(const Named& entity) {
    const std::string text = "&" + std::string(entity.name) + ";";
    const Reference reference = parsed(text);
    EXPECT_EQ(reference.fault, ReferenceFault::None) << text;
    // Compared as plain integers, so that a failure shows numbers.
    EXPECT_EQ(static_cast<std::uint32_t>(reference.code), static_cast<std::uint32_t>(entity.code))
        << text;
    // The length counts the ampersand and the semicolon, not just the name.
    EXPECT_EQ(reference.length, text.size()) << text;
}

// A failed read consumes nothing, hence length 0, but still tells how long the name was: "&alpha;"
// gives nameLength 5, without the two delimiters.
void expectUnknown(std::string_view name) {
    const std::string text = "&" + std::string(name) + ";";
    const Reference reference = parsed(text);
    EXPECT_EQ(reference.fault, ReferenceFault::UnknownEntity) << text;
    EXPECT_EQ(reference.length, 0U) << text;
    EXPECT_EQ(reference.nameLength, name.size()) << text;
}

// The file format takes the Latin-1 set and XML's five; every other name
// of HTML 4.01 is an unknown entity and fails the load.
TEST(NamedReferences, EveryHtmlLatin1NameReadsItsCodePoint) {
    // The 96 rows run from 160 to 255 without a gap, the whole upper half of Latin-1.
    for (const Named& entity : kHtmlLatin1) {
        expectRead(entity);
    }
}

TEST(NamedReferences, TheFiveXmlNamesReadTheirCharacters) {
    // The one place where "apos" is read, as none of the HTML tables lists it.
    for (const Named& entity : kXml) {
        expectRead(entity);
    }
}

TEST(NamedReferences, HtmlSymbolAndSpecialNamesAreUnknownButTheXmlOnes) {
    for (const Named& entity : kHtmlSymbol) {
        // Just the name is passed on: an unknown entity has no code point to compare.
        expectUnknown(entity.name);
    }
    for (const Named& entity : kHtmlSpecial) {
        if (isXmlName(entity.name)) {
            expectRead(entity); // the same code point in both lists
        } else {
            expectUnknown(entity.name);
        }
    }
}

// Names are case-sensitive and whole: near misses of names that exist.
TEST(NamedReferences, NearMissesAreUnknown) {
    // Wrong case, one character too many and one too few. Case cannot simply be folded, because
    // "Eacute" (201) and "eacute" (233) are different characters, while "EAcute" and "eAcute" are
    // neither. "aelig_" also wants the underscore counted in nameLength, which is 6.
    for (const std::string_view name :
         {"NBSP", "Nbsp",   "COPY",  "Copy", "EAcute", "eAcute", "AMP",   "Amp",    "LT", "Quot",
          "APOS", "aelig_", "nbspx", "nbs",  "Yuml2",  "szli",   "yumll", "thornx", "a",  "zz"}) {
        expectUnknown(name);
    }
}

// Numeric references and malformed ones.

struct ReferenceCase {
    // Becomes the end of the test's name, so GoogleTest needs it unique within its suite and made
    // of letters, digits and underscores.
    const char* name;
    const char* text;
    // Zero is free to mark a refusal because no valid row needs it: U+0000 is itself refused, as
    // the "nul" row expects.
    char32_t code; // 0: invalid
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReferenceCase.
void PrintTo(const ReferenceCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(std::string(c.text));
}

// Empty, as it only ties the parameter type to the test that both instantiations below share.
class References : public testing::TestWithParam<ReferenceCase> {};

TEST_P(References, ReadOrRefused) {
    const std::string text = GetParam().text;
    const Reference reference = parsed(text);
    if (GetParam().code == 0) {
        EXPECT_EQ(reference.length, 0U) << text;
        // Any fault will do, since the rows are refused for different reasons.
        EXPECT_NE(reference.fault, ReferenceFault::None) << text;
    } else {
        EXPECT_EQ(static_cast<std::uint32_t>(reference.code),
                  static_cast<std::uint32_t>(GetParam().code))
            << text;
        // The whole text must be consumed: "&#x1F600;" has length 9.
        EXPECT_EQ(reference.length, text.size()) << text;
    }
}

// Limits are tested from both sides: D7FF and E000 are read while D800 and DFFF are refused, and
// 1114111 (10FFFF) is read while 1114112 is not. The two overflowing rows hold more than 64 bits,
// 18 hex digits being 72, so a sum that wrapped around unnoticed could land on a valid character.
INSTANTIATE_TEST_SUITE_P(
    Numeric, References,
    testing::Values(
        // The edges of what XML 1.0 allows.
        ReferenceCase{"tab", "&#9;", 0x9}, ReferenceCase{"line_feed", "&#10;", 0xA},
        ReferenceCase{"carriage_return", "&#13;", 0xD}, ReferenceCase{"space", "&#32;", 0x20},
        ReferenceCase{"space_hex", "&#x20;", 0x20},
        ReferenceCase{"below_surrogates", "&#xD7FF;", 0xD7FF},
        ReferenceCase{"above_surrogates", "&#xE000;", 0xE000},
        ReferenceCase{"replacement", "&#xFFFD;", 0xFFFD},
        ReferenceCase{"first_astral", "&#x10000;", 0x10000},
        ReferenceCase{"last_hex", "&#x10FFFF;", 0x10FFFF},
        ReferenceCase{"last_decimal", "&#1114111;", 0x10FFFF},
        ReferenceCase{"lower_case_hex", "&#x1f600;", 0x1F600},
        ReferenceCase{"upper_case_hex", "&#x1F600;", 0x1F600},
        ReferenceCase{"leading_zeros", "&#00065;", U'A'},
        ReferenceCase{"leading_zeros_hex", "&#x0041;", U'A'},
        // Characters XML does not allow.
        ReferenceCase{"nul", "&#0;", 0}, ReferenceCase{"one", "&#1;", 0},
        ReferenceCase{"one_hex", "&#x1;", 0}, ReferenceCase{"backspace", "&#8;", 0},
        ReferenceCase{"unit_separator", "&#x1F;", 0},
        ReferenceCase{"first_surrogate", "&#xD800;", 0},
        ReferenceCase{"last_surrogate", "&#xDFFF;", 0}, ReferenceCase{"FFFE", "&#xFFFE;", 0},
        ReferenceCase{"FFFF", "&#xFFFF;", 0}, ReferenceCase{"past_unicode_hex", "&#x110000;", 0},
        ReferenceCase{"past_unicode_decimal", "&#1114112;", 0},
        ReferenceCase{"overflowing_decimal", "&#99999999999999999999999;", 0},
        ReferenceCase{"overflowing_hex", "&#xFFFFFFFFFFFFFFFF41;", 0}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

// Several rows start out well, so a good beginning must not be enough: "&#x4g;" has the digit 4
// before the bad one, and "&#65" lacks just its semicolon. XML takes a lower-case x alone, hence
// the refusal of "&#X41;".
INSTANTIATE_TEST_SUITE_P(
    Malformed, References,
    testing::Values(
        ReferenceCase{"upper_case_x", "&#X41;", 0}, ReferenceCase{"no_digits", "&#;", 0},
        ReferenceCase{"no_hex_digits", "&#x;", 0}, ReferenceCase{"blank_after_hash", "&# 65;", 0},
        ReferenceCase{"blank_before_semicolon", "&#65 ;", 0},
        ReferenceCase{"blank_before_name", "& amp;", 0},
        ReferenceCase{"blank_after_name", "&amp ;", 0}, ReferenceCase{"name_unclosed", "&amp", 0},
        ReferenceCase{"number_unclosed", "&#65", 0}, ReferenceCase{"empty_name", "&;", 0},
        ReferenceCase{"ampersand_alone", "&", 0}, ReferenceCase{"bad_hex_digit", "&#x4g;", 0},
        ReferenceCase{"letter_in_decimal", "&#6a;", 0}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

} // namespace
