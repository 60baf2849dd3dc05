/*
 * Checks how selection keys are built from entry names, in which order entries are listed, and
 * which source element a key leads back to. Projects written inline are loaded and read several
 * ways: by the walk in the reference namespace, by FindSourceNode, and by ProjectIndex with both
 * of its ways to find sources. The first tests pin the rules down with literal keys; indexAgrees
 * then compares all the readings on chosen and on random documents. Keys hold the element text of
 * a name, not its spelling in the XML, and much of what is tested follows from that.
 */
#include "project_index.h"
#include "reference_key.h"
#include "reference_walk.h"
#include "test_support.h"
#include "utf8.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace yrt;
using yrt::test::loads;

namespace {

// All globals of the document come before all files, which is also the numbering ProjectIndex must
// use. Equal names are not merged, so a key may occur more than once.
std::vector<std::string> keysOf(const XmlDocument& document) {
    std::vector<std::string> keys;
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        for (const XmlElement* name : reference::listEntries(document, list)) {
            keys.push_back(reference::selectionKey(list, GetNodeText(name)));
        }
    }
    return keys;
}

// The text of the source a key resolves to, or "<none>".
std::string resolved(const XmlDocument& document, const std::string& key) {
    // A missing source gets a marker of its own, so that it stays distinct from a source that is
    // there but empty.
    const XmlElement* source = FindSourceNode(document, key);
    return source == nullptr ? "<none>" : GetNodeText(source);
}

// The key the index makes for the one entry of a project whose list holds a
// file with this name, written as it reads.
std::string indexKey(FileList list, const std::string& name) {
    // The name goes into the XML without escaping, so callers must pass text that is valid inside
    // an element. Quotes and brackets are; an ampersand would have to be written as an entity.
    const char* section = list == FileList::Globals ? "globals" : "files";
    const auto document = std::make_shared<XmlDocument>();
    if (!loads(*document, std::string("<project><") + section + "><file><name>" + name +
                              "</name></file></" + section + "></project>")) {
        // Failures come back as text that equals no key, because the ASSERT macros work only in
        // functions returning void.
        return "<does not load>";
    }
    const ProjectIndex index(document);
    return index.size() == 1 ? index.key(0) : "<not one entry>";
}

// The name stands in the key exactly as it reads, with no escaping of quotes, brackets or line
// feeds. A name of a\"]\\n[ therefore gives a key with a quote and a bracket in its middle, and
// only the last two characters close it.
TEST(ProjectIndex, KeysAreBuiltToTheCharacter) {
    EXPECT_EQ(indexKey(FileList::Globals, "common.txt"),
              "//project/globals/file[name=\"common.txt\"]");
    EXPECT_EQ(indexKey(FileList::Files, ""), "//project/files/file[name=\"\"]");
    EXPECT_EQ(indexKey(FileList::Files, "a\"]\n["), "//project/files/file[name=\"a\"]\n[\"]");
    // The tests' own key, which the others hold the index against.
    EXPECT_EQ(reference::selectionKey(FileList::Globals, "common.txt"),
              "//project/globals/file[name=\"common.txt\"]");
    EXPECT_EQ(reference::selectionKey(FileList::Files, "a\"]\n["),
              "//project/files/file[name=\"a\"]\n[\"]");
}

// A file is listed once for each of its name children, so g2 and g3 come from one file and the
// empty file gives nothing. An inner project follows the whole of the outer one: inner comes after
// g4 although it is written before it. Tag names must match exactly, so File, Project and
// x:globals are passed over, as is a globals section outside any project.
TEST(ProjectIndex, WalkOrderFollowsProjectsThenSectionsThenFiles) {
    XmlDocument document;
    ASSERT_TRUE(loads(
        document,
        "<root>"
        "<project>"
        "  <files><file><name>f1</name></file></files>"
        "  "
        "<globals><file><name>g1</name></file><file><name>g2</name><name>g3</name></file></globals>"
        "  <project><globals><file><name>inner</name></file></globals></project>"
        "  <globals><file><name>g4</name></file><file/><File><name>no</name></File></globals>"
        "  <x:globals><file><name>no</name></file></x:globals>"
        "</project>"
        "<Project><globals><file><name>no</name></file></globals></Project>"
        "<globals><file><name>no</name></file></globals>"
        "<project><files><file><name>f2</name></file></files></project>"
        "</root>"));
    EXPECT_EQ(keysOf(document), (std::vector<std::string>{
                                    "//project/globals/file[name=\"g1\"]",
                                    "//project/globals/file[name=\"g2\"]",
                                    "//project/globals/file[name=\"g3\"]",
                                    "//project/globals/file[name=\"g4\"]",
                                    "//project/globals/file[name=\"inner\"]",
                                    "//project/files/file[name=\"f1\"]",
                                    "//project/files/file[name=\"f2\"]",
                                }));
}

