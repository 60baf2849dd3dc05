// The rules read off an entry against the rules as written on its selection
// key: the caption the index takes from the name against the caption
// pattern run by PCRE2 on the key, and the source the index resolves the
// entry to, at once or on request, against FindSourceNode on the key.
#include "caption.h"
#include "project_index.h"
#include "reference_caption.h"
#include "reference_key.h"
#include "reference_walk.h"
#include "test_support.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace yrt;
using yrt::test::loads;

namespace {

// Vertical tab, form feed, U+0085, U+2028 and U+2029 stand here beside LF, CR and CR LF, the set
// PCRE2 matches with \R. The later ones are two or three bytes in UTF-8, so a scan for single
// control bytes would miss them. nameTable and randomName both draw on this list.
const std::vector<std::string>& lineBreaks() {
    static const std::vector<std::string> breaks = {
        "\n", "\r", "\r\n", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    return breaks;
}

// Names around every part of the rule: quotes and brackets, openers and
// closers in every order, each kind of line break before, between and after
// them, the empty name, long names and bytes that are no UTF-8.
std::vector<std::string> nameTable() {
    // Some entries are near misses: E2 80 A0 shares its first two bytes with U+2028, and E2 81 A8
    // its first and last. Names holding a zero byte need the explicit length, as a plain literal
    // would end there. A literal is split before "b" because the hex escape would otherwise take
    // that letter as another digit.
    std::vector<std::string> names = {
        "", "a", "common.txt", "src/ui/main.cpp", "a\"b", "a\"]b", "x[name=\"y", "[name=\"\"]",
        "\"]", "[name=\"", "\"", "[", "]", "\"\"", "a]b[c", "[name=\"a\"]b[name=\"c\"]d",
        "a\"]b\"]c", "[name=\"a\"]\"]", "[name=[name=\"b", "[name=\"a[name=\"b\"]",
        "x[name=", "x[name=\"", "\"]x[name=\"", "[name='a']", "[NAME=\"a\"]b",
        std::string("a\0\"]b", 5), std::string(1, '\0'), "\t\"]",
        "a\xC2\xA0"
        "b",
        "\xE2\x80\xA0\"]", "\xE2\x81\xA8", "\xC4\x8D\xF0\x9F\x98\x80", "\xEF\xBB\xBF\"]",
        // no UTF-8
        "\x80", "\xC3", "\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "a\xC3\xA9\xE2\x82"
        "b",
        "a\"]\x80", "\x80\n[name=\"y\"]", "\xC2", "\xE2\x80", "\xC2\x85\x80", "x\xC2\n\"]"};
    // Besides standing around the quotes and brackets, the break also falls inside them: between
    // the quote and the bracket of a closer, and between "[name" and "=" of an opener. Neither
    // then reads as one unbroken piece.
    for (const std::string& line : lineBreaks()) {
        for (const std::string& name :
             {"first" + line + "second", line + "name", "name" + line, line, line + line,
              "a\"]" + line + "b", "a" + line + "x[name=\"y\"]z", "x[name=\"y" + line + "z\"]",
              "[name=\"a" + line + "\"]", "a" + line + line + "b",
              "[name=\"p\"]q" + line + "[name=\"r\"]", "p" + line + "[name=\"r\"]s\"]t",
              "\"]" + line + "[name=\"", "[name=\"" + line + "\"]", "a\"" + line + "]b",
              "[name" + line + "=\"b\"]", "x[name=\"y\"]" + line, line + "\"]",
              "a" + line + "b" + line + "c[name=\"d\"]e"}) {
            names.push_back(name);
        }
    }
    // The long run pushes the deciding quote, bracket or break 100,000 bytes into the name, or
    // leaves none to find. The last name is plain text up to one final byte that is no UTF-8.
    const std::string longRun(100'000, 'x');
    for (const std::string& name :
         {longRun, "a\"]" + longRun, longRun + "\"]tail", longRun + "\n[name=\"y\"]",
          "[name=\"" + longRun, longRun + "[name=\"" + longRun, longRun + "\n" + longRun,
          "a\"" + longRun + "]b", longRun + "\xE2\x80\xA9" + longRun + "\"]z", longRun + "\x80"}) {
        names.push_back(name);
    }
    return names;
}

// The functions under test see the name alone, while the reference sees a key that also depends on
// the list. Running both lists therefore checks that the list makes no difference to the caption.
testing::AssertionResult captionsAgree(const std::string& name) {
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        const std::string key = reference::selectionKey(list, name);
        const auto expectedMatch = reference::keyCaptionMatch(key);
        const auto match = nameCaptionMatch(name);
        // The first comparison settles whether both hold a match or neither does, so testing match
        // alone is enough before both are dereferenced. An empty match and no match count as
        // different.
        if (match.has_value() != expectedMatch.has_value() || (match && *match != *expectedMatch)) {
            return testing::AssertionFailure()
                   << testing::PrintToString(name) << ": match "
                   << (match ? testing::PrintToString(std::string(*match)) : "none")
                   << ", the pattern on the key "
                   << (expectedMatch ? testing::PrintToString(std::string(*expectedMatch))
                                     : "none");
        }
        const std::string_view expected = reference::keyCaption(key);
        if (nameCaption(name) != expected) {
            return testing::AssertionFailure()
                   << testing::PrintToString(name) << ": caption "
                   << testing::PrintToString(std::string(nameCaption(name))) << ", from the key "
                   << testing::PrintToString(std::string(expected));
        }
        // This is checked in one direction: a yes must mean that the caption equals the whole
        // name. A no for a name that happens to equal its caption passes.
        if (nameIsCaption(name) && expected != name) {
            return testing::AssertionFailure()
                   << testing::PrintToString(name) << " is not its own caption";
        }
    }
    return testing::AssertionSuccess();
}

// EXPECT lets the loop go on after a mismatch, so one run reports every failing name of the table.
TEST(EntryRules, CaptionOfEveryNameInTheTableIsThePatternsOnTheKey) {
    for (const std::string& name : nameTable()) {
        EXPECT_TRUE(captionsAgree(name));
    }
}

// Random names from the pieces the rule turns on, with plain text and bytes
// that are no UTF-8 among them, some of them long.
std::string randomName(std::mt19937& random) {
    // The opener and closer appear both whole and in parts, so neighbours can join into them:
    // "[name=" followed by a quote makes a full opener. Likewise C2 followed by 80 makes a valid
    // character out of two pieces that are none alone.
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> all = {"a",
                                        "Z",
                                        "/",
                                        "=",
                                        "name",
                                        "[",
                                        "]",
                                        "\"",
                                        "\"]",
                                        "[name=\"",
                                        "[name=",
                                        "\t",
                                        std::string(1, '\0'),
                                        "\xC2\xA0",
                                        "\xE2\x80\xA0",
                                        "\xC3\xA9",
                                        "\xF0\x9F\x98\x80",
                                        "\x80",
                                        "\xC2",
                                        "\xE2\x80",
                                        "\xED\xA0\x80"};
        all.insert(all.end(), lineBreaks().begin(), lineBreaks().end());
        return all;
    }();
    // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap round for zero.
    const auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::string name;
    // The count is drawn once, 0 to 11, so the empty name turns up too.
    for (std::size_t count = below(12); count > 0; --count) {
        // About one piece in fifty gets a run of up to 4999 plain characters before it, which
        // moves the following pieces far from the start.
        if (below(50) == 0) {
            name.append(below(5000), 'x');
        }
        name += pieces[below(pieces.size())];
    }
    return name;
}

TEST(EntryRules, CaptionOfRandomNamesIsThePatternsOnTheKey) {
    // The fixed seed repeats the same names on every run with the same standard library. The
    // engine's output is laid down by the standard but the distribution's is not, so another
    // library may draw other names.
    std::mt19937 random(20270103);
    for (int round = 0; round < 50'000; ++round) {
        const std::string name = randomName(random);
        // ASSERT stops at the first mismatch here, which keeps a broken rule from printing
        // thousands of random names.
        ASSERT_TRUE(captionsAgree(name));
    }
}

// A name as element text in a file: the characters XML cannot hold as text
// (C0 controls other than tab, line feed and CR) are left out.
std::string xmlText(const std::string& name) {
    // Different names can become the same text, because dropped characters leave no trace: a name
    // of one zero byte becomes empty, and "first", vertical tab, "second" becomes "firstsecond".
    // Expectations must therefore be taken from the loaded document, as entriesAgree does, and not
    // from the name passed in.
    std::string text;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test against
        // 0x20; the cast keeps them, including those that are no UTF-8.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&') {
            text += "&amp;";
        } else if (c == '<') {
            text += "&lt;";
        } else if (c == '\r') {
            // XML turns a raw CR or CR LF into a single LF on reading. The character reference is
            // what brings the CR through to the entry's name.
            text += "&#13;";
        } else if (byte >= 0x20 || c == '\t' || c == '\n' || byte >= 0x80) {
            text += c;
        }
    }
    return text;
}

