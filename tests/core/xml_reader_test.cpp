/*
 * Loads XML documents from byte strings, and one from a file, and checks the element tree, the
 * text of its elements, or the kind and position of the error. The parameterized tables feed one
 * test body per case type: texts, failures, accepted oddities, failure positions and encodings.
 * Text checks mostly go through one chain: allElements lists the elements in document order,
 * firstNamed picks the first match and textOf hands it to GetNodeText. Several tests load the same
 * document object repeatedly and rely on each load replacing the last. The closing tests move the
 * places where converted text is cut into pieces and expect the same result.
 */
#include "test_support.h"
#include "utf8.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace yrt;
using yrt::test::loads;

namespace {

// Elements in document order, without recursion.
std::vector<const XmlElement*> allElements(const XmlDocument& document) {
    std::vector<const XmlElement*> out;
    // The walk starts at the first child of root(), so root() itself is not listed, while further
    // top-level elements after the first one are.
    const XmlElement* node = document.root().firstChild();
    while (node != nullptr) {
        out.push_back(node);
        node = node->nextInDocumentOrder();
    }
    return out;
}

// The whole name must match, prefix and case included. With several elements of that name the
// first in document order wins, and with none the result is null.
const XmlElement* firstNamed(const XmlDocument& document, std::string_view name) {
    for (const XmlElement* element : allElements(document)) {
        if (element->name() == name) {
            return element;
        }
    }
    return nullptr;
}

// A missing element arrives at GetNodeText as null and reads as "", just like an element without
// text. A test that must tell the two apart has to check the pointer from firstNamed itself.
std::string textOf(const XmlDocument& document, std::string_view name) {
    return GetNodeText(firstNamed(document, name));
}

// The second source spans two lines, so the text expected for it holds a line feed between its two
// halves. The sources are compared as they stand here, without being decoded.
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
    // ASSERT leaves the test at once, so the lines after it can follow the pointer. An EXPECT here
    // would report the null and then go on to dereference it.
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
    // Compares node addresses, not contents: the sibling link and the search by name must lead to
    // the very same element. The blanks and line ends between globals and files must not get in
    // the way.
    EXPECT_EQ(project->firstChildNamed("globals")->nextSiblingNamed("files"), files);
}

TEST(XmlReader, NoNodeAndNoTextReadAsEmpty) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<project><name/><source></source><x><y/></x></project>"));
    // GetNodeText takes a null element and answers "". The textOf helper relies on this, since
    // firstNamed returns null when nothing matches.
    EXPECT_EQ(GetNodeText(nullptr), "");
    EXPECT_EQ(textOf(document, "name"), "");
    EXPECT_EQ(textOf(document, "source"), "");
    // The element x holds only a child element, so it has no character data of its own, and
    // nothing is borrowed from the child.
    EXPECT_EQ(textOf(document, "x"), "");
}

// The document the window makes, loaded from a file as the window loads it:
// names and sources keep their blanks, tabs and line ends, the line ends
// as LF.
TEST(XmlReader, FileLoadedIntoANewDocumentKeepsWhiteSpaceAsWritten) {
    const auto document = CreateXMLDoc();
    ASSERT_NE(document, nullptr);
    // A new document has no document element until a load succeeds, so null here means nothing was
    // loaded yet.
    EXPECT_EQ(document->documentElement(), nullptr);
    const test::TempDir dir;
    const std::string path =
        dir.write("spaces.yrt", "<project>\r\n <files>\r\n  <file>\r\n"
                                "   <name>\t two  blanks.txt \t</name>\r\n"
                                "   <source>\r\n  QUJD\r\n\tQUJD\r  </source>\r\n"
                                "  </file>\r\n </files>\r\n</project>\r\n");
    // The result is kept so that a failed load can report its reason through describe instead of a
    // bare false.
    const LoadResult loaded = loadProjectFile(*document, path);
    ASSERT_TRUE(loaded) << describe(loaded.error());
    // Tabs, the double blank and the blanks at both ends come back untouched, as nothing is
    // trimmed or collapsed.
    EXPECT_EQ(textOf(*document, "name"), "\t two  blanks.txt \t");
    // The content has three line ends, written CR LF, CR LF and a lone CR. Each becomes one LF,
    // and the blanks and the tab around them stay.
    EXPECT_EQ(textOf(*document, "source"), "\n  QUJD\n\tQUJD\n  ");
    // White space between elements makes no text of their parents' own.
    EXPECT_EQ(textOf(*document, "file"), "\n   ");
}