// Entries come from name elements, so a file without one leaves the list empty just as a missing
// or empty section does.
TEST(ProjectIndex, DocumentsWithoutEntries) {
    for (const char* xml : {"<project/>", "<project><globals/><files></files></project>",
                            "<other><x/></other>", "<project><files><file/></files></project>"}) {
        XmlDocument document;
        ASSERT_TRUE(loads(document, xml));
        EXPECT_TRUE(keysOf(document).empty()) << xml;
    }
}

TEST(ProjectIndex, NamesResolveAsLiteralText) {
    const std::vector<std::string> names = {
        "a\"b",       "a\"]b", "x[name=\"y", "sub/dir/file.txt",
        "a=b",        "*",     "it's",       "  blanks  ",
        "line\nfeed", "[0]",   "&amp;",      "//project/files/file",
        "\xC4\x8D"};
    std::string xml = "<project><files>";
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string escaped;
        // Only the ampersand and the less-than sign need escaping in element text. The name &amp;
        // is thus written as &amp;amp; and must read back as the five characters it started with.
        for (const char c : names[i]) {
            escaped += c == '&'   ? std::string("&amp;")
                       : c == '<' ? std::string("&lt;")
                                  : std::string(1, c);
        }
        // Each source carries the number of its file, so a key that led to the wrong file would
        // show which one it found.
        xml +=
            "<file><name>" + escaped + "</name><source>S" + std::to_string(i) + "</source></file>";
    }
    xml += "</files></project>";
    XmlDocument document;
    ASSERT_TRUE(loads(document, xml));
    const std::vector<std::string> keys = keysOf(document);
    // The loop below pairs keys and names by position, which is valid only if each name gave
    // exactly one key.
    ASSERT_EQ(keys.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(keys[i], reference::selectionKey(FileList::Files, names[i]));
        EXPECT_EQ(resolved(document, keys[i]), "S" + std::to_string(i)) << names[i];
    }
}

TEST(ProjectIndex, ResolutionRules) {
    XmlDocument document;
    ASSERT_TRUE(
        loads(document,
              "<project>"
              "<globals><file><name>same</name><source>G</source></file></globals>"
              "<files>"
              "<file><name>dup</name></file>" // no source: skipped
              "<file><name>dup</name><source>second</source></file>"
              "<file><name>dup</name><source>third</source></file>"
              "<file><name>first</name><name>second-name</name><source>two names</source></file>"
              "<file><name>same</name><source>F</source><source>later</source></file>"
              "<file><name/><source>empty name</source></file>"
              "<file><name>Case</name><source>C</source></file>"
              "<file><name> pad </name><source>P</source></file>"
              "<file><name>crlf\r\nname</name><source>N</source></file>"
              "</files></project>"));
    // The first dup has no source and is passed over; of the two that have one, the earlier wins.
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"dup\"]"), "second");
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"first\"]"), "two names");
    // Only the first name child counts when resolving.
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"second-name\"]"), "<none>");
    // The section is part of the key, so the same name in globals and in files leads to different
    // sources. In the files section the first of two source children counts, giving F and not
    // later.
    EXPECT_EQ(resolved(document, "//project/globals/file[name=\"same\"]"), "G");
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"same\"]"), "F");
    // There is a file with an empty name and a source, yet an empty name resolves to nothing.
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"\"]"), "<none>");
    // Names are compared as they stand: letter case and outer blanks count, so pad is found only
    // with its blanks.
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"case\"]"), "<none>");
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"pad\"]"), "<none>");
    EXPECT_EQ(resolved(document, "//project/files/file[name=\" pad \"]"), "P");
    // XML reads CR LF as a single line feed, so the key has to hold the line feed alone.
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"crlf\nname\"]"), "N");
    // An asterisk is an ordinary character here and matches no other name; text that does not have
    // the form of a key finds nothing either.
    EXPECT_EQ(resolved(document, "//project/files/file[name=\"*\"]"), "<none>");
    EXPECT_EQ(resolved(document, "not a key"), "<none>");
}

