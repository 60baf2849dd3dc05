// The product reader held against the reference reader: a table of
// documents read by both, the same documents in every encoding the product
// converts and cut into pieces of every small size, and generated project
// files that must list the same in every encoding.
#include "differential_check.h"
#include "file_encoding.h"
#include "project_index.h"
#include "reference_reader.h"
#include "whole_conversion.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace yrt;
using namespace std::string_literals;
using K = LoadErrorKind;

namespace {

// One document, what it must read as, and (when given) the element text of
// its first element named "t".
struct Row {
    // Becomes part of the test's name through rowName, so it must differ from each other row's
    // name and hold just ASCII letters, digits and underscores, as GoogleTest requires of
    // parameter names.
    const char* name;
    // A plain literal turned into a std::string ends at its first NUL, so a row with NUL bytes
    // needs the s suffix, as nul_character and the hand-written UTF-16 rows have.
    std::string bytes;
    // None stands for a document that loads. A row with just a name and bytes, such as
    // sample_crlf, therefore expects success.
    LoadErrorKind kind = K::None;
    // Leaving this out and giving "" are different. Without a value the text is not checked at
    // all; with "" the document must have an element named t and its text must be empty.
    std::optional<std::string> text = std::nullopt;
};

// Looks at the elements in the order the reading lists them and stops at the first match, so a
// later t never counts. The name is compared whole and with case.
std::optional<std::string> textOfFirstT(const reference::Reading& reading) {
    for (const reference::Element& element : reading.elements) {
        if (element.name == "t") {
            return element.text;
        }
    }
    // Nothing, rather than an empty string, lets a row that expects "" fail when the document has
    // no t at all.
    return std::nullopt;
}

// CRLF at the end of each line, and one source value broken across two lines, so a CRLF falls
// inside element text as well as between tags. The table copies this string when it is first
// built, which needs it to be constructed by then.
const std::string kSample = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                            "<project>\r\n"
                            "  <globals>\r\n"
                            "    <file>\r\n"
                            "      <name>common.txt</name>\r\n"
                            "      <source>aGVsbG8NCg==</source>\r\n"
                            "    </file>\r\n"
                            "  </globals>\r\n"
                            "  <files>\r\n"
                            "    <file>\r\n"
                            "      <name>notes.txt</name>\r\n"
                            "      <source>Zmlyc3QgbGluZQ0K\r\n"
                            "c2Vjb25kIGxpbmUNCg==</source>\r\n"
                            "    </file>\r\n"
                            "  </files>\r\n"
                            "</project>\r\n";

// The false asks for little-endian. The result begins with a two-byte mark, so the rows that place
// UTF-16 after a declaration in another encoding remove it with substr(2). The UTF-32 helper's
// mark is four bytes long, hence substr(4) there.
std::string utf16le(std::u32string_view text) {
    return check::toUtf16(text, false);
}

// Every kind of token, loading and failing for every reason, in UTF-8 and
// through declarations and marks in the other encodings.
const std::vector<Row>& table() {
    // Built once on first use and shared by the suites below, which also take its size as a
    // measure. Watch the literals when adding rows: a \x escape takes in as many hex digits as
    // follow it, so a letter from a to f after one must begin a new literal ("\xFF" "b") or be an
    // escape itself (\x62 for b). In the failing rows the kind belongs to the first fault met: "<t
    // a=\"&bogus;<\"/>" is UnknownEntity, though the < after it would be a fault too.
    static const std::vector<Row> rows = {
        // Documents that load, and the element text of <t>.
        {"sample_crlf", kSample},
        {"empty_element", "<t/>", K::None, ""},
        {"plain_text", "<t>abc</t>", K::None, "abc"},
        {"white_space_kept", "<t> \t a  </t>", K::None, " \t a  "},
        {"xml_references", "<t>&lt;&gt;&amp;&quot;&apos;</t>", K::None, "<>&\"'"},
        {"numeric_references", "<t>&#65;&#x42;&#x6a;&#x6A;&#0000067;&#x0000000000044;</t>", K::None,
         "ABjjCD"},
        {"latin1_names", "<t>&nbsp;&copy;&eacute;&Eacute;&yuml;&THORN;</t>", K::None,
         "\xC2\xA0\xC2\xA9\xC3\xA9\xC3\x89\xC3\xBF\xC3\x9E"},
        {"surrogate_pair_references", "<t>&#x1F600;&#128512;&#x10FFFF;</t>", K::None,
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"astral_characters", "<t>\xF0\x9F\x98\x80\xF0\x9D\x92\x9C</t>", K::None,
         "\xF0\x9F\x98\x80\xF0\x9D\x92\x9C"},
        {"astral_name", "<\xF0\x9D\x92\x9C><t/></\xF0\x9D\x92\x9C>", K::None, ""},
        {"accented_names", "<\xC3\xA9l\xC3\xA9ment a\xC2\xB7\x62=''><t/></\xC3\xA9l\xC3\xA9ment>",
         K::None, ""},
        {"name_characters", "<_a-b.c9:d\xCC\x81><t/></_a-b.c9:d\xCC\x81>", K::None, ""},
        // Names too long to be kept once each stay where they are written.
        {"long_names",
         "<" + std::string(100, 'n') + "><t>x</t><" + std::string(65, 'm') + "/></" +
             std::string(100, 'n') + ">",
         K::None, "x"},
        {"long_name_mismatch", "<" + std::string(100, 'n') + "></" + std::string(99, 'n') + ">",
         K::EndTagMismatch},
        {"long_name_open_at_end", "<" + std::string(70, 'n') + "><t/>", K::ElementOpenAtEnd},
        {"name_ends_in_line_break", "<t\r\n\ta='1'\n>x</t\r\n><u\t/>", K::None, "x"},
        {"crlf_and_lone_cr", "<t>a\r\nb\rc\r\n\nd\r\re</t>", K::None, "a\nb\nc\n\nd\n\ne"},
        {"cr_references", "<t>a&#13;&#10;b&#13;\nc\r&#10;d&#xD;</t>", K::None, "a\nb\nc\nd\n"},
        {"comment_first", "<t><!--c-->x<b/>y</t>", K::None, "x"},
        {"comment_cuts", "<t>x<!--c-->y</t>", K::None, "x"},
        {"cdata_never_read", "<t><![CDATA[c]]></t>", K::None, ""},
        {"cdata_then_text", "<t><![CDATA[c]]>x</t>", K::None, "x"},
        {"cdata_cuts", "<t>a<![CDATA[c]]>b</t>", K::None, "a"},
        {"pi_first", "<t><?p?>x</t>", K::None, "x"},
        {"pi_cuts", "<t>a<?p x?>b</t>", K::None, "a"},
        {"child_first", "<t><b>inner</b>after</t>", K::None, "after"},
        {"child_text_is_its_own", "<u><t>in</t>out</u>", K::None, "in"},
        {"reference_does_not_cut", "<t>a&amp;b<b/>c</t>", K::None, "a&b"},
        {"only_markup", "<t><!--a--><?b?><c/><![CDATA[d]]></t>", K::None, ""},
        {"control_characters", "<t>\x01\x08\x1F\x7F</t>", K::None, "\x01\x08\x1F\x7F"},
        {"nul_character", "<t>a\0b</t>"s, K::None, "a\0b"s},
        {"cdata_end_in_text", "<t>a]]>b</t>", K::None, "a]]>b"},
        {"text_and_cdata_outside", "before &amp; <![CDATA[x]]><t/> after &#65;", K::None, ""},
        {"several_top_level_elements", "<a/><t>x</t><b></b>", K::None, "x"},
        {"attributes", "<t a=\"1\" b='2' c = \"&amp;&#60;&eacute;\" d=\"'\" e='\"' f='x>y'>v</t>",
         K::None, "v"},
        {"attributes_across_lines", "<t\r\n a\t=\n'1'\r\n/>", K::None, ""},
        {"attribute_duplicates_pass", "<t a='1' a='2'/>", K::None, ""},
        {"end_tag_with_blanks", "<t>x</t \r\n\t>", K::None, "x"},
        {"comment_with_hyphens", "<t><!-- a -- b ---->x</t>", K::None, "x"},
        {"comment_empty", "<t><!---->x</t>", K::None, "x"},
        {"comment_holding_markup", "<t><!-- <a> &bogus; <?xml?> --></t>", K::None, ""},
        {"cdata_holding_markup", "<t><![CDATA[<a> &bogus; <?xml?>]]></t>", K::None, ""},
        {"pi_holding_markup", "<t><?p <a> &bogus; ?></t>", K::None, ""},
        {"pi_with_tab", "<t><?p\tdata?></t>", K::None, ""},
        {"pi_named_like_declaration", "<t><?xml-stylesheet href='a'?><?xmlx?><?xm?></t>", K::None,
         ""},
        {"doctype_plain", "<!DOCTYPE t><t/>", K::None, ""},
        {"doctype_external_literal", "<!DOCTYPE t SYSTEM \"a>b\" 'c[d'><t/>", K::None, ""},
        {"doctype_subset",
         "<!DOCTYPE t [\r\n <!ELEMENT t ANY>\n <!ATTLIST t a CDATA \"]>\">\n"
         " <!-- ] > -->\n <?pi ]> ?>\n %pe;\n <!ENTITY e '>'>\n]\r\n><t>x</t>",
         K::None, "x"},
        {"doctype_empty_subset", "<!DOCTYPE t[]><t/>", K::None, ""},
        {"doctype_after_root", "<t/><!DOCTYPE t>", K::None, ""},
        {"two_doctypes", "<!DOCTYPE a><!DOCTYPE b [ ]><t/>", K::None, ""},
        {"doctype_declaration_does_not_switch",
         "<!DOCTYPE t [<?xml encoding='windows-1252'?>]><t>\xC3\xA9</t>", K::None, "\xC3\xA9"},
        {"unclosed_comment_after_root", "<t/><!-- open", K::None},
        {"unclosed_pi_after_root", "<t/><?pi open", K::None},
        {"unclosed_pi_target_after_root", "<t/><?pi", K::None},
        {"unclosed_pi_question_mark_after_root", "<t/><?pi?", K::None},
        {"unclosed_cdata_after_root", "<t/><![CDATA[ open", K::None},
        {"unclosed_declaration_after_root", "<t/><?xml", K::None},
        {"utf8_mark", "\xEF\xBB\xBF<t>\xC4\x8D</t>", K::None, "\xC4\x8D"},
        {"utf8_mark_twice", "\xEF\xBB\xBF\xEF\xBB\xBF<t/>", K::None, ""},
        {"invalid_utf8_in_text",
         "<t>a\xFF"
         "b\xE2\x82<!---->c\xF0\x9F</t>",
         K::None,
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        // F0 9F 98 | E0 | 80 | ED | A0 | 80 | C0 | AF
        {"invalid_utf8_maximal_subparts", "<t>\xF0\x9F\x98\xE0\x80\xED\xA0\x80\xC0\xAF</t>",
         K::None,
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "\xEF\xBF\xBD"},
        {"invalid_utf8_starts_a_name", "<\xFF><t/></\xFF>", K::None, ""},
        {"invalid_utf8_in_names_reads_alike", "<a\xFF><t/></a\xFE>", K::None, ""},

        // Encodings.
        {"utf16le", utf16le(U"<t>\u010D\U0001F600</t>"), K::None, "\xC4\x8D\xF0\x9F\x98\x80"},
        {"utf16be", check::toUtf16(U"<t>\u010D\U0001F600</t>", true), K::None,
         "\xC4\x8D\xF0\x9F\x98\x80"},
        {"utf32le", check::toUtf32le(U"<t>\u010D\U0001F600</t>"), K::None,
         "\xC4\x8D\xF0\x9F\x98\x80"},
        {"utf16_unpaired_surrogates",
         "\xFF\xFE<\0t\0>\0\x00\xD8"
         "a\0\x00\xDC<\0/\0t\0>\0"s,
         K::None,
         "\xEF\xBF\xBD"
         "a\xEF\xBF\xBD"},
        {"utf16_odd_byte_at_end", "\xFF\xFE<\0t\0/\0>\0 "s, K::None, ""},
        {"utf32_units_outside_unicode",
         check::toUtf32le(U"<t>") + "\x00\x00\x11\x00\x00\xD8\x00\x00"s +
             check::toUtf32le(U"</t>").substr(4),
         K::None, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"utf16_mark_then_utf16_declared",
         utf16le(U"<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>\u010D</t>"), K::None, "\xC4\x8D"},
        {"utf16be_mark_then_utf16_declared",
         check::toUtf16(U"<?xml encoding='utf-16'?><t>\u010D</t>", true), K::None, "\xC4\x8D"},
        {"utf8_declaring_utf16",
         "<?xml version=\"1.0\" encoding=\"utf-16\"?>" + utf16le(U"<t>\u010D</t>").substr(2),
         K::None, "\xC4\x8D"},
        {"windows_1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\xE9\x80</t>",
         K::None, "\xC3\xA9\xE2\x82\xAC"},
        {"declaration_upper_case", "<?XML VERSION='1.0' encoding='WINDOWS-1250'?><t>\xE8</t>",
         K::None, "\xC4\x8D"},
        {"declaration_unknown_name", "<?xml encoding=\"latin-9\"?><t>\xC4\x8D</t>", K::None,
         "\xC4\x8D"},
        {"declaration_without_encoding", "<?xml version=\"1.0\"?><t>\xC4\x8D</t>", K::None,
         "\xC4\x8D"},
        {"declaration_encoding_first", "<?xml encoding='windows-1251' version='1.0'?><t>\xC0</t>",
         K::None, "\xD0\x90"},
        {"declaration_first_encoding_decides",
         "<?xml encoding='bogus' encoding='windows-1251'?><t>\xC4\x8D</t>", K::None, "\xC4\x8D"},
        {"declaration_pseudo_attribute_name_exact",
         "<?xml Encoding='windows-1251'?><t>\xC4\x8D</t>", K::None, "\xC4\x8D"},
        {"declaration_needs_white_space_between",
         "<?xml version='1.0'encoding='windows-1251'?><t>\xC4\x8D</t>", K::None, "\xC4\x8D"},
        {"declaration_reading_stops_quietly",
         "<?xml version=1.0 encoding='windows-1251'?><t>\xC4\x8D</t>", K::None, "\xC4\x8D"},
        {"declaration_blanks_around_equals",
         "<?xml\r\n encoding \t=\n \"windows-1251\" ?><t>\xC0</t>", K::None, "\xD0\x90"},
        {"declaration_without_blank_before_close", "<?xml encoding='windows-1251'?><t>\xC0</t>",
         K::None, "\xD0\x90"},
        {"declaration_quote_runs_past_close", "<?xml encoding='windows-1251?>'?><t>\xC4\x8D</t>",
         K::None, "\xC4\x8D"},
        {"declaration_after_root", "<a/><?xml encoding=\"windows-1251\"?><t>\xC0</t>", K::None,
         "\xD0\x90"},
        {"two_switches",
         "<?xml encoding=\"windows-1250\"?>\xE8<?xml encoding=\"windows-1251\"?><t>\xC0</t>",
         K::None, "\xD0\x90"},
        {"switch_back_to_utf8",
         "<?xml encoding=\"windows-1250\"?><a>\xE8</a><?xml encoding=\"utf-8\"?><t>\xC4\x8D</t>",
         K::None, "\xC4\x8D"},
        {"same_encoding_again",
         "<?xml encoding='windows-1251'?><?xml encoding='WINDOWS-1251'?><t>\xC0</t>", K::None,
         "\xD0\x90"},
        {"iso_8859_2", "<?xml encoding='iso-8859-2'?><t>\xE8</t>", K::None, "\xC4\x8D"},
        {"iso_8859_7_unmapped_byte", "<?xml encoding='iso-8859-7'?><t>\xFF</t>", K::None,
         "\xEF\xBF\xBD"},
        {"shift_jis", "<?xml encoding=\"shift-jis\"?><t>\x5C\x81\x60\x87\x40\xB1</t>", K::None,
         "\\\xEF\xBD\x9E\xE2\x91\xA0\xEF\xBD\xB1"},
        {"shift_jis_bad_trail_byte", "<?xml encoding='shift-jis'?><t>\x81<u/></t>", K::None,
         "\xEF\xBF\xBD"},
        {"euc_jp", "<?xml encoding=\"euc-jp\"?><t>\xA4\xA2</t>", K::None, "\xE3\x81\x82"},
        {"iso_2022_jp", "<?xml encoding=\"iso-2022-jp\"?><t>\x1B$B$\"\x1B(I1\x1B(B</t>", K::None,
         "\xE3\x81\x82\xEF\xBD\xB1"},
        {"iso_2022_jp_declared_twice",
         "<?xml encoding='iso-2022-jp'?>\x1B(J<?xml encoding='iso-2022-jp'?><t>\\</t>", K::None,
         "\\"},
        {"iso_2022_jp_gt_inside_double_bytes",
         "<?xml encoding='iso-2022-jp'?><a>\x1B$B$>\x1B(B</a><?xml encoding='windows-1251'?><t>"
         "\xC0</t>",
         K::None, "\xD0\x90"},
        {"windows_1252_then_utf16",
         "<?xml encoding='windows-1252'?>\xE9<?xml encoding='utf-16'?>" +
             utf16le(U"<t>\u010D</t>").substr(2),
         K::None, "\xC4\x8D"},

        // Failures, one reason at a time.
        {"empty", "", K::NoElement},
        {"white_space_only", " \r\n\t ", K::NoElement},
        {"declaration_only", "<?xml version=\"1.0\"?>", K::NoElement},
        {"comment_only", "<!-- c -->", K::NoElement},
        {"pi_only", "<?pi data?>", K::NoElement},
        {"text_only", "just &amp; text", K::NoElement},
        {"cdata_only", "<![CDATA[x]]>", K::NoElement},
        {"doctype_only", "<!DOCTYPE t>", K::NoElement},
        {"unclosed_comment_before_root", "<!-- <t/>", K::NoElement},
        {"unclosed_pi_before_root", "<?pi <t/>", K::NoElement},
        {"utf8_mark_only", "\xEF\xBB\xBF", K::NoElement},

        {"element_open", "<t>", K::ElementOpenAtEnd},
        {"element_open_with_child", "<t><u/>", K::ElementOpenAtEnd},
        {"element_open_text", "<t>text", K::ElementOpenAtEnd},
        {"element_open_unclosed_comment", "<t><!-- open", K::ElementOpenAtEnd},
        {"element_open_unclosed_pi", "<t><?pi open", K::ElementOpenAtEnd},
        {"element_open_unclosed_cdata", "<t><![CDATA[", K::ElementOpenAtEnd},
        {"element_open_unclosed_declaration", "<t><?xml version='1.0'", K::ElementOpenAtEnd},

        {"end_tag_mismatch", "<a></b>", K::EndTagMismatch},
        {"end_tag_crossed", "<a><b></a></b>", K::EndTagMismatch},
        {"end_tag_case", "<t></T>", K::EndTagMismatch},
        {"end_tag_prefix", "<p:t></t>", K::EndTagMismatch},
        {"end_tag_longer", "<t></tt>", K::EndTagMismatch},

        {"end_tag_alone", "</a>", K::EndTagWithoutElement},
        {"end_tag_after_root", "<a/></a>", K::EndTagWithoutElement},
        {"end_tag_before_root", "</a><a/>", K::EndTagWithoutElement},

        {"lone_lt", "<", K::MalformedStartTag},
        {"lone_lt_after_root", "<t/><", K::MalformedStartTag},
        {"blank_after_lt", "< t/>", K::MalformedStartTag},
        {"digit_first", "<1/>", K::MalformedStartTag},
        {"hyphen_first", "<-t/>", K::MalformedStartTag},
        {"middle_dot_first", "<\xC2\xB7t/>", K::MalformedStartTag},
        {"times_sign_in_name", "<a\xC3\x97/>", K::MalformedStartTag},
        {"greek_question_mark_in_name", "<a\xCD\xBE/>", K::MalformedStartTag},
        {"truncated_name", "<t", K::MalformedStartTag},
        {"truncated_after_blank", "<t ", K::MalformedStartTag},
        {"truncated_after_slash", "<t/", K::MalformedStartTag},
        {"slash_then_blank", "<t/ >", K::MalformedStartTag},
        {"slash_inside", "<t a='1'/b>", K::MalformedStartTag},
        {"quote_after_name", "<t\"x\"/>", K::MalformedStartTag},
        {"equals_after_name", "<ab='1'/>", K::MalformedStartTag},
        {"lt_in_text", "<t>1 < 2</t>", K::MalformedStartTag},
        {"truncated_after_attribute", "<t a='1'", K::MalformedStartTag},

        {"end_tag_truncated", "<t></t", K::MalformedEndTag},
        {"end_tag_no_name", "<t></", K::MalformedEndTag},
        {"end_tag_blank_before_name", "<t></ t>", K::MalformedEndTag},
        {"end_tag_with_attribute", "<t></t x>", K::MalformedEndTag},
        {"end_tag_digit", "<t></1>", K::MalformedEndTag},
        {"end_tag_slash", "<t></t/>", K::MalformedEndTag},
        {"end_tag_malformed_without_element", "</a", K::MalformedEndTag},

        {"attribute_without_value", "<t a/>", K::MalformedAttribute},
        {"attribute_unquoted", "<t a=b/>", K::MalformedAttribute},
        {"attributes_not_separated", "<t a=\"1\"b=\"2\"/>", K::MalformedAttribute},
        {"lt_in_attribute", "<t a=\"<\"/>", K::MalformedAttribute},
        {"attribute_value_unclosed", "<t a=\"x/>", K::MalformedAttribute},
        {"attribute_name_at_end", "<t a", K::MalformedAttribute},
        {"attribute_equals_at_end", "<t a =", K::MalformedAttribute},

        {"comment_opener_short", "<t><!-x--></t>", K::MalformedComment},
        {"markup_declaration_in_element", "<t><!ELEMENT t></t>", K::MalformedComment},
        {"doctype_in_element", "<t><!DOCTYPE t></t>", K::MalformedComment},
        {"doctype_lower_case", "<!doctype t><t/>", K::MalformedComment},
        {"cdata_lower_case", "<t><![cdata[x]]></t>", K::MalformedComment},
        {"cdata_opener_short", "<t><![CDATA x]]></t>", K::MalformedComment},
        {"comment_cut_short_after_root", "<t/><!-", K::MalformedComment},
        {"bang_at_end_after_root", "<t/><!", K::MalformedComment},

        {"pi_without_target", "<t><? x?></t>", K::MalformedProcessingInstruction},
        {"pi_target_then_junk", "<t><?p!x?></t>", K::MalformedProcessingInstruction},
        {"pi_question_mark_after_target", "<t><?pi?x?></t>", K::MalformedProcessingInstruction},
        {"pi_digit_target", "<t><?1?></t>", K::MalformedProcessingInstruction},
        {"pi_opener_at_end", "<t/><?", K::MalformedProcessingInstruction},
        {"pi_question_mark_gt_only", "<t/><?>", K::MalformedProcessingInstruction},

        {"doctype_at_end", "<!DOCTYPE", K::MalformedDoctype},
        {"doctype_no_name", "<!DOCTYPE><t/>", K::MalformedDoctype},
        {"doctype_no_blank", "<!DOCTYPEt><t/>", K::MalformedDoctype},
        {"doctype_digit_name", "<!DOCTYPE 1><t/>", K::MalformedDoctype},
        {"doctype_unclosed", "<!DOCTYPE t SYSTEM 'x'", K::MalformedDoctype},
        {"doctype_runs_to_the_first_gt", "<!DOCTYPE t <t/>", K::NoElement},
        {"doctype_subset_unclosed", "<!DOCTYPE t [ <t/>", K::MalformedDoctype},
        {"doctype_subset_text", "<!DOCTYPE t [ x ]><t/>", K::MalformedDoctype},
        {"doctype_junk_after_subset", "<!DOCTYPE t [ ] x><t/>", K::MalformedDoctype},
        {"doctype_literal_unclosed", "<!DOCTYPE t \"x><t/>", K::MalformedDoctype},
        {"doctype_parameter_reference_unclosed", "<!DOCTYPE t [ %pe ]><t/>", K::MalformedDoctype},
        {"doctype_subset_comment_unclosed", "<!DOCTYPE t [ <!-- ]><t/>", K::MalformedDoctype},
        {"doctype_subset_pi_unclosed", "<!DOCTYPE t [ <?p ]><t/>", K::MalformedDoctype},
        {"doctype_subset_tag", "<!DOCTYPE t [ <t> ]><t/>", K::MalformedDoctype},
        {"doctype_subset_declaration_literal_unclosed", "<!DOCTYPE t [ <!ENTITY e \"> ]><t/>",
         K::MalformedDoctype},
        {"doctype_after_root_unclosed", "<t/><!DOCTYPE t", K::MalformedDoctype},

        {"bare_ampersand", "<t>a & b</t>", K::MalformedReference},
        {"ampersand_at_end_of_run", "<t>&</t>", K::MalformedReference},
        {"reference_without_semicolon", "<t>&amp</t>", K::MalformedReference},
        {"numeric_without_digits", "<t>&#;</t>", K::MalformedReference},
        {"hex_without_digits", "<t>&#x;</t>", K::MalformedReference},
        {"hex_upper_case_x", "<t>&#X41;</t>", K::MalformedReference},
        {"blank_in_numeric", "<t>&# 65;</t>", K::MalformedReference},
        {"blank_between_digits", "<t>&#6 5;</t>", K::MalformedReference},
        {"numeric_without_semicolon", "<t>&#65</t>", K::MalformedReference},
        {"decimal_then_letter", "<t>&#12a;</t>", K::MalformedReference},
        {"hex_bad_digit", "<t>&#xG;</t>", K::MalformedReference},
        {"name_starts_with_digit", "<t>&1;</t>", K::MalformedReference},
        {"reference_before_root", "&<t/>", K::MalformedReference},
        {"reference_in_attribute", "<t a=\"&\"/>", K::MalformedReference},
        {"reference_at_end_of_text", "<t/>&amp", K::MalformedReference},

        {"unknown_entity", "<t>&foo;</t>", K::UnknownEntity},
        {"entity_case", "<t>&AMP;</t>", K::UnknownEntity},
        {"entity_outside_latin1", "<t>&euro;</t>", K::UnknownEntity},
        {"entity_in_attribute", "<t a=\"&bogus;\"/>", K::UnknownEntity},
        {"entity_after_root", "<t/>&bogus;", K::UnknownEntity},
        {"entity_before_root", "&bogus;<t/>", K::UnknownEntity},
        {"entity_declared_in_doctype", "<!DOCTYPE t [<!ENTITY e \"x\">]><t>&e;</t>",
         K::UnknownEntity},
        {"entity_accented_name", "<t>&\xC3\xA9;</t>", K::UnknownEntity},
        {"entity_with_colon", "<t>&a:b;</t>", K::UnknownEntity},
        {"entity_longer_than_known", "<t>&nbsp1;</t>", K::UnknownEntity},
        {"entity_long_name", "<t>&abcdefghijklmnop;</t>", K::UnknownEntity},

        {"character_nul", "<t>&#0;</t>", K::CharacterNotAllowed},
        {"character_control", "<t>&#1;</t>", K::CharacterNotAllowed},
        {"character_control_hex", "<t>&#x1F;</t>", K::CharacterNotAllowed},
        {"character_surrogate", "<t>&#xD800;</t>", K::CharacterNotAllowed},
        {"character_low_surrogate", "<t>&#57343;</t>", K::CharacterNotAllowed},
        {"character_fffe", "<t>&#xFFFE;</t>", K::CharacterNotAllowed},
        {"character_ffff", "<t>&#xFFFF;</t>", K::CharacterNotAllowed},
        {"character_past_unicode", "<t>&#x110000;</t>", K::CharacterNotAllowed},
        {"character_huge", "<t>&#99999999999999999999999;</t>", K::CharacterNotAllowed},
        {"character_in_attribute", "<t a='&#8;'/>", K::CharacterNotAllowed},

        {"declaration_inside_element", "<t><?xml version=\"1.0\"?></t>",
         K::DeclarationInsideElement},
        {"declaration_inside_element_any_case", "<t><?XmL?></t>", K::DeclarationInsideElement},
        {"declaration_inside_element_switching", "<t><?xml encoding='windows-1252'?></t>",
         K::DeclarationInsideElement},
        {"declaration_inside_nested_element", "<a><t><?xml ?></t></a>",
         K::DeclarationInsideElement},

        // The first fault decides.
        {"reference_before_lt_in_value", "<t a=\"&bogus;<\"/>", K::UnknownEntity},
        {"reference_before_mismatch", "<t>&#1;</u>", K::CharacterNotAllowed},
        {"end_tag_before_reference", "</a>&bogus;", K::EndTagWithoutElement},
        {"mismatch_before_reference", "<a></b>&bogus;", K::EndTagMismatch},
        {"reference_before_open_end", "<t>&bogus;", K::UnknownEntity},
        {"attribute_before_doctype", "<t a/><!DOCTYPE", K::MalformedAttribute},

        // Failures after a switch of encoding, and from one.
        {"unknown_entity_after_switch", "<?xml encoding='windows-1251'?><t>&bogus;</t>",
         K::UnknownEntity},
        {"declaration_inside_element_after_switch",
         "<?xml encoding='windows-1251'?><t>\xC0<?xml?></t>", K::DeclarationInsideElement},
        {"element_open_after_switch", "<?xml encoding='shift-jis'?><t>\x81\x60",
         K::ElementOpenAtEnd},
        {"utf16_without_mark", "<\0t\0/\0>\0"s, K::MalformedStartTag},
        {"utf16_declaring_utf8", utf16le(U"<?xml version=\"1.0\" encoding=\"utf-8\"?><t/>"),
         K::MalformedStartTag},
        {"utf16le_failure", utf16le(U"<t>&bogus;</t>"), K::UnknownEntity},
        {"utf32le_failure", check::toUtf32le(U"<t></u>"), K::EndTagMismatch},
    };
    return rows;
}

// GoogleTest finds this through the type of its argument, so it must stay in the same namespace as
// Row. It gives the document itself when a test fails, since the row's name is already in the name
// of the test.
void PrintTo(const Row& row, std::ostream* out) {
    *out << check::quoted(row.bytes, 400);
}

// GoogleTest appends the returned text to the suite's name and stops the run if two rows give the
// same one.
std::string rowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// Holds no state. It ties the test body to the table, so each row runs and is reported as a test
// of its own.
class ReaderComparison : public testing::TestWithParam<Row> {};

// Works in two stages: the reference reader must first give what the row says, and then the
// product must give what the reference gives. A failure so tells whether the expectation and the
// reference disagree or the product departs from both.
TEST_P(ReaderComparison, BothReadersReadTheDocumentAlike) {
    const Row& row = GetParam();
    const reference::Reading want = reference::read(row.bytes);
    // Comparing the names of the kinds, not their values, makes the message readable. The
    // assertion ends the test, because a reference reading that is already wrong is no measure for
    // the product.
    ASSERT_STREQ(check::kindName(want.error), check::kindName(row.kind))
        << "the reference reader itself";
    if (row.text) {
        // Both sides are optional, so a document with no t compares as nothing against the row's
        // text and fails, even where that text is empty.
        EXPECT_EQ(textOfFirstT(want), row.text) << "the reference reader itself";
    }
    // The result holds a description of the first thing that differs, or nothing when the readings
    // agree. Dereferencing it in the message below is valid because GoogleTest evaluates the
    // streamed operands just when the expectation fails, which is when there is a value.
    const auto why = check::difference(check::productReading(row.bytes), want);
    EXPECT_FALSE(why.has_value()) << *why;
}

// ValuesIn copies the rows, so the tests do not depend on the table's own storage.
INSTANTIATE_TEST_SUITE_P(Table, ReaderComparison, testing::ValuesIn(table()), rowName);

// A document of more distinct names than the document keeps once each: the
// later ones stay where they are written, and every name still reads right.
TEST(ReaderComparisonNames, ManyDistinctNamesReadAlike) {
    // One root holds all the generated elements, so its end tag must still match after all the
    // other names have been read.
    std::string bytes = "<r>";
    for (int i = 0; i < 70'000; ++i) {
        // A third of the names are written a second time, in an end tag, so start and end names
        // must match both for the early names and for the late ones. With i = 0 this adds
        // <n0>t</n0>, with i = 1 it adds <n1/>.
        bytes += "<n" + std::to_string(i) + (i % 3 == 0 ? ">t</n" + std::to_string(i) + ">" : "/>");
    }
    bytes += "</r>";
    const auto why = check::difference(check::productReading(bytes), reference::read(bytes));
    EXPECT_FALSE(why.has_value()) << *why;
}

// ---------------------------------------------------------------------------
// The table in every encoding the product converts, in pieces of every
// small size.

// Text in an encoding ICU knows, behind a declaration of it; nothing when a
// character has no form there.
std::optional<std::string> declaredIn(std::string_view declaredName, std::string_view utf8) {
    // The name must be one this lookup knows, since the result is used without a test. The
    // callers' names come from kWays, which makes that a condition on each encoding name added
    // there.
    const std::optional<Encoding> encoding = encodingForDeclaredName(declaredName, false);
    UErrorCode status = U_ZERO_ERROR;
    // The converter is closed on each way out of the function, the early returns included. A null
    // result from a failed open is not passed to ucnv_close, as unique_ptr skips its deleter for
    // null.
    const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(
        ucnv_open(encoding->icuName, &status), ucnv_close);
    // U_FAILURE is false for ICU's warnings, so an open that merely warns, about an ambiguous
    // alias for instance, carries on.
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // By default ICU writes a substitute for a character the encoding lacks. Stopping makes the
    // conversion below fail instead, so the row is left out and not tested with altered text. A
    // failure of this call is noticed there too: ICU functions return at once when handed a status
    // that already holds an error.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    std::u16string units;
    // ICU takes UTF-16 units, while the decoder gives whole code points, so those past U+FFFF must
    // be split into a surrogate pair.
    for (const char32_t c : reference::decodeUtf8(utf8)) {
        if (c >= 0x10000) {
            // For U+1F600 the value less 0x10000 is 0xF600. Its upper ten bits are 0x3D, giving
            // 0xD83D here, and its lower ten are 0x200, giving 0xDE00 on the next line.
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            // Nothing is lost in the cast, because the branch is reached just for values below
            // 0x10000.
            units += static_cast<char16_t>(c);
        }
    }
    // Eight bytes a unit leaves room for a two-byte character with a three-byte escape sequence on
    // either side, as ISO-2022-JP may need, and the 16 cover very short text. Five units get 56
    // bytes. Too small a buffer would set an overflow error, and the row would then drop out as if
    // it could not be encoded.
    std::string bytes(units.size() * 8 + 16, '\0');
    const int32_t length =
        ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                        units.data(), static_cast<int32_t>(units.size()), &status);
    // Covers the callback setup, a character without a form in the encoding, and a full buffer
    // alike. For a row this means it is passed over, not that a test fails.
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // The returned length leaves out the terminating NUL, so this cuts off both that and the
    // unused rest of the buffer. Without it the document would end in a run of NUL characters.
    bytes.resize(static_cast<std::size_t>(length));
    // Only where the product reads the bytes back to the same text.
    const ByteBuffer back = convertToUtf8(bytes, *encoding);
    // An encoding may write a character in a form that reads back as a different one. Such a row
    // would show a mismatch that comes from the encoding's mapping and not from the reader, so it
    // is left out.
    if (std::string_view(back.data(), back.size()) != utf8) {
        return std::nullopt;
    }
    // The declaration itself is ASCII and goes in front unconverted, as the reader meets it before
    // it has switched to the declared encoding. The bytes in that encoding start right after the
    // closing ?>.
    return "<?xml version=\"1.0\" encoding=\"" + std::string(declaredName) + "\"?>" + bytes;
}

// A row's document written another way: as it stands (a row that declares
// encodings converts as it is), behind a mark, or behind a declaration.
// Nothing for a row that cannot be written so.
std::optional<std::string> written(std::string_view how, const Row& row) {
    // Tested before the check for re-encoding, so that rows which declare an encoding of their
    // own, or hold bytes that are not valid UTF-8, still take part in this one way.
    if (how == "as written") {
        return row.bytes;
    }
    // The ways below start from the row's text read as UTF-8, which would be wrong for a row whose
    // bytes are in another encoding.
    if (!check::reencodable(row.bytes)) {
        return std::nullopt;
    }
    const std::u32string text = reference::decodeUtf8(row.bytes);
    // The three mark bytes go in front of the row's own bytes. The decoded text is not needed
    // here, since the encoding stays the same.
    if (how == "utf-8 with mark") {
        return "\xEF\xBB\xBF" + row.bytes;
    }
    if (how == "utf-16le" || how == "utf-16be") {
        // The comparison doubles as the byte-order argument: true for utf-16be, false for
        // utf-16le.
        return check::toUtf16(text, how == "utf-16be");
    }
    if (how == "utf-32le") {
        return check::toUtf32le(text);
    }
    // Whatever is not matched above is taken as the name of an encoding to declare. A misspelt way
    // would therefore reach the name lookup and not be refused here.
    return declaredIn(how, row.bytes);
}

// "as written" must stay first, because TableRewritten leaves it out by position, not by name. The
// other labels are either matched in written or declared as they stand, and they must remain
// distinct once wayName has replaced their punctuation.
const std::vector<std::string> kWays = {
    "as written", "utf-8 with mark", "utf-16le",  "utf-16be", "utf-32le",    "windows-1252",
    "iso-8859-1", "windows-1251",    "shift-jis", "euc-jp",   "iso-2022-jp",
};

std::string wayName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    // Hyphens and blanks are not allowed in GoogleTest names: "utf-8 with mark" becomes
    // "utf_8_with_mark". The cast to unsigned char is needed because isalnum is undefined for a
    // negative char.
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

// The parameter is the way of writing, not the row, so one test goes through the whole table and
// its messages must name the row themselves.
class TableWritten : public testing::TestWithParam<std::string> {};

// Pieces may end anywhere: within a multi-byte character, between CR and LF, inside a mark, a tag
// opener or a reference. The test holds the product against itself, so it shows faults in carrying
// state from one piece to the next. Whether the whole reading is right is for the comparisons with
// the reference.
TEST_P(TableWritten, EveryPieceSizeGivesTheSameDocument) {
    std::size_t rows = 0;
    for (const Row& row : table()) {
        const std::optional<std::string> bytes = written(GetParam(), row);
        // A row with no form in this encoding is skipped without a message, which is why the rows
        // that do run are counted.
        if (!bytes) {
            continue;
        }
        ++rows;
        // Read with the default options, this is the measure for all the piece sizes tried on the
        // row.
        const reference::Reading whole = check::productReading(*bytes);
        // Fixed pieces of every small size, and a few small first pieces
        // that double as the product's do.
        std::vector<ReaderOptions> pieces;
        // Size 1 puts a boundary after each byte. The larger sizes move the boundaries to other
        // offsets, so that longer sequences are cut at different points. The false keeps the size
        // from growing.
        for (std::size_t piece = 1; piece <= 17; ++piece) {
            pieces.push_back({piece, false});
        }
        // Doubling gives unevenly spaced boundaries: pieces of 1, 2, 4 and 8 bytes end at offsets
        // 1, 3, 7 and 15, while a start of 5 ends at 5 and 15. With the fixed sizes that makes 20
        // readings for each row.
        for (const std::size_t first : {1, 2, 5}) {
            pieces.push_back({first, true});
        }
        for (const ReaderOptions& options : pieces) {
            const auto why = check::difference(check::productReading(*bytes, options), whole);
            // ADD_FAILURE records the mismatch without leaving the test. The break leaves just the
            // loop over piece sizes, so the remaining rows are still read.
            if (why) {
                ADD_FAILURE() << row.name << " in pieces from " << options.firstPiece << " bytes"
                              << (options.piecesDouble ? " doubling: " : ": ") << *why;
                break; // one piece size is enough to show it
            }
        }
    }
    // Guards against a test that passes because it did nothing, as it would if ICU could not open
    // the converter and each row were skipped. More than half of the table must have been written
    // this way and read.
    EXPECT_GT(rows, table().size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Table, TableWritten, testing::ValuesIn(kWays), wayName);

// ReaderComparison reads the rows as written; this, in the other ways.
class TableRewritten : public testing::TestWithParam<std::string> {};

// The reference reads the same rewritten bytes, so the kind and text stored in the row play no
// part here. Rows that cannot be written this way are passed over; TableWritten runs the same ways
// and counts how many remain.
TEST_P(TableRewritten, ConvertedTextReadsAsTheReferenceReadsIt) {
    for (const Row& row : table()) {
        if (const std::optional<std::string> bytes = written(GetParam(), row)) {
            const auto why = check::readerMismatch(*bytes);
            EXPECT_FALSE(why.has_value()) << row.name << ": " << *why;
        }
    }
}

// Starts at the second entry to leave out "as written", whose comparison with the reference would
// repeat ReaderComparison row for row.
INSTANTIATE_TEST_SUITE_P(Table, TableRewritten,
                         testing::ValuesIn(std::vector<std::string>(kWays.begin() + 1,
                                                                    kWays.end())),
                         wayName);

// ---------------------------------------------------------------------------
// Generated project files list the same in every encoding.

enum class Style { Plain, Accented, Astral, Markup };

// Style and seed are all that ProjectWriter is given, so a test's name is enough to tell which
// document failed.
struct Generated {
    Style style;
    unsigned seed;
};

std::string generatedLabel(const Generated& g) {
    // Indexed by the value of the enumerator, so the order must be that of Style, and a new style
    // needs its name here at the same position.
    static const std::array<const char*, 4> kStyles = {"plain", "accented", "astral", "markup"};
    // Gives labels such as accented_seed3. They serve both as the test's name and as its printed
    // parameter, so they keep to letters, digits and underscores.
    return std::string(kStyles[static_cast<std::size_t>(g.style)]) + "_seed" +
           std::to_string(g.seed);
}

void PrintTo(const Generated& g, std::ostream* out) {
    *out << generatedLabel(g);
}

// A project file with both lists, written in one of a few styles from a
// fixed seed: names and contents that exercise the text rules the style is
// about, in markup a producer might write around them.
class ProjectWriter {
  public:
    // The seed is used once, here. From then on each choice advances the same generator.
    ProjectWriter(Style style, unsigned seed) : style_(style), random_(seed) {}

    // Each call goes on from where the generator stands, so a second call on one writer gives a
    // different document. To get a document again, make a new writer with the same style and seed.
    // Adding or removing a draw anywhere in the methods below changes what follows it in the
    // documents that reach it.
    std::string document() {
        std::string out;
        // Puts a DOCTYPE with a subset and a processing instruction ahead of the root, which the
        // reader must pass over before it finds the project.
        if (style_ == Style::Markup) {
            out += "<!DOCTYPE project [\r\n  <!ELEMENT project ANY>\r\n]>\r\n<?app data?>\r\n";
        }
        out += "<project" + attribute() + ">" + lineEnd();
        // The bound is drawn afresh at each test of the condition. It is 2 or 3, so lists 0 and 1
        // are always written, list 2 is written when the draw then gives 1, and list 3 never is.
        for (int list = 0; list < 2 + pick(2); ++list) {
            // Even lists are globals and odd ones files, so a third list is a second globals
            // section standing after files.
            const char* section = list % 2 == 0 ? "globals" : "files";
            out += std::string("  <") + section + attribute() + ">" + lineEnd();
            // Drawn once, at the start of the loop, giving 0 to 3 entries. A section may so be
            // empty, and in the styles other than Markup nothing here ensures that a document has
            // an entry; the test checks that.
            for (int entry = pick(4); entry > 0; --entry) {
                out += "    <file>" + lineEnd();
                // The name goes into the comment as markup. If "a<!-- cut -->b" is drawn, the
                // comment ends at the inner --> and " b -->" stays behind, without its first
                // blank, as text of the file element, which the readers must still treat alike.
                if (style_ == Style::Markup && pick(3) == 0) {
                    out += "      <!-- " + name() + " -->" + lineEnd();
                }
                out += "      <name>" + name() + "</name>" + lineEnd();
                out += "      <source>" + source() + "</source>" + lineEnd();
                out += "    </file>" + lineEnd();
            }
            out += std::string("  </") + section + ">" + lineEnd();
        }
        if (style_ == Style::Markup) {
            // A project inside another lists after it.
            out += "  <extra><project><files><file><name>" + name() +
                   "</name><source>QQ==</source></file></files></project></extra>" + lineEnd();
        }
        out += "</project>" + lineEnd();
        return out;
    }

  private:
    // Gives 0 to n - 1, and n must be above zero. The standard fixes the numbers mt19937 produces
    // for a seed, and the remainder keeps to them, while the results of the standard distributions
    // may vary between libraries.
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    // The style is tested first, so styles other than Markup use "\n" throughout and spend no draw
    // on it. Markup documents mix both line ends within one file.
    std::string lineEnd() { return style_ == Style::Markup && pick(2) == 0 ? "\r\n" : "\n"; }

    std::string attribute() {
        // When present, the attributes bring references, one of them to a character past U+FFFF,
        // into values that must be checked though they are not part of any name. As the reference
        // is written in ASCII, it does not keep the document out of the single-byte encodings.
        return style_ == Style::Markup && pick(2) == 0 ? " id='a&amp;b' note=\"x &#x1F600;\"" : "";
    }

    // The entries are markup and go into the document as they are, with no escaping. A new one
    // must be well formed between <name> and </name>, and must leave no fault behind when it is
    // put inside a comment.
    std::string name() {
        static const std::vector<std::string> plain = {"common.txt",   "notes",      "a b", "x_1",
                                                       "dir/file.pas", "\"quoted\"", "[1]"};
        // Characters written directly must exist in both single-byte encodings, because the
        // Reencoding test expects both variants for this style. The literal for the second name is
        // split since b and e would otherwise be read as more hex digits of the escape.
        static const std::vector<std::string> accented = {"r\xC3\xA9sum\xC3\xA9",
                                                          "\xC3\x9C"
                                                          "ber",
                                                          "&eacute;t&eacute;",
                                                          "caf&#233;",
                                                          "&lt;tag&gt;",
                                                          "na\xC3\xAFve &amp; co",
                                                          "&copy; 2024",
                                                          "\xC3\xB1&#xF1;"};
        // All but the entry made of two numeric references hold a character that the single-byte
        // encodings lack. The Reencoding test expects no single-byte variant for this style, so
        // each seed's document must have drawn at least one of those others.
        static const std::vector<std::string> astral = {
            "\xF0\x9F\x98\x80.txt",     "\xF0\x9D\x92\x9C\xE6\x97\xA5", "&#x1F600;&#128512;",
            "\xE6\x97\xA5\xE6\x9C\xAC", "a\xF0\x90\x80\x80z",           "\xC4\x8D&#x10000;"};
        // Here the text an entry reads as is not the text written. By the rules the table sets
        // out, "a<!-- cut -->b" reads as "a", the CDATA entry as "after", "<b>child</b>tail" as
        // "tail", and "&#13;&#10;x" as a single line feed and x. All are ASCII, so both
        // single-byte variants exist.
        static const std::vector<std::string> markup = {"a<!-- cut -->b", "<![CDATA[never]]>after",
                                                        "<?pi x?>after",  "line\r\nend",
                                                        "cr\rlf",         "&#13;&#10;x",
                                                        " spaced ",       "<b>child</b>tail"};
        switch (style_) {
        case Style::Plain:
            return plain[static_cast<std::size_t>(pick(static_cast<int>(plain.size())))];
        case Style::Accented:
            return accented[static_cast<std::size_t>(pick(static_cast<int>(accented.size())))];
        case Style::Astral:
            return astral[static_cast<std::size_t>(pick(static_cast<int>(astral.size())))];
        case Style::Markup:
            return markup[static_cast<std::size_t>(pick(static_cast<int>(markup.size())))];
        }
        // Not reached for the four styles; it gives the function a return value on the path after
        // the switch.
        return {};
    }

    // Gives one to three lines of base64 characters. A line has 4 to 40 of them and always a
    // multiple of four, so the groups are complete and no padding is needed.
    std::string source() {
        // The array has 64 characters and a terminating NUL, so pick(64) gives 0 to 63 and never
        // takes the NUL.
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (int line = 1 + pick(3); line > 0; --line) {
            for (int i = 4 * (1 + pick(10)); i > 0; --i) {
                out += kAlphabet[pick(64)];
            }
            // The last line gets no break, so the value ends directly at </source>. The break
            // depends on the style alone and uses no draw, unlike lineEnd.
            if (line > 1) {
                out += style_ == Style::Markup ? "\r\n" : "\n";
            }
        }
        return out;
    }

    Style style_;
    std::mt19937 random_;
};

class Reencoding : public testing::TestWithParam<Generated> {};

// The UTF-8 document is the measure, and its reading is itself held against the reference. The
// keys of the listing have no counterpart in a reference reading, so they are compared just
// between one encoding and another.
TEST_P(Reencoding, EveryEncodingListsTheSameEntries) {
    const std::string utf8 = ProjectWriter(GetParam().style, GetParam().seed).document();
    // Rewriting the document makes sense just for text that can be carried over unchanged, so a
    // generated document that does not qualify ends the test here.
    ASSERT_TRUE(check::reencodable(utf8));
    const check::Listing want = check::productListing(utf8);
    // Two failed loads could agree with each other, so the UTF-8 document must load before the
    // others are compared with it.
    ASSERT_TRUE(want.reading.loaded()) << check::kindName(want.reading.error);
    // The same holds for a document without entries: equal empty lists would show nothing. A
    // change to the draws or the seeds may bring one about.
    ASSERT_FALSE(want.keys.empty());
    // The UTF-8 reading itself, against the reference.
    const auto why = check::difference(want.reading, reference::read(utf8));
    EXPECT_FALSE(why.has_value()) << *why;

    const std::vector<check::Variant> variants = check::reencodings(utf8);
    // Latin-1 names fit both single-byte encodings; astral ones neither.
    const std::size_t singleByte = GetParam().style == Style::Astral ? 0 : 2;
    // Six variants are expected for most styles and four for Astral. Without the count, an
    // encoding that quietly went missing would shorten the loop below and the test would still
    // pass.
    EXPECT_EQ(variants.size(), 4 + singleByte);
    for (const check::Variant& variant : variants) {
        // Compares the entries as the product lists them as well as the reading, so the keys made
        // from names must come out the same whatever encoding they arrived in.
        const auto differs = check::listingDifference(check::productListing(variant.bytes), want);
        EXPECT_FALSE(differs.has_value()) << variant.label << ": " << *differs;
    }
}

// Four styles with four seeds each make 16 documents, hence 16 tests.
std::vector<Generated> generatedDocuments() {
    std::vector<Generated> out;
    for (const Style style : {Style::Plain, Style::Accented, Style::Astral, Style::Markup}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            out.push_back({style, seed});
        }
    }
    return out;
}

std::string generatedName(const testing::TestParamInfo<Generated>& info) {
    return generatedLabel(info.param);
}

INSTANTIATE_TEST_SUITE_P(Projects, Reencoding, testing::ValuesIn(generatedDocuments()),
                         generatedName);

// ---------------------------------------------------------------------------
// The reference reader's decoders, by the recommended practice for
// ill-formed input that both readers share.

struct DecodeCase {
    const char* name;
    // Needs the s suffix when it holds a NUL, as in the first case, where the expected text has it
    // too.
    std::string bytes;
    // One element for each code point, so a count of replacement characters can be read straight
    // from the literal.
    std::u32string text;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.bytes);
}