TEST(XmlReader, NamesAreKeptAsWrittenAndChildrenInOrder) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<r><a/><y:file/><File/><b>t</b><a/></r>"));
    // The vector holds views and no copies of the names, so the document must stay loaded and
    // unchanged until the comparison below is done.
    std::vector<std::string_view> names;
    for (const XmlElement* child = document.documentElement()->firstChild(); child != nullptr;
         child = child->nextSibling()) {
        names.push_back(child->name());
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"a", "y:file", "File", "b", "a"}));
    // Neither y:file nor File answers to "file": the prefix is part of the name and case counts.
    EXPECT_EQ(document.documentElement()->firstChildNamed("file"), nullptr);
}

struct TextCase {
    const char* name;
    std::string content; // inside <project><name>...</name></project>
    std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, which is
// why it stands in the namespace of the case type. Without it a failure would show the raw bytes
// of the struct. PrintToString escapes the control characters and ill-formed bytes in the content.
// The other case types below have an overload of the same shape.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.content);
}

class ElementText : public testing::TestWithParam<TextCase> {};

// The text of an element is its first unbroken run of character data. A comment, processing
// instruction or child element ends the run once it has begun, and is skipped before that:
// a<!--c-->b reads as "a", but <!--c-->b reads as "b". CDATA sections do not count as text, so
// <![CDATA[abc]]>def reads as "def".
TEST_P(ElementText, ReadByTheFirstRunRule) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<project><name>" + GetParam().content + "</name></project>"));
    EXPECT_EQ(textOf(document, "name"), GetParam().text);
}

// CR LF and a lone CR each become one LF, also when either character comes from a reference:
// a&#13;&#10;b gives a, LF, b, while CR CR LF gives two LFs. An ill-formed byte becomes U+FFFD
// without eating what follows, so C3 before &amp; still leaves the ampersand. The literal "a\xFF"
// "b" is written in two parts because b is a hex digit and would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, ElementText,
    testing::Values(
        TextCase{"blanks_kept", "  common.txt  ", "  common.txt  "},
        TextCase{"only_white_space", " \t ", " \t "},
        TextCase{"line_ends_around", "\r\n\tcommon.txt\r\n", "\n\tcommon.txt\n"},
        TextCase{"only_line_ends", "\n\r\n\r", "\n\n\n"},
        TextCase{"tabs_inside", "a\t\tb", "a\t\tb"}, TextCase{"amp", "a&amp;b", "a&b"},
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

// Carries no expected text or error: the test using it asks only that the bytes load and yield a
// document element.
struct DocumentCase {
    const char* name;
    std::string bytes;
};

// A document that must fail, and the reason it must fail for: a failure for
// the wrong reason is a fault too.
struct FailureCase {
    const char* name;
    std::string bytes;
    LoadErrorKind kind;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.bytes);
}

class FailsToLoad : public testing::TestWithParam<FailureCase> {};

// The kind is checked besides the bare failure, and a refused document must not keep the elements
// read before the error. The bytes of <a><b></a></b> are well formed up to the third tag, yet
// documentElement() is null afterwards.
TEST_P(FailsToLoad, ForItsReasonAndLeavesTheDocumentEmpty) {
    XmlDocument document;
    const LoadResult loaded = loads(document, GetParam().bytes);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(document.documentElement(), nullptr);
    EXPECT_EQ(loaded.error().kind, GetParam().kind) << describe(loaded.error());
    // Lines are counted from 1, so a line of 0 would mean that the error was given no position.
    EXPECT_NE(loaded.error().at.line, 0U);
}

using K = LoadErrorKind;

