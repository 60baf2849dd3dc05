#include "test_support.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace yrt;
using yrt::test::loads;

namespace {

// Elements in document order, without recursion.
std::vector<const XmlElement*> allElements(const XmlDocument& document) {
    std::vector<const XmlElement*> out;
    const XmlElement* node = document.root().firstChild();
    while (node != nullptr) {
        out.push_back(node);
        node = node->nextInDocumentOrder();
    }
    return out;
}

const XmlElement* firstNamed(const XmlDocument& document, std::string_view name) {
    for (const XmlElement* element : allElements(document)) {
        if (element->name() == name) {
            return element;
        }
    }
    return nullptr;
}

std::string textOf(const XmlDocument& document, std::string_view name) {
    return GetNodeText(firstNamed(document, name));
}

const char* const kSample = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<project>\n"
                            "  <globals>\n"
                            "    <file>\n"
                            "      <name>common.txt</name>\n"
                            "      <source>aGVsbG8NCg==</source>\n"
                            "    </file>\n"
                            "  </globals>\n"
                            "  <files>\n"
                            "    <file>\n"
                            "      <name>notes.txt</name>\n"
                            "      <source>Zmlyc3QgbGluZQ0K\n"
                            "c2Vjb25kIGxpbmUNCg==</source>\n"
                            "    </file>\n"
                            "  </files>\n"
                            "</project>\n";

TEST(XmlReader, SampleFileLoadsWithItsStructureAndTexts) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, kSample));
    const XmlElement* project = document.documentElement();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->name(), "project");
    const XmlElement* globals = project->firstChildNamed("globals");
    const XmlElement* files = project->firstChildNamed("files");
    ASSERT_NE(globals, nullptr);
    ASSERT_NE(files, nullptr);
    const XmlElement* common = globals->firstChildNamed("file");
    EXPECT_EQ(GetNodeText(common->firstChildNamed("name")), "common.txt");
    EXPECT_EQ(GetNodeText(common->firstChildNamed("source")), "aGVsbG8NCg==");
    const XmlElement* notes = files->firstChildNamed("file");
    EXPECT_EQ(GetNodeText(notes->firstChildNamed("name")), "notes.txt");
    EXPECT_EQ(GetNodeText(notes->firstChildNamed("source")),
              "Zmlyc3QgbGluZQ0K\nc2Vjb25kIGxpbmUNCg==");
    EXPECT_EQ(project->firstChildNamed("globals")->nextSiblingNamed("files"), files);
}

TEST(XmlReader, NoNodeAndNoTextReadAsEmpty) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<project><name/><source></source><x><y/></x></project>"));
    EXPECT_EQ(GetNodeText(nullptr), "");
    EXPECT_EQ(textOf(document, "name"), "");
    EXPECT_EQ(textOf(document, "source"), "");
    EXPECT_EQ(textOf(document, "x"), "");
}

TEST(XmlReader, CreateXMLDocIsEmptyAndKeepsWhiteSpace) {
    const auto document = CreateXMLDoc();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->preserveWhiteSpace());
    EXPECT_EQ(document->documentElement(), nullptr);
}

TEST(XmlReader, NamesAreKeptAsWrittenAndChildrenInOrder) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<r><a/><y:file/><File/><b>t</b><a/></r>"));
    std::vector<std::string_view> names;
    for (const XmlElement* child = document.documentElement()->firstChild(); child != nullptr;
         child = child->nextSibling()) {
        names.push_back(child->name());
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"a", "y:file", "File", "b", "a"}));
    EXPECT_EQ(document.documentElement()->firstChildNamed("file"), nullptr);
}

struct TextCase {
    const char* name;
    std::string content; // inside <project><name>...</name></project>
    std::string text;
};

class ElementText : public testing::TestWithParam<TextCase> {};

