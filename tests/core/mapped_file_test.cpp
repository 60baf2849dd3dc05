/*
 * Holds XMLLoadMappedFile to the results of the copying load, comparing trees, errors and yrtcat
 * output over one table of inputs, and then checks what a mapping adds: a lock held for the
 * document's life, private pages, and SIGBUS when the file shrinks. The tests lean on one mapped
 * file living at a time, since a second mapped load made meanwhile falls back to a copy. Documents
 * are therefore scoped or cleared with care. The death tests truncate the file or raise the signal
 * in a child process and judge it by exit status and stderr.
 */
#include "project_index.h"
#include "test_support.h"
#include "xml_reader.h"
#include "yrtcat_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace yrt;
using yrt::test::TempDir;

namespace {

// Every element in document order with its element text: what a load gives.
std::string describe(const XmlDocument& document) {
    std::string text;
    // Starts below root(), so the root node itself is not in the text, and a document without
    // elements gives an empty string.
    for (const XmlElement* node = document.root().firstChild(); node != nullptr;
         node = node->nextInDocumentOrder()) {
        text += node->name();
        text += '=';
        text += GetNodeText(node);
        text += '\n';
    }
    return text;
}

// Binary mode keeps every byte as stored, which the comparison with the written bytes needs. A
// file that cannot be opened reads as empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts the low byte first whatever the host's byte order: U+FEFF becomes FF FE and U+00E9 becomes
// E9 00.
std::string utf16le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A project of many entries, each name with an accented letter (given as
// it is to be written), to reach sizes where a converter hands whole pages
// over.
template <class Text> Text manyEntries(std::size_t count, const Text& accent) {
    Text text;
    for (const char c : std::string_view("<project><files>")) {
        // Widening one char to one code unit is right only because the fixed parts are plain
        // ASCII; the accent is passed in ready-made for that reason.
        text += static_cast<typename Text::value_type>(c);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        const std::string before = "<file><name>src/dir/caf";
        const std::string after = "-" + number + ".txt</name><source>aGVsbG8NCg==</source></file>";
        for (const char c : before) {
            text += static_cast<typename Text::value_type>(c);
        }
        text += accent;
        for (const char c : after) {
            text += static_cast<typename Text::value_type>(c);
        }
    }
    for (const char c : std::string_view("</files></project>")) {
        text += static_cast<typename Text::value_type>(c);
    }
    return text;
}

// A project of exactly size bytes, the last of them at the end of a page;
// open leaves the last element unclosed.
std::string exactSize(std::size_t size, bool open) {
    const std::string head = "<project><files><file><name>page</name></file></files>";
    const std::string tail = open ? "<name>cut" : "</project>";
    std::string text = head;
    // The padding makes up the rest: head is 54 bytes and the closing tail 10, so a size of 4096
    // gets 4032 spaces, or 4033 with the 9-byte open tail. A size below head plus tail would wrap
    // around, as the subtraction is unsigned.
    text.append(size - head.size() - tail.size(), ' ');
    return text + tail;
}

struct Case {
    const char* label;
    std::string bytes;
};

std::vector<Case> projects() {
    // Asked of the system because the page size varies. A mapped file that ends inside a page is
    // followed by zero bytes up to the page's end; one that fills its pages exactly has none, so a
    // parser that looks for a terminator there would run off the mapping.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // The entity and the line break in the name make the parsed text something other than a plain
    // slice of the file.
    const std::string small =
        "<project><globals><file><name>common.txt</name><source>aGVsbG8NCg==</source></file>"
        "</globals><files><file><name>a&amp;b\r\nc</name><source>6Q==</source></file>"
        "</files></project>";
    return {
        {"UTF-8", small},
        {"UTF-8 with a byte-order mark", std::string("\xEF\xBB\xBF").append(small)},
        {"UTF-16LE", utf16le(u"\uFEFF<project><files><file><name>caf\u00E9</name>"
                             u"<source>6Q==</source></file></files></project>")},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                         "<project><files><file><name>caf\xE9</name></file></files></project>"},
        {"UTF-16LE, 9 MB",
         utf16le(std::u16string(u"\uFEFF").append(manyEntries<std::u16string>(70'000, u"\u00E9")))},
        {"windows-1252, 5 MB", std::string("<?xml version=\"1.0\" encoding=\"windows-1252\"?>")
                                   .append(manyEntries<std::string>(70'000, "\xE9"))},
        {"exactly one page", exactSize(page, false)},
        {"exactly two pages", exactSize(2 * page, false)},
        {"a page ending in an open element", exactSize(page, true)},
        {"empty", ""},
        {"one byte", "<"},
        {"one letter", "x"},
    };
}

class MappedLoad : public testing::Test {
  protected:
    TempDir dir;
};

TEST_F(MappedLoad, GivesWhatTheCopyGives) {
    for (const Case& c : projects()) {
        const std::string path = dir.write("p.yrt", c.bytes);
        XmlDocument copied;
        XmlDocument mapped;
        const bool copiedLoads = XMLLoadFromFile(copied, path);
        // Inputs such as a lone "<" carry no expected result of their own: the copying load
        // decides, and the mapped one has to agree on success as well as on the error's kind,
        // place and name.
        EXPECT_EQ(XMLLoadMappedFile(mapped, path, "test"), copiedLoads) << c.label;
        EXPECT_EQ(describe(mapped), describe(copied)) << c.label;
        EXPECT_EQ(mapped.loadError().kind, copied.loadError().kind) << c.label;
        EXPECT_EQ(mapped.loadError().at, copied.loadError().at) << c.label;
        EXPECT_EQ(mapped.loadError().name, copied.loadError().name) << c.label;
        // Comes after the last look at the mapped tree, and lets the file go before it is read
        // back.
        mapped.clear();
        // Private pages: whatever the converter wrote never reached the file.
        EXPECT_EQ(readFile(path), c.bytes) << c.label;
    }
}

TEST_F(MappedLoad, YrtcatListsAndExtractsAsFromACopy) {
    // While one mapped file lives, a second mapped load reads the file into
    // memory: yrtcat then takes the copying path.
    const std::string other = dir.write("other.yrt", "<project/>");
    for (const Case& c : projects()) {
        const std::string path = dir.write("p.yrt", c.bytes);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {path}, {"--json", path}, {path, "0"}, {"--text", path, "0"}}) {
            // Has to run before holder loads, while no other mapping lives, or both outcomes would
            // come from the copying path.
            const test::YrtcatOutcome fromMapping = test::runYrtcat(args);
            // Scoped to the loop body, so its mapping ends with each round and the next first run
            // can map again.
            XmlDocument holder;
            ASSERT_TRUE(XMLLoadMappedFile(holder, other, "test"));
            const test::YrtcatOutcome fromCopy = test::runYrtcat(args);
            EXPECT_EQ(fromMapping, fromCopy) << c.label << ' ' << args.front();
        }
    }
}

TEST_F(MappedLoad, SecondMappingAtOnceIsACopyThatOutlivesTruncation) {
    const std::string first = dir.write("first.yrt", projects()[0].bytes);
    const std::string second = dir.write("second.yrt", projects()[0].bytes);
    XmlDocument one;
    XmlDocument two;
    // Has to stay loaded while two is loaded, because its mapping is what turns the second load
    // into a copy.
    ASSERT_TRUE(XMLLoadMappedFile(one, first, "test"));
    ASSERT_TRUE(XMLLoadMappedFile(two, second, "test"));
    // Had two been mapped, its pages would be gone now and walking the tree could raise SIGBUS.
    ASSERT_EQ(truncate(second.c_str(), 0), 0);
    EXPECT_EQ(describe(two), describe(one));
}

// True when another open file description can take a write lock on path.
bool writeLockFree(const std::string& path) {
    // A fresh open gives the probe a file description of its own, so it conflicts with a lock held
    // elsewhere in this same process. A failed open also counts as not free.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool free = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0;
    // Also drops the lock if the probe got it, so asking leaves nothing behind for the next call.
    close(fd);
    return free;
}

TEST_F(MappedLoad, HoldsTheSharedLockWhileTheDocumentLivesUnlikeTheCopy) {
    const std::string path = dir.write("p.yrt", projects()[0].bytes);
    XmlDocument document;
    ASSERT_TRUE(XMLLoadFromFile(document, path));
    // Shows that the copying load keeps no lock, and that the probe can open this file, so the
    // false below does come from the lock.
    EXPECT_TRUE(writeLockFree(path));
    ASSERT_TRUE(XMLLoadMappedFile(document, path, "test"));
    EXPECT_FALSE(writeLockFree(path));
    // Clearing is enough to release the lock; the document need not be destroyed.
    document.clear();
    EXPECT_TRUE(writeLockFree(path));
}

TEST_F(MappedLoad, RefusesAsTheCopyDoes) {
    const std::string path = dir.write("p.yrt", projects()[0].bytes);
    // No lock is taken: a descriptor open for writing is enough to have the load refused for as
    // long as it stays open.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    XmlDocument document;
    EXPECT_FALSE(XMLLoadMappedFile(document, path, "test"));
    EXPECT_EQ(document.loadError().kind, LoadErrorKind::LockedForWriting);
    close(fd);
    // A directory exists and can be opened read-only, yet it is reported with the same kind as a
    // missing path.
    EXPECT_FALSE(XMLLoadMappedFile(document, dir.path().string(), "test"));
    EXPECT_EQ(document.loadError().kind, LoadErrorKind::CannotOpen);
    EXPECT_FALSE(XMLLoadMappedFile(document, (dir.path() / "missing").string(), "test"));
    EXPECT_EQ(document.loadError().kind, LoadErrorKind::CannotOpen);
}

TEST_F(MappedLoad, TheSigbusHandlerGoesWithTheMapping) {
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
    const std::string path = dir.write("p.yrt", projects()[0].bytes);
    {
        // The inner scope ends the document, and the mapping with it, before the handler is looked
        // up again.
        XmlDocument document;
        ASSERT_TRUE(XMLLoadMappedFile(document, path, "test"));
        struct sigaction during {};
        ASSERT_EQ(sigaction(SIGBUS, nullptr, &during), 0);
        EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    // The C library adds flags of its own (SA_RESTORER) to whatever it
    // installs; the kind of handler is what must come back.
    EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
}

using MappedLoadDeathTest = MappedLoad;

// Well over a page, so that a truncation takes mapped pages away.
std::string largeProject() {
    // About 150 KB: 2,000 entries of 74 to 77 bytes each, or some 37 pages of 4 KiB.
    return manyEntries<std::string>(2'000, "\xC3\xA9");
}

TEST_F(MappedLoadDeathTest, FileCutWhileParsedEndsWithOneLineAndStatus1) {
    const std::string path = dir.write("p.yrt", largeProject());
    // Passed to the loader to be called during the load, so the cut needs no second thread racing
    // with the parser. With length 0 no page has file content behind it, and touching one raises
    // SIGBUS.
    const auto cut = [&path] { ASSERT_EQ(truncate(path.c_str(), 0), 0); };
    EXPECT_EXIT(
        {
            XmlDocument document;
            XMLLoadMappedFile(document, path, "yrtcat", cut);
        },
        testing::ExitedWithCode(1), "^yrtcat: " + path + " changed while it was read\n$");
}

TEST_F(MappedLoadDeathTest, FileCutAfterLoadingEndsWhenEntriesAreRead) {
    const std::string path = dir.write("p.yrt", largeProject());
    EXPECT_EXIT(
        {
            const auto document = std::make_shared<XmlDocument>();
            if (XMLLoadMappedFile(*document, path, "yrtcat")) {
                // Built while the file is still whole, so the bus error has to come from reading
                // the entries and not from indexing them.
                const ProjectIndex entries(document);
                (void)!truncate(path.c_str(), 0);
                // Reading every source touches pages across the cut file. If none of them faulted,
                // the exit with status 0 below would fail the test.
                std::string all;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    appendNodeText(all, entries.source(i));
                }
            }
            std::exit(0);
        },
        testing::ExitedWithCode(1), "^yrtcat: " + path + " changed while it was read\n$");
}

void previousBusHandler(int /*signal*/) {
    constexpr std::string_view kSeen = "the previous handler\n";
    (void)!write(STDERR_FILENO, kSeen.data(), kSeen.size());
    // write and _exit may both be called in a signal handler, and status 7 tells this exit from
    // the loader's status 1.
    _exit(7);
}

// The handler is installed before the load, so the loader finds it as the previous one, and the
// signal is raised while the document lives, so the loader's handler gets it first. A raised
// signal is no fault in the mapped pages and has to be passed on.
TEST_F(MappedLoadDeathTest, OtherBusErrorsGoToThePreviousHandler) {
    const std::string path = dir.write("p.yrt", largeProject());
    EXPECT_EXIT(
        {
            signal(SIGBUS, previousBusHandler);
            XmlDocument document;
            XMLLoadMappedFile(document, path, "yrtcat");
            raise(SIGBUS);
        },
        testing::ExitedWithCode(7), "^the previous handler\n$");
}

} // namespace