// Input that ends before any element was seen fails as NoElement, whatever else it held. An
// unclosed comment before the root counts here too: in <!-- <project/> the comment runs to the end
// and swallows the element, so the reason is the missing element and not the comment.
INSTANTIATE_TEST_SUITE_P(
    NoElement, FailsToLoad,
    testing::Values(FailureCase{"empty", "", K::NoElement},
                    FailureCase{"white_space", " \r\n\t ", K::NoElement},
                    FailureCase{"declaration_only", "<?xml version=\"1.0\"?>", K::NoElement},
                    FailureCase{"comment_only", "<!-- c -->", K::NoElement},
                    FailureCase{"pi_only", "<?pi data?>", K::NoElement},
                    FailureCase{"character_data_only", "just text", K::NoElement},
                    FailureCase{"doctype_only", "<!DOCTYPE project>", K::NoElement},
                    FailureCase{"unclosed_comment_before_root", "<!-- <project/>", K::NoElement}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Structure, FailsToLoad,
    testing::Values(
        FailureCase{"element_open_at_end", "<project><files>", K::ElementOpenAtEnd},
        FailureCase{"comment_open_in_element", "<a><!-- x", K::ElementOpenAtEnd},
        FailureCase{"truncated_end_tag", "<project></project", K::MalformedEndTag},
        FailureCase{"truncated_start_tag", "<project", K::MalformedStartTag},
        FailureCase{"mismatched_end_tag", "<a><b></a></b>", K::EndTagMismatch},
        FailureCase{"end_tag_case_differs", "<project></Project>", K::EndTagMismatch},
        FailureCase{"end_tag_without_element", "<a/></a>", K::EndTagWithoutElement},
        FailureCase{"end_tag_before_root", "</a><a/>", K::EndTagWithoutElement},
        FailureCase{"lone_lt_at_end", "<a/><", K::MalformedStartTag},
        FailureCase{"lt_in_text", "<a>1 < 2</a>", K::MalformedStartTag},
        FailureCase{"blank_after_lt", "< a/>", K::MalformedStartTag},
        FailureCase{"digit_name", "<1a/>", K::MalformedStartTag},
        FailureCase{"stray_character_in_tag", "<a !/>", K::MalformedStartTag},
        FailureCase{"end_tag_blank_before_name", "<a></ a>", K::MalformedEndTag},
        FailureCase{"end_tag_junk_after_name", "<a></a b>", K::MalformedEndTag},
        FailureCase{"attribute_without_value", "<a b/>", K::MalformedAttribute},
        FailureCase{"attribute_without_quotes", "<a b=c/>", K::MalformedAttribute},
        FailureCase{"attribute_unclosed", "<a b=\"c/>", K::MalformedAttribute},
        FailureCase{"attributes_not_separated", "<a b=\"1\"c=\"2\"/>", K::MalformedAttribute},
        FailureCase{"lt_in_attribute", "<a b=\"<\"/>", K::MalformedAttribute},
        FailureCase{"slash_without_gt", "<a/ >", K::MalformedStartTag},
        FailureCase{"comment_opener", "<a><!-x--></a>", K::MalformedComment},
        FailureCase{"unknown_markup_declaration", "<a><!ELEMENT a></a>", K::MalformedComment},
        FailureCase{"doctype_inside_element", "<a><!DOCTYPE a></a>", K::MalformedComment},
        FailureCase{"doctype_unclosed", "<!DOCTYPE a [ <a/>", K::MalformedDoctype},
        FailureCase{"doctype_without_name", "<!DOCTYPE>", K::MalformedDoctype},
        FailureCase{"doctype_subset_unclosed_literal", "<!DOCTYPE a [<!ENTITY e 'x>]><a/>",
                    K::MalformedDoctype},
        FailureCase{"doctype_subset_stray_text", "<!DOCTYPE a [ junk ]><a/>", K::MalformedDoctype},
        FailureCase{"doctype_junk_after_subset", "<!DOCTYPE a [] x><a/>", K::MalformedDoctype},
        FailureCase{"pi_without_target", "<a><? x?></a>", K::MalformedProcessingInstruction},
        FailureCase{"pi_target_then_junk", "<a><?p!x?></a>", K::MalformedProcessingInstruction},
        FailureCase{"pi_question_mark_after_target", "<a><?pi?x?></a>",
                    K::MalformedProcessingInstruction},
        FailureCase{"pi_two_question_marks",
                    "<a><?pi?"
                    "?></a>",
                    K::MalformedProcessingInstruction},
        FailureCase{"declaration_inside_element", "<a><?xml version=\"1.0\"?></a>",
                    K::DeclarationInsideElement},
        FailureCase{"declaration_inside_element_upper", "<a><?XML version=\"1.0\"?></a>",
                    K::DeclarationInsideElement},
        FailureCase{"truncated_comment_opener_after_root", "<a/><!-", K::MalformedComment},
        FailureCase{"utf16_without_mark", std::string("<\0a\0/\0>\0", 8), K::MalformedStartTag}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A reference is judged in steps. If its form is broken it is MalformedReference, as &#X41; is,
// since only a small x marks hexadecimal. A well-formed number outside the permitted characters is
// CharacterNotAllowed; the twenty nines exceed 64 bits and must not wrap round to a permitted
// value. A well-formed name that is not known is UnknownEntity, with case counting, and an entity
// declared in the DOCTYPE does not become known. The rules hold in attributes and outside the root
// as well.
INSTANTIATE_TEST_SUITE_P(
    References, FailsToLoad,
    testing::Values(
        FailureCase{"unknown_name_in_name", "<project><name>&foo;</name></project>",
                    K::UnknownEntity},
        FailureCase{"unknown_name_anywhere", "<r><x>&euro;</x></r>", K::UnknownEntity},
        FailureCase{"unknown_long_name", "<r>&averylongentityname;</r>", K::UnknownEntity},
        FailureCase{"unknown_name_with_hyphen", "<r>&a-b;</r>", K::UnknownEntity},
        FailureCase{"name_case", "<r>&AMP;</r>", K::UnknownEntity},
        FailureCase{"control_code", "<r>&#1;</r>", K::CharacterNotAllowed},
        FailureCase{"control_code_hex", "<r>&#x1;</r>", K::CharacterNotAllowed},
        FailureCase{"surrogate", "<r>&#xD800;</r>", K::CharacterNotAllowed},
        FailureCase{"past_unicode", "<r>&#x110000;</r>", K::CharacterNotAllowed},
        FailureCase{"huge_number", "<r>&#99999999999999999999;</r>", K::CharacterNotAllowed},
        FailureCase{"upper_case_x", "<r>&#X41;</r>", K::MalformedReference},
        FailureCase{"no_digits", "<r>&#;</r>", K::MalformedReference},
        FailureCase{"no_semicolon", "<r>&amp </r>", K::MalformedReference},
        FailureCase{"bare_ampersand", "<r>a & b</r>", K::MalformedReference},
        FailureCase{"white_space_inside", "<r>&# 65;</r>", K::MalformedReference},
        FailureCase{"in_attribute", "<r a=\"&bogus;\"/>", K::UnknownEntity},
        FailureCase{"at_top_level_after_root", "<r/>&bogus;", K::UnknownEntity},
        FailureCase{"at_top_level_before_root", "&bogus;<r/>", K::UnknownEntity},
        FailureCase{"dtd_declared_entity", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
                    K::UnknownEntity}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

void PrintTo(const DocumentCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.bytes);
}

class Loads : public testing::TestWithParam<DocumentCase> {};

// Success alone would not show that an element was found, so the document element is checked as
// well.
TEST_P(Loads, Accepted) {
    XmlDocument document;
    EXPECT_TRUE(loads(document, GetParam().bytes));
    EXPECT_NE(document.documentElement(), nullptr);
}

// Constructs left open after a finished top-level element are accepted, although the same ones
// fail inside an element or before the first. In a DOCTYPE subset, brackets and quotes inside
// comments, literals and processing instructions have no effect: in [<?p '?>] the quote opens no
// literal, or it would run on over the rest of the document. The control_characters string gives
// its length, 11, which is 3 + 3 + 4 bytes for the element and 1 after it.
INSTANTIATE_TEST_SUITE_P(
    Lenient, Loads,
    testing::Values(
        DocumentCase{"several_top_level_elements", "<a/><project/><b></b>"},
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
        DocumentCase{"attributes_with_references", "<a x=\"&amp;&#60;&eacute;\" y='\"'/>"},
        DocumentCase{"doctype_with_subset", "<!DOCTYPE r [<!ELEMENT r ANY><!-- ] > -->"
                                            "<!ATTLIST r a CDATA \"]>\">]><r/>"},
        DocumentCase{"doctype_pi_with_quote", "<!DOCTYPE a [<?p '?>]><a/>"},
        DocumentCase{"doctype_everything", "<!DOCTYPE r PUBLIC \"-//x//[>\" 'u>' [ %pe; <?p ]>?>"
                                           "<!ENTITY e '\"]>'><!-- ]> --> ]\n><r/>"},
        DocumentCase{"pi_right_after_target", "<a><?pi?></a>"},
        DocumentCase{"pi_inside_element", "<a><?pi x?></a>"},
        DocumentCase{"xml_stylesheet_inside_element", "<a><?xml-stylesheet x?></a>"},
        DocumentCase{"declaration_after_root", "<a/><?xml version='1.0'?>"},
        DocumentCase{"namespaces_unprocessed", "<p:a xmlns:p='u'><p:b/></p:a>"},
        DocumentCase{"non_ascii_names", "<\xC3\xA9l\xC3\xA9ment/>"}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

// A reader, walk or destructor that called itself once per level would need a million stack frames
// here, so this test guards all three against recursion.
TEST(XmlReader, DeepNestingNeitherOverflowsTheStackNorFails) {
    constexpr int kDepth = 1'000'000;
    std::string bytes;
    // One level takes 7 bytes, 3 for <a> and 4 for </a>. The 64 spare bytes cover the name
    // element, which takes 17, so the string is not reallocated while it grows.
    bytes.reserve(kDepth * 7 + 64);
    for (int i = 0; i < kDepth; ++i) {
        bytes += "<a>";
    }
    bytes += "<name>deep</name>";
    for (int i = 0; i < kDepth; ++i) {
        bytes += "</a>";
    }
    {
        // The inner block ends the life of this document before the second part starts, so the
        // destructor is exercised here at full depth.
        XmlDocument document;
        ASSERT_TRUE(loads(document, bytes));
        // The name element at the bottom is the one added to kDepth, which makes 1,000,001.
        EXPECT_EQ(document.elementCount(), static_cast<std::size_t>(kDepth) + 1);
        EXPECT_EQ(textOf(document, "name"), "deep");
    } // and destroying it does not recurse either
    bytes.resize(bytes.size() - 4);
    XmlDocument truncated;
    const LoadResult loaded = loads(truncated, bytes);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, LoadErrorKind::ElementOpenAtEnd);
    EXPECT_EQ(loaded.error().name, "a");
    EXPECT_EQ(loaded.error().openedAt, (TextPosition{1, 1}));
}

TEST(XmlReader, ProcessingInstructionsInsideTheInternalSubsetAreSkippedWhole) {
    // A "]>" inside a processing instruction of the subset ends nothing: the
    // project element written inside it is no element of the document.
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<!DOCTYPE a [<?p ]><project><files><file><name>n</name></file>"
                                "</files></project>?>]><a/>"));
    // Had the inner "]>" ended the DOCTYPE, then project, files, file and name would be counted
    // too and project would come before a.
    EXPECT_EQ(document.elementCount(), 1U);
    EXPECT_EQ(document.documentElement()->name(), "a");
}

// XML 1.0 (fifth edition) names, written out from its grammar as a list of
// ranges, apart from the reader's own tables.
bool referenceNameStart(char32_t c) {
    // Both ends of a range belong to it. The gaps matter as much as the ranges: U+00D7 lies
    // between D6 and D8, and U+00F7 between F6 and F8, so neither may start a name. Surrogates
    // fall into the gap between D7FF and F900.
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {':', ':'},       {'A', 'Z'},       {'_', '_'},       {'a', 'z'},
        {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
        {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
        {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}};
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// Characters that may follow the first one: all that may start a name, plus the hyphen, full stop,
// digits, U+00B7 and two more ranges. U+00B7 is the kind of character that tells the two functions
// apart, being refused first and accepted later.
bool referenceNameChar(char32_t c) {
    return referenceNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

TEST(XmlReader, NameCharactersFollowXml10FifthEdition) {
    // Each value is tried together with its two neighbours, so a table that is off by one at an
    // edge shows up: 0xC0 brings in BF, C0 and C1, of which BF is no name character. The order of
    // the values does not matter. The lowest code tried is B6, so no blank, slash or other ASCII
    // delimiter can slip in and change what the tag means.
    const char32_t edges[] = {0xB7,    0xC0,    0xD7,   0xF7,   0x300,  0x37E,  0x2000,
                              0x200C,  0x203F,  0x2070, 0x2190, 0x3000, 0x3001, 0xD7FF,
                              0xE000,  0xF900,  0xFDD0, 0xFDF0, 0xFFFD, 0xFFFE, 0x10000,
                              0xEFFFF, 0xF0000, 0x2FF,  0x370,  0x37D,  0x37F,  0x1FFF,
                              0x200D,  0x218F,  0x2C00, 0x2FEF, 0xFDCF, 0x36F,  0x2040};
    for (const char32_t edge : edges) {
        // Arithmetic on char32_t gives a plain integer type, and a braced list needs one common
        // type, hence the casts on the neighbours.
        for (const char32_t code : {char32_t(edge - 1), edge, char32_t(edge + 1)}) {
            // Surrogate code points have no well-formed UTF-8 encoding, so they cannot be put to
            // the reader as characters. D7FF + 1 and E000 - 1 fall in this range.
            if (code >= 0xD800 && code <= 0xDFFF) {
                continue;
            }
            std::string character;
            utf8::append(character, code);
            XmlDocument document;
            // The added a keeps the name from being empty after the character. Only the character
            // at the front decides whether the load succeeds.
            EXPECT_EQ(loads(document, "<" + character + "a/>").succeeded(),
                      referenceNameStart(code))
                << "U+" << std::hex << static_cast<unsigned>(code) << " first";
            const LoadResult later = loads(document, "<a" + character + "/>");
            EXPECT_EQ(later.succeeded(), referenceNameChar(code))
                << "U+" << std::hex << static_cast<unsigned>(code) << " later";
            // A character that cannot continue the name ends it after a, and is then a stray
            // character in the tag, which must be reported as such.
            if (!referenceNameChar(code)) {
                EXPECT_EQ(later.error().kind, LoadErrorKind::MalformedStartTag);
            }
        }
    }
    XmlDocument document;
    // U+00D7 stands in the middle of the name here. The literal is split since b is a hex digit
    // and would be taken into the escape \x97.
    EXPECT_FALSE(loads(document, "<project><a\xC3\x97"
                                 "b/></project>")); // U+00D7
    // After the first letter come U+00E9, the combining U+0301, a colon, hyphen, full stop and
    // U+00B7, which are all allowed there, though the last two could not start a name.
    EXPECT_TRUE(loads(document, "<a\xC3\xA9\xCC\x81:b-c.d\xC2\xB7/>"));
    // An ill-formed byte reads as U+FFFD, which names allow, in start and end
    // tag alike, however it is written.
    EXPECT_TRUE(loads(document, "<a\xFF></a\xFE>"));
}

// Both parts of the expected position count from 1, and the column counts characters, not bytes or
// UTF-16 units.
struct PositionCase {
    const char* name;
    std::string bytes;
    LoadErrorKind kind;
    TextPosition at;
};

void PrintTo(const PositionCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.bytes);
}

class FailurePosition : public testing::TestWithParam<PositionCase> {};

// In <a></b> the tag <a> fills columns 1 to 3, so the error stands at 1:4, the < of the wrong end
// tag. For an unquoted attribute value it is the first character of the value: in <b x=y/> that is
// column 6.
TEST_P(FailurePosition, IsTheOffendingCharacterInLinesAndCharacters) {
    XmlDocument document;
    const LoadResult loaded = loads(document, GetParam().bytes);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, GetParam().kind) << describe(loaded.error());
    EXPECT_EQ(loaded.error().at.line, GetParam().at.line);
    EXPECT_EQ(loaded.error().at.column, GetParam().at.column);
}

// Declared ahead of its definition because the table below already calls it. The default argument
// is given here and may not be repeated at the definition.
std::string utf16le(std::u16string_view text, bool mark = true);

INSTANTIATE_TEST_SUITE_P(
    Table, FailurePosition,
    testing::Values(
        PositionCase{"end_tag", "<a></b>", K::EndTagMismatch, {1, 4}},
        PositionCase{"second_line", "<a>\n  &bogus;</a>", K::UnknownEntity, {2, 3}},
        PositionCase{"crlf_lines", "<a>\r\n\r\n<b x=y/>", K::MalformedAttribute, {3, 6}},
        PositionCase{"lone_cr_line", "<a>\rx&#1;</a>", K::CharacterNotAllowed, {2, 2}},
        PositionCase{"characters_not_bytes",
                     "<a>\xC3\xA9\xF0\x9F\x98\x80&bogus;</a>",
                     K::UnknownEntity,
                     {1, 6}},
        PositionCase{
            "ill_formed_bytes_count_once", "<a>\xFF\xE2\x82&bogus;</a>", K::UnknownEntity, {1, 6}},
        PositionCase{"utf16_characters_not_units",
                     utf16le(u"<a>\u00E9\U0001F600&bogus;</a>"),
                     K::UnknownEntity,
                     {1, 6}},
        PositionCase{"after_a_switch",
                     "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<a>\xE8&bogus;</a>",
                     K::UnknownEntity,
                     {2, 5}},
        PositionCase{"after_two_switches",
                     "<?xml encoding=\"windows-1250\"?>\r\n<?xml encoding=\"utf-8\"?>\n"
                     "<a>\xC4\x8D</b>",
                     K::EndTagMismatch,
                     {3, 5}},
        PositionCase{"open_at_end_is_the_end", "<r>\n <a>", K::ElementOpenAtEnd, {2, 5}},
        PositionCase{"no_element_is_the_end", "\n\n <!-- -->", K::NoElement, {3, 10}}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST(XmlReader, AnElementOpenAtTheEndIsNamedWithWhereItOpened) {
    XmlDocument document;
    const LoadResult open = loads(document, "<r>\n <a>");
    ASSERT_FALSE(open);
    // Both r and a are open when the input ends. The error names the innermost one, with the
    // position of its <, while the error's own position is the end of the input.
    EXPECT_EQ(open.error().name, "a");
    EXPECT_EQ(open.error().openedAt, (TextPosition{2, 2}));
    EXPECT_EQ(describe(open.error()),
              "element <a> opened at 2:2 is still open at the end of the file");
    const LoadResult mismatched = loads(document, "<a><b></a>");
    ASSERT_FALSE(mismatched);
    EXPECT_EQ(describe(mismatched.error()), "end tag </a> does not match the open element <b>");
}

TEST(XmlReader, LoadingReplacesTheFormerContent) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<first><name>one</name></first>"));
    ASSERT_TRUE(loads(document, "<second/>"));
    EXPECT_EQ(document.documentElement()->name(), "second");
    // A count of 1 shows that the two elements of the first load are gone and not merely out of
    // reach behind the new document element.
    EXPECT_EQ(document.elementCount(), 1U);
    EXPECT_EQ(firstNamed(document, "name"), nullptr);
}

// The same small document in another encoding: its name holds U+010D.
struct EncodedCase {
    const char* name;
    std::string bytes;
    std::string nameText;
};

// Writes the low byte of each unit first, so U+010D becomes 0D 01. A character past U+FFFF is
// already two units in the argument and comes out as four bytes. Passing false leaves out the
// mark, for text that follows a declaration written in single bytes.
std::string utf16le(std::u16string_view text, bool mark) {
    std::string out = mark ? "\xFF\xFE" : "";
    for (const char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// The same with the high byte first, so U+010D becomes 01 0D. The mark FE FF is always written.
std::string utf16be(std::u16string_view text) {
    std::string out = "\xFE\xFF";
    for (const char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

std::string utf32le(std::u32string_view text) {
    // The length is given because the mark ends in two zero bytes, at which a plain literal would
    // stop. Its first two bytes equal the UTF-16LE mark, so only those zeros tell the two apart.
    std::string out("\xFF\xFE\x00\x00", 4);
    for (const char32_t code : text) {
        // Shifts of 0, 8, 16 and 24 write the lowest byte first, so U+010D becomes 0D 01 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>((code >> shift) & 0xFF);
        }
    }
    return out;
}

void PrintTo(const EncodedCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.bytes);
}

class Encoded : public testing::TestWithParam<EncodedCase> {};

TEST_P(Encoded, NameReadsAsUtf8) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, GetParam().bytes));
    EXPECT_EQ(textOf(document, "name"), GetParam().nameText);
}

// The byte E8 means U+010D in both windows-1250 and iso-8859-2, so reading C4 8D proves that the
// declaration was obeyed. Encoding names match in any case, and an encoding name the reader does
// not know leaves the text as UTF-8. A declaration acts from its end onwards and a later one
// overrides it: C0 reads as U+0410 once windows-1251 is in force, even if it was declared after a
// root element. A byte with no meaning in the encoding becomes U+FFFD.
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
    // utf16le writes the mark by default, so the declaration itself is still readable as UTF-16
    // and the reader does get as far as switching.
    EXPECT_FALSE(loads(document, utf16le(u"<?xml version=\"1.0\" encoding=\"utf-8\"?><project/>")));
}

} // namespace

namespace {

TEST(XmlReaderConversion, TokensAcrossConvertedPiecesReadWhole) {
    // Converted text arrives in pieces of 1 KiB, 2 KiB, 4 KiB ...: every
    // kind of token here straddles a piece boundary somewhere.
    std::string body = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><project><!--";
    // The first hyphen is replaced by c and the rest of the run stays. Long runs of hyphens inside
    // a comment are allowed, and only the closing --> ends it.
    body += std::string(1500, '-').replace(0, 1, "c") + " -->";
    body += "<files a=\"" + std::string(2000, 'v') + "&amp;\" b='x'>";
    std::string name(3000, 'n');
    // The name ends in one byte that needs the conversion and one reference that needs expanding,
    // after 3000 plain letters. Both have to survive wherever the pieces were cut, giving C4 8D
    // and C3 A9.
    name += "\xE8&eacute;";
    body += "<file><name>" + name + "</name><source>" + std::string(9000, 'Q') + "</source></file>";
    body += "<![CDATA[" + std::string(5000, 'x') + "]]></files></project>";
    XmlDocument document;
    ASSERT_TRUE(test::loads(document, body));
    EXPECT_EQ(textOf(document, "name"), std::string(3000, 'n') + "\xC4\x8D\xC3\xA9");
    EXPECT_EQ(textOf(document, "source"), std::string(9000, 'Q'));
}

// The long text puts the fault far behind the first piece. The last check is the counterpart: an
// open comment after the root is accepted here just as it is in a short document.
TEST(XmlReaderConversion, BrokenTokenAfterManyPiecesStillFails) {
    std::string body = "<?xml encoding=\"windows-1251\"?><project>" + std::string(70000, 'x');
    XmlDocument document;
    EXPECT_FALSE(test::loads(document, body + "<bad"));
    EXPECT_FALSE(test::loads(document, body + "&bogus;</project>"));
    EXPECT_TRUE(test::loads(document, body + "</project><!-- open"));
}

TEST(XmlReaderConversion, ManyAlternatingDeclarationsReadAsTheLastOneAlone) {
    // Each switch once converted the whole rest of the file again; this
    // file then took minutes. It must load, and read as the same file with
    // only the last declaration does.
    const std::string tail =
        "<project><name>" + std::string(1'000'000, 'x') + "\xC0</name></project>";
    // The empty element comes first so that the declarations stand after a closed element. Inside
    // an open one they would be refused.
    std::string body = "<r/>";
    // The loop ends on i = 19999, which is odd, so windows-1251 is declared last and is the
    // encoding the tail must be read in.
    for (int i = 0; i < 20000; ++i) {
        body +=
            i % 2 == 0 ? "<?xml encoding=\"windows-1250\"?>" : "<?xml encoding=\"windows-1251\"?>";
    }
    XmlDocument document;
    ASSERT_TRUE(test::loads(document, body + tail));
    XmlDocument once;
    ASSERT_TRUE(test::loads(once, "<r/><?xml encoding=\"windows-1251\"?>" + tail));
    EXPECT_EQ(document.elementCount(), once.elementCount());
    const std::string text = textOf(document, "name");
    EXPECT_TRUE(text == textOf(once, "name"));           // no megabytes of output
    EXPECT_EQ(text.substr(text.size() - 2), "\xD0\x90"); // U+0410, as windows-1251 reads C0
}

TEST(XmlReaderConversion, ATokenEndingWhereAPieceEndsIsNotTheEndOfTheFile) {
    // 1,024 bytes after the mark the first converted piece ends; a tag that
    // ends just there once ended the whole document.
    for (int spaces = 500; spaces <= 520; ++spaces) {
        const std::u16string blanks(static_cast<std::size_t>(spaces), u' ');
        XmlDocument document;
        EXPECT_TRUE(loads(document, utf16le(u"<a" + blanks + u"></a>"))) << spaces;
    }
    // The same edge for a single-byte encoding: after the declaration the tag has 2 + 1021 + 1 =
    // 1,024 characters.
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a" + std::string(1021, ' ') + "></a>";
    XmlDocument document;
    EXPECT_TRUE(loads(document, latin1));

    // Quietly wrong before: everything after the piece was never read.
    const std::u16string head = u"<x" + std::u16string(508, u' ') + u"/>";
    const std::u16string project = u"<project><files><file><name>n</name></file></files></project>";
    ASSERT_TRUE(loads(document, utf16le(head + project)));
    const XmlElement* projectElement = firstNamed(document, "project");
    ASSERT_NE(projectElement, nullptr);
    EXPECT_EQ(textOf(document, "name"), "n");
    // The unknown reference is the first thing after the edge. If reading stopped there the load
    // would succeed, so the failure proves that the next piece was read.
    const LoadResult bogus = loads(document, utf16le(head + u"&bogus;" + project));
    EXPECT_FALSE(bogus);
    EXPECT_EQ(bogus.error().kind, LoadErrorKind::UnknownEntity);
}

TEST(XmlReaderConversion, EveryPieceSizeReadsTheSameDocument) {
    // Pieces of every small size put a piece end at every place in these
    // documents, inside and right after every kind of token.
    const std::u16string documents[] = {
        u"<?pi x?><!--c--><!DOCTYPE r [<!ENTITY e 'v'><?p ]>?>]><r a='&amp;&#xE9;'>"
        u"<name>t&lt;\u010D\U0001F600\r\nx</name><![CDATA[c]]><e/></r><!--end-->",
        u"<r><a>1</a><b x=\"y\" >2</b ><c/></r>",
    };
    // The document loaded with the default piece size is the yardstick for the small ones. The
    // second text has no name element, so its names compare as "" on both sides and only success
    // and the element count tell.
    for (const std::u16string& text : documents) {
        XmlDocument whole;
        ASSERT_TRUE(loads(whole, utf16le(text)));
        const std::string name = textOf(whole, "name");
        // Small pieces also cut between CR and LF, which must still give one line feed, and inside
        // markers such as ]> or ?>, which must still be recognised. The piece size is streamed
        // into each message, as the loop would otherwise hide which one failed.
        for (std::size_t piece = 1; piece <= 17; ++piece) {
            XmlDocument pieces;
            const LoadResult loaded =
                pieces.load(test::bufferOf(utf16le(text)), ReaderOptions{piece, false});
            ASSERT_TRUE(loaded) << piece << ": " << describe(loaded.error());
            EXPECT_EQ(pieces.elementCount(), whole.elementCount()) << piece;
            EXPECT_EQ(textOf(pieces, "name"), name) << piece;
        }
    }
}

} // namespace