class ReferenceUtf8 : public testing::TestWithParam<DecodeCase> {};

TEST_P(ReferenceUtf8, OneReplacementPerMaximalSubpart) {
    // A sequence cut short after a valid beginning counts as one fault: E2 82 followed by a gives
    // one U+FFFD and then a. A byte that could not follow its lead counts on its own: in E0 80 80
    // the first 80 is not allowed after E0, so the result is three. F4 90 80 80 gives four for the
    // same reason.
    EXPECT_EQ(reference::decodeUtf8(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceUtf8,
    testing::Values(DecodeCase{"ascii_and_nul", "a\0b"s, U"a\0b"s},
                    DecodeCase{"every_length", "\xC2\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                               U"\u00A9\u20AC\U0001F600"},
                    DecodeCase{"lone_continuation", "\x80\xBF", U"\uFFFD\uFFFD"},
                    DecodeCase{"overlong_lead", "\xC0\xAF\xC1\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"cut_three_byte",
                               "\xE2\x82"
                               "a",
                               U"\uFFFDa"},
                    DecodeCase{"cut_four_byte",
                               "\xF0\x9F\x98"
                               "a",
                               U"\uFFFDa"},
                    DecodeCase{"overlong_three_byte", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"surrogate_encoded", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"past_unicode", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"lead_past_f4", "\xF5\x80", U"\uFFFD\uFFFD"},
                    DecodeCase{"cut_at_end", "a\xF0\x9F", U"a\uFFFD"},
                    DecodeCase{"lead_then_lead", "\xE2\xE2\x82\xAC", U"\uFFFD\u20AC"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The product's converter decides these details of UTF-16 and UTF-32; the
// reference follows it.
TEST(ReferenceWideDecoders, AgreeWithTheProductConverter) {
    // None of the cases relies on a mark, since both decoders are told the form of the bytes. They
    // cover surrogates without a partner, pairs, units beyond Unicode and input that ends within a
    // unit.
    const struct {
        std::string bytes;
        bool utf32;
        // Matters for UTF-16 alone; the UTF-32 cases are little-endian and leave it false.
        bool bigEndian;
    } cases[] = {
        {"\x00\xD8"
         "a\0"s,
         false, false},
        {"\x00\xDC"
         "a\0"s,
         false, false},
        {"\x00\xD8\x00\xD8\x00\xDC"s, false, false},
        {"a\0\x00\xD8"s, false, false},
        {"a\0b"s, false, false},
        {"\x00\xD8"
         "b"s,
         false, false},
        {"\xD8\x00\xDC\x00\xD8\x00"s, false, true},
        {"\x00"
         "a\x00"s,
         false, true},
        {"\x00\x00\x11\x00"
         "a\0\0\0"s,
         true, false},
        {"\xFF\xFF\xFF\xFF"s, true, false},
        {"\x00\xD8\x00\x00"s, true, false},
        {"a\0\0\0b"s, true, false},
        {"a\0\0\0b\0\0"s, true, false},
    };
    for (const auto& c : cases) {
        // The names state the byte order, so ICU does not look for a mark to decide it. The second
        // argument follows the width of a unit, four bytes for UTF-32 and two for UTF-16.
        const Encoding encoding = Encoding::converted(
            c.utf32 ? "UTF-32LE" : (c.bigEndian ? "UTF-16BE" : "UTF-16LE"), c.utf32 ? 4 : 2);
        const ByteBuffer product = convertToUtf8(c.bytes, encoding);
        const std::u32string text = c.utf32 ? reference::decodeUtf32le(c.bytes)
                                            : reference::decodeUtf16(c.bytes, c.bigEndian);
        // Both sides are compared as UTF-8, which avoids reading the product's output back with a
        // decoder. The string is built from pointer and size because the output may hold NUL
        // characters and has no promised terminator.
        EXPECT_EQ(reference::toUtf8(text), std::string(product.data(), product.size()))
            << check::quoted(c.bytes);
    }
}

} // namespace