// Every entry of the document read off the index, held against the rules
// run on the key the reference walk and key give.
testing::AssertionResult entriesAgree(const std::shared_ptr<const XmlDocument>& document) {
    // Both indexes read the same document, so their sources can be compared by address with the
    // node FindSourceNode returns.
    const ProjectIndex index(document);
    const ProjectIndex onRequest(document, ProjectIndex::Sources::OnRequest);
    // The counter is not reset between the lists: the index must hold the entries of globals first
    // and those of files after them, in one numbering.
    std::size_t entry = 0;
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        for (const XmlElement* name : reference::listEntries(*document, list)) {
            // The bound is tested first, so an index with too few entries fails here before it is
            // read past its end. Elements are compared by address because several entries may have
            // the same text.
            if (entry >= index.size() || index.nameElement(entry) != name) {
                return testing::AssertionFailure() << "entry " << entry << " is another";
            }
            const std::string key = reference::selectionKey(list, GetNodeText(name));
            if (index.key(entry) != key) {
                return testing::AssertionFailure() << "entry " << entry << " has key "
                                                   << testing::PrintToString(index.key(entry));
            }
            // The lookup goes by key, not by entry, so entries with equal keys must all resolve to
            // the same node. Where the lookup finds nothing, both indexes must give null as well.
            const XmlElement* source = FindSourceNode(*document, key);
            if (index.source(entry) != source || onRequest.source(entry) != source) {
                return testing::AssertionFailure()
                       << testing::PrintToString(key) << " resolves elsewhere";
            }
            const auto match = reference::keyCaptionMatch(key);
            const auto indexMatch = index.captionMatch(entry);
            if (index.caption(entry) != reference::keyCaption(key) ||
                indexMatch.has_value() != match.has_value() || (match && *indexMatch != *match)) {
                return testing::AssertionFailure()
                       << testing::PrintToString(key) << " has caption "
                       << testing::PrintToString(std::string(index.caption(entry)));
            }
            ++entry;
        }
    }
    // Too few entries were caught in the loop; this catches an index that holds more than the walk
    // met.
    if (entry != index.size()) {
        return testing::AssertionFailure()
               << index.size() << " entries indexed, " << entry << " walked";
    }
    return testing::AssertionSuccess();
}