// A name whose bytes are no valid UTF-8 reads with U+FFFD in their place,
// in its key as in its caption; the key must still find that same file.
struct InvalidNameCase {
    // The label becomes part of the test's name, where GoogleTest admits only letters, digits and
    // underscores.
    const char* label;
    std::string bytes;
};

// GoogleTest finds this by the type of its argument and prints the label, so the invalid bytes do
// not end up in the test output.
void PrintTo(const InvalidNameCase& c, std::ostream* out) {
    *out << c.label;
}

class InvalidNames : public testing::TestWithParam<InvalidNameCase> {
  protected:
    // The name is put in as raw bytes, so that the loader itself meets the invalid sequences.
    static std::string file(const std::string& name, const char* source) {
        return "<file><name>" + name + "</name><source>" + source + "</source></file>";
    }
    static std::vector<std::string> listedKeys(const XmlDocument& document) {
        std::vector<std::string> keys;
        for (const XmlElement* name : reference::listEntries(document, FileList::Files)) {
            keys.push_back(reference::selectionKey(FileList::Files, GetNodeText(name)));
        }
        return keys;
    }
    // The text is taken by value because the repair works in place; the caller still needs the
    // bytes as they were.
    static std::string repaired(std::string text) {
        utf8::repair(text);
        return text;
    }
};

// The neighbours have sources of their own, so a key that matched the wrong file would give B or A
// instead of OWN.
TEST_P(InvalidNames, ResolveToTheirOwnSource) {
    const std::string& name = GetParam().bytes;
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<project><files>" + file("before", "B") + file(name, "OWN") +
                                    file("after", "A") + "</files></project>"));
    const std::vector<std::string> keys = listedKeys(document);
    ASSERT_EQ(keys.size(), 3U);
    // The key listed for the file must be the one built from the repaired name, which shows that
    // reading the element and utf8::repair replace the same bytes.
    EXPECT_EQ(keys[1], reference::selectionKey(FileList::Files, repaired(name)));
    EXPECT_EQ(resolved(document, keys[1]), "OWN");
    // The bytes as written are no name: no element text holds them.
    EXPECT_EQ(resolved(document, reference::selectionKey(FileList::Files, name)), "<none>");
}

// A twin whose name is written as the U+FFFD characters the invalid name
// reads as: both have the same element text, hence equal keys, and a key
// resolves to the first file with that text, whichever of the two it is.
TEST_P(InvalidNames, TwinWrittenAsReplacementsSharesTheKeyFirstMatchWins) {
    const std::string& name = GetParam().bytes;
    const std::string twin = repaired(name);
    // Both orders are tried, since with one alone a rule that prefers the valid or the invalid
    // spelling could pass for first match wins.
    for (const bool twinFirst : {true, false}) {
        const std::string files = twinFirst ? file(twin, "TWIN") + file(name, "OWN")
                                            : file(name, "OWN") + file(twin, "TWIN");
        XmlDocument document;
        ASSERT_TRUE(loads(document, "<project><files>" + files + "</files></project>"));
        const std::vector<std::string> keys = listedKeys(document);
        // Both files stay listed although their keys are equal.
        ASSERT_EQ(keys.size(), 2U);
        EXPECT_EQ(keys[0], keys[1]);
        const char* const first = twinFirst ? "TWIN" : "OWN";
        EXPECT_EQ(resolved(document, keys[0]), first) << "twin first: " << twinFirst;
        EXPECT_EQ(resolved(document, keys[1]), first) << "twin first: " << twinFirst;
    }
}

