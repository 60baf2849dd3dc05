#include "xml_references.h"

#include <gtest/gtest.h>

#include <string>

using yrt::parseReference;

namespace {

struct ReferenceCase {
    const char* text;
    char32_t code; // 0: invalid
};

class References : public testing::TestWithParam<ReferenceCase> {};

TEST_P(References, ReadAsTheTableSays) {
    const std::string text = GetParam().text;
    const yrt::Reference reference = parseReference(text.data(), text.data() + text.size());
    if (GetParam().code == 0) {
        EXPECT_EQ(reference.length, 0U) << text;
    } else {
        EXPECT_EQ(reference.code, GetParam().code) << text;
        EXPECT_EQ(reference.length, text.size()) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, References,
    testing::Values(
        // The five XML names.
        ReferenceCase{"&amp;", U'&'}, ReferenceCase{"&lt;", U'<'}, ReferenceCase{"&gt;", U'>'},
        ReferenceCase{"&quot;", U'"'}, ReferenceCase{"&apos;", U'\''},
        // HTML Latin-1, first, last and a few between; names are case-sensitive.
        ReferenceCase{"&nbsp;", 0xA0}, ReferenceCase{"&copy;", 0xA9},
        ReferenceCase{"&frac34;", 0xBE}, ReferenceCase{"&Eacute;", 0xC9},
        ReferenceCase{"&eacute;", 0xE9}, ReferenceCase{"&yuml;", 0xFF}, ReferenceCase{"&AMP;", 0},
        ReferenceCase{"&Copy;", 0}, ReferenceCase{"&euro;", 0}, ReferenceCase{"&hellip;", 0},
        ReferenceCase{"&nbspx;", 0},
        // Numeric references at the edges of what XML 1.0 allows.
        ReferenceCase{"&#9;", 0x9}, ReferenceCase{"&#10;", 0xA}, ReferenceCase{"&#13;", 0xD},
        ReferenceCase{"&#32;", 0x20}, ReferenceCase{"&#x20;", 0x20},
        ReferenceCase{"&#xD7FF;", 0xD7FF}, ReferenceCase{"&#xE000;", 0xE000},
        ReferenceCase{"&#xFFFD;", 0xFFFD}, ReferenceCase{"&#x10000;", 0x10000},
        ReferenceCase{"&#x10FFFF;", 0x10FFFF}, ReferenceCase{"&#1114111;", 0x10FFFF},
        ReferenceCase{"&#x1f600;", 0x1F600}, ReferenceCase{"&#x1F600;", 0x1F600},
        ReferenceCase{"&#00065;", U'A'}, ReferenceCase{"&#x0041;", U'A'}, ReferenceCase{"&#0;", 0},
        ReferenceCase{"&#1;", 0}, ReferenceCase{"&#x1;", 0}, ReferenceCase{"&#8;", 0},
        ReferenceCase{"&#x1F;", 0}, ReferenceCase{"&#xD800;", 0}, ReferenceCase{"&#xDFFF;", 0},
        ReferenceCase{"&#xFFFE;", 0}, ReferenceCase{"&#xFFFF;", 0}, ReferenceCase{"&#x110000;", 0},
        ReferenceCase{"&#1114112;", 0}, ReferenceCase{"&#99999999999999999999999;", 0},
        ReferenceCase{"&#xFFFFFFFFFFFFFFFF41;", 0},
        // Malformed.
        ReferenceCase{"&#X41;", 0}, ReferenceCase{"&#;", 0}, ReferenceCase{"&#x;", 0},
        ReferenceCase{"&# 65;", 0}, ReferenceCase{"&#65 ;", 0}, ReferenceCase{"& amp;", 0},
        ReferenceCase{"&amp ;", 0}, ReferenceCase{"&amp", 0}, ReferenceCase{"&#65", 0},
        ReferenceCase{"&;", 0}, ReferenceCase{"&", 0}, ReferenceCase{"&#x4g;", 0},
        ReferenceCase{"&#6a;", 0}));

TEST(References, EveryLatin1NameReadsItsCharacter) {
    const char* names[] = {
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
        "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
    char32_t expected = 0xA0;
    for (const char* name : names) {
        const std::string text = std::string("&") + name + ";";
        const yrt::Reference reference = parseReference(text.data(), text.data() + text.size());
        EXPECT_EQ(reference.code, expected++) << text;
    }
    EXPECT_EQ(expected, 0x100U);
}

} // namespace