// The table's names in both lists, each first in a file without a source,
// then in one with a source and a second name, then once more with another
// source that never answers.
TEST(EntryRules, EntriesOfTheTableResolveAndCaptionAsTheirKeys) {
    std::string xml = "<project>";
    // The number runs on through both sections, so each numbered source has its own text: s0, s1
    // and so on.
    int source = 0;
    for (const char* section : {"globals", "files"}) {
        xml += std::string("<") + section + ">";
        for (const std::string& name : nameTable()) {
            const std::string text = xmlText(name);
            xml += "<file><name>" + text + "</name></file>";
            // The name "second" recurs in each of these files, so its key is repeated throughout
            // the section with a different source beside it each time.
            xml += "<file><name>" + text + "</name><name>second</name><source>s" +
                   std::to_string(source++) + "</source></file>";
            xml += "<file><name>" + text + "</name><source>never</source></file>";
        }
        xml += std::string("</") + section + ">";
    }
    xml += "</project>";
    const auto document = std::make_shared<XmlDocument>();
    ASSERT_TRUE(loads(*document, xml));
    EXPECT_TRUE(entriesAgree(document));
}

TEST(EntryRules, EntriesOfRandomProjectsResolveAndCaptionAsTheirKeys) {
    std::mt19937 random(3012027);
    const auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 200; ++round) {
        // Files draw from a pool of one to eight names, so repeated names, and with them repeated
        // keys, are common within a project.
        std::vector<std::string> names;
        for (std::size_t n = 1 + below(8); n > 0; --n) {
            names.push_back(xmlText(randomName(random)));
        }
        std::string xml = "<root>";
        for (std::size_t project = 1 + below(2); project > 0; --project) {
            xml += "<project>";
            // There may be no section at all, the same tag twice, or files before globals, so
            // document order can differ from the order of the lists. A project without entries
            // must give an empty index.
            for (std::size_t section = below(4); section > 0; --section) {
                const char* tag = below(2) == 0 ? "globals" : "files";
                xml += std::string("<") + tag + ">";
                for (std::size_t file = below(8); file > 0; --file) {
                    xml += "<file>";
                    // With zero to three children in any order, a file may lack a name or a
                    // source, hold several of either, or have its source before its name.
                    for (std::size_t child = below(4); child > 0; --child) {
                        xml += below(3) == 0
                                   ? "<source>s" + std::to_string(below(100)) + "</source>"
                                   : "<name>" + names[below(names.size())] + "</name>";
                    }
                    xml += "</file>";
                }
                xml += std::string("</") + tag + ">";
            }
            xml += "</project>";
        }
        xml += "</root>";
        const auto document = std::make_shared<XmlDocument>();
        ASSERT_TRUE(loads(*document, xml)) << xml;
        // The whole document is printed on failure, since the entry number alone would not show
        // which random project was built.
        ASSERT_TRUE(entriesAgree(document)) << xml;
    }
}

} // namespace