// The last literal is written in two parts because the b of b.txt is a hex digit and would
// otherwise be read as part of the escape before it. That case also has a valid two-byte character
// next to the cut one, which the repair must leave alone.
INSTANTIATE_TEST_SUITE_P(Table, InvalidNames,
                         testing::Values(InvalidNameCase{"lone_continuation", "\x80"},
                                         InvalidNameCase{"lone_lead", "\xC3"},
                                         InvalidNameCase{"truncated_three", "\xE2\x82"},
                                         InvalidNameCase{"surrogate", "\xED\xA0\x80"},
                                         InvalidNameCase{"overlong", "\xC0\x80"},
                                         InvalidNameCase{"beyond_10FFFF", "\xF4\x90\x80\x80"},
                                         InvalidNameCase{"byte_FF", "\xFF"},
                                         InvalidNameCase{"amid_valid_text", "a\xC3\xA9\xE2\x82"
                                                                            "b.txt"}),
                         [](const testing::TestParamInfo<InvalidNameCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(ProjectIndex, DuplicateNamesGiveEqualKeys) {
    XmlDocument document;
    ASSERT_TRUE(loads(document, "<project><files><file><name>a</name></file><file><name>a</name>"
                                "<source>x</source></file></files></project>"));
    const auto keys = keysOf(document);
    ASSERT_EQ(keys.size(), 2U);
    EXPECT_EQ(keys[0], keys[1]);
    // The key is made from the first file too, but that one has no source, so both entries share
    // the source of the second.
    EXPECT_EQ(resolved(document, keys[0]), "x");
}

// The index against a second reading: the keys as the list walk gives them,
// and FindSourceNode run on each key, the way the rule is written.
testing::AssertionResult indexAgrees(const XmlDocument& document) {
    // The index wants shared ownership, and the caller has only a reference. The empty deleter
    // makes this a borrowed pointer: the document must outlive both indexes, which it does because
    // they end with this function.
    const std::shared_ptr<const XmlDocument> held(&document, [](const auto*) {});
    const ProjectIndex index(held);
    // The second index is told to look sources up on request; it must give the same elements as
    // the first.
    const ProjectIndex onRequest(held, ProjectIndex::Sources::OnRequest);
    const std::vector<std::string> keys = keysOf(document);
    // The sizes come first because the loop below uses every position of keys on both indexes.
    if (index.size() != keys.size() || onRequest.size() != keys.size()) {
        return testing::AssertionFailure()
               << index.size() << " entries indexed, " << keys.size() << " walked";
    }
    const std::size_t globals = reference::listEntries(document, FileList::Globals).size();
    // Globals take the first positions and files follow without a gap. With two globals and three
    // files, first(Files) is 2 and positions 2 to 4 are files.
    if (index.first(FileList::Files) != globals || index.count(FileList::Globals) != globals) {
        return testing::AssertionFailure() << "the globals are not the first " << globals;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const FileList list = i < globals ? FileList::Globals : FileList::Files;
        if (index.key(i) != keys[i] || index.list(i) != list) {
            return testing::AssertionFailure() << "entry " << i << " is " << index.key(i);
        }
        // The stored name must equal the text read afresh from its element, so entities, line ends
        // and invalid bytes have to be treated alike in both.
        if (index.name(i) != GetNodeText(index.nameElement(i))) {
            return testing::AssertionFailure() << "entry " << i << " has name " << index.name(i);
        }
        // Pointers are compared, not texts: two files may hold equal sources and still only one is
        // right. Where a key finds no source, all of them must give null.
        if (index.source(i) != FindSourceNode(document, keys[i]) ||
            onRequest.source(i) != index.source(i) || onRequest.key(i) != keys[i]) {
            return testing::AssertionFailure()
                   << "entry " << i << " " << keys[i] << " resolves elsewhere";
        }
    }
    return testing::AssertionSuccess();
}

TEST(ProjectIndex, ResolvesEveryEntryAsFindSourceNode) {
    // In the document with names equal only as element text, a&amp;b and a&#38;b both read as a&b;
    // the first has no source, so both entries lead to R. The byte 80 reads as U+FFFD, the very
    // character the next file is named with, so both lead to B, the first of the two. In the last
    // document the inner entry is written before the last outer one but listed after it.
    const char* const documents[] = {
        "<project/>",
        "<other><file><name>a</name><source>x</source></file></other>",
        // duplicates, a first file without source, two names, empty names
        "<project><globals><file><name>same</name><source>G</source></file></globals>"
        "<files><file><name>dup</name></file><file><name>dup</name><source>2</source></file>"
        "<file><name>dup</name><source>3</source></file>"
        "<file><name>first</name><name>dup</name><name>second</name><source>T</source></file>"
        "<file><name>second</name><source>S</source></file>"
        "<file><name/><source>E</source></file><file><name></name></file>"
        "<file><source>no name</source><name>late</name></file>"
        "<file><name>same</name><source>F</source><source>later</source></file>"
        "</files></project>",
        // names that are equal only as element text
        "<project><files><file><name>a&amp;b</name></file>"
        "<file><name>a&#38;b</name><source>R</source></file>"
        "<file><name>cr\r\nlf</name><source>N</source></file>"
        "<file><name>\x80</name><source>B</source></file>"
        "<file><name>\xEF\xBF\xBD</name><source>U</source></file></files></project>",
        // nested projects: the inner one's entries come after the outer's
        "<project><files><file><name>n</name></file><project><files>"
        "<file><name>n</name><source>inner</source></file></files></project>"
        "<file><name>n</name><source>outer</source></file></files></project>",
    };
    for (const std::string xml : documents) {
        XmlDocument document;
        ASSERT_TRUE(loads(document, xml)) << xml;
        EXPECT_TRUE(indexAgrees(document)) << xml;
    }
}

// Random projects from a small alphabet of names, so that duplicates, files
// without a source or a name, several names per file and nested projects
// all meet.
TEST(ProjectIndex, RandomProjectsResolveAsFindSourceNode) {
    // The seed is fixed, so one standard library gives the same projects on each run. Another may
    // give different ones, as the standard leaves the algorithm of the distribution open.
    std::mt19937 random(20261215);
    // Several spellings meet in one text: &#97; reads as a, and c with CR LF reads as c with a
    // line feed. The capital A and the a with a blank after it must stay apart from a.
    const std::vector<std::string> names = {"", "a", "b", "A", "a ", "&#97;", "c\r\n"};
    const auto pick = [&random](std::size_t count) {
        // Both bounds are inclusive, so pick(6) gives 0 to 5. The count must be at least 1, as 0 -
        // 1 would wrap round to the largest value.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    for (int round = 0; round < 300; ++round) {
        std::string xml = "<root>";
        const std::size_t projects = 1 + pick(3);
        for (std::size_t p = 0; p < projects; ++p) {
            xml += "<project>";
            // The loops count down from a single draw, so the number of rounds is fixed at the
            // start. A draw of 0 leaves the project without sections, and further down a section
            // without files or a file without children.
            for (std::size_t section = pick(4); section > 0; --section) {
                const char* tag = pick(2) == 0 ? "globals" : "files";
                xml += std::string("<") + tag + ">";
                for (std::size_t file = pick(6); file > 0; --file) {
                    xml += "<file>";
                    for (std::size_t child = pick(4); child > 0; --child) {
                        // About one child in three is a source, and the order is left to chance,
                        // so a source may stand before the names of its file.
                        if (pick(3) == 0) {
                            xml += "<source>s" + std::to_string(pick(100)) + "</source>";
                        } else {
                            xml += "<name>" + names[pick(names.size())] + "</name>";
                        }
                    }
                    xml += "</file>";
                }
                xml += std::string("</") + tag + ">";
            }
            // About a third of the projects get an inner one whose file is named a. It shares its
            // key with outer files of that name, so the order of outer and inner decides which
            // source is found.
            if (pick(3) == 0) {
                xml += "<project><files><file><name>a</name><source>in</source></file>"
                       "</files></project>";
            }
            xml += "</project>";
        }
        xml += "</root>";
        XmlDocument document;
        ASSERT_TRUE(loads(document, xml)) << xml;
        // ASSERT stops at the first disagreement, and the printed XML is the whole project that
        // caused it.
        ASSERT_TRUE(indexAgrees(document)) << xml;
    }
}

// An index made without a document can still be asked for its counts, and its document is null.
TEST(ProjectIndex, EmptyIndexHasNoEntries) {
    const ProjectIndex none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.count(FileList::Globals), 0U);
    EXPECT_EQ(none.count(FileList::Files), 0U);
    EXPECT_EQ(none.document(), nullptr);
}

TEST(ProjectIndex, SplitSelectionKey) {
    KeyParts parts;
    // The key ends with its last two characters, so the quote and bracket before them belong to
    // the name. This is what lets names be written into keys without escaping.
    ASSERT_TRUE(splitSelectionKey("//project/globals/file[name=\"a\"]\"]", parts));
    EXPECT_EQ(parts.list, FileList::Globals);
    EXPECT_EQ(parts.name, "a\"]");
    // An empty name is a well-formed key and splits, although looking such a key up finds no
    // source.
    ASSERT_TRUE(splitSelectionKey("//project/files/file[name=\"\"]", parts));
    EXPECT_EQ(parts.list, FileList::Files);
    EXPECT_EQ(parts.name, "");
    // The one quote here cannot both open and close the name, so this is no key, unlike the empty
    // name with its two quotes.
    EXPECT_FALSE(splitSelectionKey("//project/files/file[name=\"]", parts));
    // Only the two known sections are accepted, even when the rest of the key has the right form.
    EXPECT_FALSE(splitSelectionKey("//project/other/file[name=\"a\"]", parts));
}

} // namespace