TEST_P(ElementText, ReadByTheFirstRunRule) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<project><name>" + GetParam().content + "</name></project>"));
    EXPECT_EQ(textOf(document, "name"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ElementText,
    testing::Values(
        TextCase{"blanks_kept", "  common.txt  ", "  common.txt  "},
        TextCase{"only_white_space", " \t ", " \t "}, TextCase{"amp", "a&amp;b", "a&b"},
        TextCase{"five_names", "&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
        TextCase{"html_name", "&copy;&eacute;", "\xC2\xA9\xC3\xA9"},
        TextCase{"numeric", "&#65;&#x42;&#233;", "AB\xC3\xA9"},
        TextCase{"astral_direct", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        TextCase{"astral_reference", "&#x1F600;", "\xF0\x9F\x98\x80"},
        TextCase{"cdata_only", "<![CDATA[abc]]>", ""},
        TextCase{"cdata_then_text", "<![CDATA[abc]]>def", "def"},
        TextCase{"comment_cuts", "a<!--c-->b", "a"}, TextCase{"comment_first", "<!--c-->b", "b"},
        TextCase{"pi_cuts", "a<?p x?>b", "a"}, TextCase{"child_cuts", "a<b>x</b>c", "a"},
        TextCase{"child_first", "<b>x</b>c", "c"}, TextCase{"crlf", "a\r\nb", "a\nb"},
        TextCase{"lone_cr", "a\rb", "a\nb"}, TextCase{"cr_lf_lf", "a\r\n\nb", "a\n\nb"},
        TextCase{"cr_cr_lf", "a\r\r\nb", "a\n\nb"}, TextCase{"cr_reference", "a&#13;b", "a\nb"},
        TextCase{"crlf_references", "a&#13;&#10;b", "a\nb"},
        TextCase{"cr_reference_then_lf", "a&#13;\nb", "a\nb"},
        TextCase{"cr_then_lf_reference", "a\r&#10;b", "a\nb"},
        TextCase{"references_and_crlf", "&amp;\r\n&amp;", "&\n&"},
        TextCase{"control_characters", std::string("a\x01\x08z", 4), std::string("a\x01\x08z", 4)},
        TextCase{"cdata_end_in_text", "a]]>b", "a]]>b"},
        TextCase{"invalid_utf8_replaced",
                 "a\xFF"
                 "b",
                 "a\xEF\xBF\xBD"
                 "b"},
        TextCase{"invalid_utf8_with_reference", "\xC3&amp;", "\xEF\xBF\xBD&"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct DocumentCase {
    const char* name;
    std::string bytes;
};

class FailsToLoad : public testing::TestWithParam<DocumentCase> {};

TEST_P(FailsToLoad, AndLeavesTheDocumentEmpty) {
    XmlDocument document;
    EXPECT_FALSE(loads(document, GetParam().bytes));
    EXPECT_EQ(document.documentElement(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    NoElement, FailsToLoad,
    testing::Values(DocumentCase{"empty", ""}, DocumentCase{"white_space", " \r\n\t "},
                    DocumentCase{"declaration_only", "<?xml version=\"1.0\"?>"},
                    DocumentCase{"comment_only", "<!-- c -->"},
                    DocumentCase{"pi_only", "<?pi data?>"},
                    DocumentCase{"character_data_only", "just text"},
                    DocumentCase{"doctype_only", "<!DOCTYPE project>"},
                    DocumentCase{"unclosed_comment_before_root", "<!-- <project/>"}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Structure, FailsToLoad,
    testing::Values(
        DocumentCase{"element_open_at_end", "<project><files>"},
        DocumentCase{"truncated_end_tag", "<project></project"},
        DocumentCase{"truncated_start_tag", "<project"},
        DocumentCase{"mismatched_end_tag", "<a><b></a></b>"},
        DocumentCase{"end_tag_case_differs", "<project></Project>"},
        DocumentCase{"end_tag_without_element", "<a/></a>"},
        DocumentCase{"end_tag_before_root", "</a><a/>"}, DocumentCase{"lone_lt_at_end", "<a/><"},
        DocumentCase{"lt_in_text", "<a>1 < 2</a>"}, DocumentCase{"blank_after_lt", "< a/>"},
        DocumentCase{"digit_name", "<1a/>"}, DocumentCase{"end_tag_blank_before_name", "<a></ a>"},
        DocumentCase{"attribute_without_value", "<a b/>"},
        DocumentCase{"attribute_without_quotes", "<a b=c/>"},
        DocumentCase{"attribute_unclosed", "<a b=\"c/>"},
        DocumentCase{"attributes_not_separated", "<a b=\"1\"c=\"2\"/>"},
        DocumentCase{"lt_in_attribute", "<a b=\"<\"/>"}, DocumentCase{"slash_without_gt", "<a/ >"},
        DocumentCase{"comment_opener", "<a><!-x--></a>"},
        DocumentCase{"unknown_markup_declaration", "<a><!ELEMENT a></a>"},
        DocumentCase{"doctype_inside_element", "<a><!DOCTYPE a></a>"},
        DocumentCase{"doctype_unclosed", "<!DOCTYPE a [ <a/>"},
        DocumentCase{"pi_without_target", "<a><? x?></a>"},
        DocumentCase{"pi_target_then_junk", "<a><?p!x?></a>"},
        DocumentCase{"declaration_inside_element", "<a><?xml version=\"1.0\"?></a>"},
        DocumentCase{"declaration_inside_element_upper", "<a><?XML version=\"1.0\"?></a>"},
        DocumentCase{"truncated_comment_opener_after_root", "<a/><!-"},
        DocumentCase{"utf16_without_mark", std::string("<\0a\0/\0>\0", 8)}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    References, FailsToLoad,
    testing::Values(
        DocumentCase{"unknown_name_in_name", "<project><name>&foo;</name></project>"},
        DocumentCase{"unknown_name_anywhere", "<r><x>&euro;</x></r>"},
        DocumentCase{"name_case", "<r>&AMP;</r>"}, DocumentCase{"control_code", "<r>&#1;</r>"},
        DocumentCase{"control_code_hex", "<r>&#x1;</r>"},
        DocumentCase{"surrogate", "<r>&#xD800;</r>"}, DocumentCase{"upper_case_x", "<r>&#X41;</r>"},
        DocumentCase{"no_semicolon", "<r>&amp </r>"},
        DocumentCase{"bare_ampersand", "<r>a & b</r>"},
        DocumentCase{"white_space_inside", "<r>&# 65;</r>"},
        DocumentCase{"in_attribute", "<r a=\"&bogus;\"/>"},
        DocumentCase{"at_top_level_after_root", "<r/>&bogus;"},
        DocumentCase{"at_top_level_before_root", "&bogus;<r/>"},
        DocumentCase{"dtd_declared_entity", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

class Loads : public testing::TestWithParam<DocumentCase> {};

TEST_P(Loads, Accepted) {
    XmlDocument document;
    EXPECT_TRUE(loads(document, GetParam().bytes));
    EXPECT_NE(document.documentElement(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Lenient, Loads,
    testing::Values(DocumentCase{"several_top_level_elements", "<a/><project/><b></b>"},
                    DocumentCase{"character_data_outside", "before<a/>after"},
                    DocumentCase{"cdata_outside", "<![CDATA[x]]><a/><![CDATA[y]]>"},
                    DocumentCase{"control_characters", std::string("<a>\x01\x02\x1F</a>\x07", 11)},
                    DocumentCase{"cdata_end_in_character_data", "<a>]]></a>"},
                    DocumentCase{"double_hyphen_in_comment", "<a><!-- a -- b --></a>"},
                    DocumentCase{"unclosed_comment_after_root", "<a/><!-- open"},
                    DocumentCase{"unclosed_pi_after_root", "<a/><?pi open"},
                    DocumentCase{"unclosed_cdata_after_root", "<a/><![CDATA[ open"},
                    DocumentCase{"unclosed_declaration_after_root", "<a/><?xml"},
                    DocumentCase{"end_tag_with_blanks", "<project></project \r\n\t>"},
                    DocumentCase{"start_tag_with_blanks", "<project \n a = 'x' ></project>"},
                    DocumentCase{"attributes_with_references",
                                 "<a x=\"&amp;&#60;&eacute;\" y='\"'/>"},
                    DocumentCase{"doctype_with_subset", "<!DOCTYPE r [<!ELEMENT r ANY><!-- ] > -->"
                                                        "<!ATTLIST r a CDATA \"]>\">]><r/>"},
                    DocumentCase{"pi_inside_element", "<a><?pi x?></a>"},
                    DocumentCase{"xml_stylesheet_inside_element", "<a><?xml-stylesheet x?></a>"},
                    DocumentCase{"declaration_after_root", "<a/><?xml version='1.0'?>"},
                    DocumentCase{"namespaces_unprocessed", "<p:a xmlns:p='u'><p:b/></p:a>"},
                    DocumentCase{"non_ascii_names", "<\xC3\xA9l\xC3\xA9ment/>"}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

TEST(XmlReader, DeepNestingNeitherOverflowsTheStackNorFails) {
    constexpr int kDepth = 1'000'000;
    std::string bytes;
    bytes.reserve(kDepth * 7 + 64);
    for (int i = 0; i < kDepth; ++i) {
        bytes += "<a>";
    }
    bytes += "<name>deep</name>";
    for (int i = 0; i < kDepth; ++i) {
        bytes += "</a>";
    }
    {
        XmlDocument document;
        ASSERT_TRUE(loads(document, bytes));
        EXPECT_EQ(document.elementCount(), static_cast<std::size_t>(kDepth) + 1);
        EXPECT_EQ(textOf(document, "name"), "deep");
    } // and destroying it does not recurse either
    bytes.resize(bytes.size() - 4);
    XmlDocument truncated;
    EXPECT_FALSE(loads(truncated, bytes));
}

TEST(XmlReader, LoadingReplacesTheFormerContent) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<first><name>one</name></first>"));
    ASSERT_TRUE(loads(document, "<second/>"));
    EXPECT_EQ(document.documentElement()->name(), "second");
    EXPECT_EQ(document.elementCount(), 1U);
    EXPECT_EQ(firstNamed(document, "name"), nullptr);
}

// The same small document in another encoding: its name holds U+010D.
struct EncodedCase {
    const char* name;
    std::string bytes;
    std::string nameText;
};

std::string utf16le(std::u16string_view text, bool mark = true) {
    std::string out = mark ? "\xFF\xFE" : "";
    for (const char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

std::string utf16be(std::u16string_view text) {
    std::string out = "\xFE\xFF";
    for (const char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

std::string utf32le(std::u32string_view text) {
    std::string out("\xFF\xFE\x00\x00", 4);
    for (const char32_t code : text) {
        for (int shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>((code >> shift) & 0xFF);
        }
    }
    return out;
}

class Encoded : public testing::TestWithParam<EncodedCase> {};

TEST_P(Encoded, NameReadsAsUtf8) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, GetParam().bytes));
    EXPECT_EQ(textOf(document, "name"), GetParam().nameText);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Encoded,
    testing::Values(
        EncodedCase{"utf8_plain", "<project><name>\xC4\x8D</name></project>", "\xC4\x8D"},
        EncodedCase{"utf8_mark", "\xEF\xBB\xBF<project><name>\xC4\x8D</name></project>",
                    "\xC4\x8D"},
        EncodedCase{"utf16le_mark", utf16le(u"<project><name>\u010D\U0001F600</name></project>"),
                    "\xC4\x8D\xF0\x9F\x98\x80"},
        EncodedCase{"utf16be_mark", utf16be(u"<project><name>\u010D</name></project>"), "\xC4\x8D"},
        EncodedCase{"utf32le_mark", utf32le(U"<project><name>\u010D\U0001F600</name></project>"),
                    "\xC4\x8D\xF0\x9F\x98\x80"},
        EncodedCase{"utf16_declared_in_utf16",
                    utf16le(u"<?xml version=\"1.0\" "
                            u"encoding=\"UTF-16\"?><project><name>\u010D</name></project>"),
                    "\xC4\x8D"},
        EncodedCase{
            "windows_1250",
            "<?xml version=\"1.0\" encoding=\"windows-1250\"?><project><name>\xE8</name></project>",
            "\xC4\x8D"},
        EncodedCase{
            "windows_1250_upper_single_quotes",
            "<?xml version='1.0' encoding='WINDOWS-1250'?><project><name>\xE8</name></project>",
            "\xC4\x8D"},
        EncodedCase{
            "iso_8859_2",
            "<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><project><name>\xE8</name></project>",
            "\xC4\x8D"},
        EncodedCase{
            "unknown_name_is_utf8",
            "<?xml version=\"1.0\" encoding=\"latin-9\"?><project><name>\xC4\x8D</name></project>",
            "\xC4\x8D"},
        EncodedCase{"declaration_without_encoding",
                    "<?xml version=\"1.0\"?><project><name>\xC4\x8D</name></project>", "\xC4\x8D"},
        EncodedCase{
            "declaration_upper_target",
            "<?XML version=\"1.0\" encoding=\"windows-1250\"?><project><name>\xE8</name></project>",
            "\xC4\x8D"},
        EncodedCase{
            "shift_jis",
            "<?xml version=\"1.0\" "
            "encoding=\"shift-jis\"?><project><name>\x5C\x81\x60\x87\x40\xB1</name></project>",
            "\\\xEF\xBD\x9E\xE2\x91\xA0\xEF\xBD\xB1"},
        EncodedCase{
            "euc_jp",
            "<?xml version=\"1.0\" encoding=\"euc-jp\"?><project><name>\xA4\xA2</name></project>",
            "\xE3\x81\x82"},
        EncodedCase{
            "iso_2022_jp",
            "<?xml version=\"1.0\" "
            "encoding=\"iso-2022-jp\"?><project><name>\x1B$B$\"\x1B(I1\x1B(B</name></project>",
            "\xE3\x81\x82\xEF\xBD\xB1"},
        // The mark decides up to the declaration, the declaration after it.
        EncodedCase{"utf8_file_declaring_utf16",
                    "<?xml version=\"1.0\" encoding=\"utf-16\"?>" +
                        utf16le(u"<project><name>\u010D</name></project>", false),
                    "\xC4\x8D"},
        EncodedCase{"switch_twice",
                    "<?xml encoding=\"windows-1250\"?><?xml "
                    "encoding=\"windows-1251\"?><project><name>\xC0</name></project>",
                    "\xD0\x90"},
        EncodedCase{"switch_back_to_utf8",
                    "<?xml encoding=\"windows-1250\"?>\xE8<?xml "
                    "encoding=\"utf-8\"?><project><name>\xC4\x8D</name></project>",
                    "\xC4\x8D"},
        EncodedCase{"declaration_after_root_switches",
                    "<a/><?xml encoding=\"windows-1251\"?><project><name>\xC0</name></project>",
                    "\xD0\x90"},
        EncodedCase{
            "invalid_windows_1253_byte",
            "<?xml version=\"1.0\" encoding=\"windows-1253\"?><project><name>\xD2</name></project>",
            "\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<EncodedCase>& info) { return std::string(info.param.name); });

TEST(XmlReader, MarkAndDeclarationDisagreeingGarblesAndFails) {
    // A UTF-16 file that declares UTF-8: after "?>" its bytes are read as
    // UTF-8, NULs and all, and "<\0p\0" is no start tag.
    XmlDocument document;
    EXPECT_FALSE(loads(document, utf16le(u"<?xml version=\"1.0\" encoding=\"utf-8\"?><project/>")));
}

} // namespace

namespace {

TEST(XmlReaderConversion, TokensAcrossConvertedPiecesReadWhole) {
    // Converted text arrives in pieces of 1 KiB, 2 KiB, 4 KiB ...: every
    // kind of token here straddles a piece boundary somewhere.
    std::string body = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><project><!--";
    body += std::string(1500, '-').replace(0, 1, "c") + " -->";
    body += "<files a=\"" + std::string(2000, 'v') + "&amp;\" b='x'>";
    std::string name(3000, 'n');
    name += "\xE8&eacute;";
    body += "<file><name>" + name + "</name><source>" + std::string(9000, 'Q') + "</source></file>";
    body += "<![CDATA[" + std::string(5000, 'x') + "]]></files></project>";
    XmlDocument document;
    ASSERT_TRUE(test::loads(document, body));
    EXPECT_EQ(textOf(document, "name"), std::string(3000, 'n') + "\xC4\x8D\xC3\xA9");
    EXPECT_EQ(textOf(document, "source"), std::string(9000, 'Q'));
}

TEST(XmlReaderConversion, BrokenTokenAfterManyPiecesStillFails) {
    std::string body = "<?xml encoding=\"windows-1251\"?><project>" + std::string(70000, 'x');
    XmlDocument document;
    EXPECT_FALSE(test::loads(document, body + "<bad"));
    EXPECT_FALSE(test::loads(document, body + "&bogus;</project>"));
    EXPECT_TRUE(test::loads(document, body + "</project><!-- open"));
}

TEST(XmlReaderConversion, ManyAlternatingDeclarationsLoadInLinearTime) {
    // Each switch once converted the whole rest of the file again; this
    // file then took minutes. Now it is one pass.
    std::string body = "<r/>";
    for (int i = 0; i < 20000; ++i) {
        body += i % 2 == 0 ? "<?xml encoding=\"windows-1250\"?>" : "<?xml encoding=\"windows-1251\"?>";
    }
    body += "<project><name>" + std::string(1'000'000, 'x') + "\xC0</name></project>";
    XmlDocument document;
    ASSERT_TRUE(test::loads(document, body));
    const std::string text = textOf(document, "name");
    EXPECT_EQ(text.size(), 1'000'002U);
    EXPECT_EQ(text.substr(text.size() - 2), "\xD0\x90"); // read in windows-1251, the last one declared
}

} // namespace
