/*
 * Loads project files through a memory mapping and holds the result against the load that reads a
 * copy: the same elements, the same errors, the same refusals. The document owns the mapping, and
 * with it a shared lock on the file and a SIGBUS handler, so clearing or destroying the document
 * is what gives these back. The death tests truncate a mapped file, or raise SIGBUS by other
 * means, in a child process and check its exit status and its error output.
 */
#include "mapped_projects.h"
#include "project_index.h"
#include "test_support.h"
#include "xml_reader.h"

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
using yrt::test::manyEntries;
using yrt::test::projects;
using yrt::test::TempDir;
using Case = yrt::test::Case;

namespace {

// What the mapped loads here say should the file be cut short meanwhile.
const std::string kChanged = "test: changed while it was read\n";

// yrtcat's line for it, which the death tests pass and look for.
std::string changedLine(const std::string& path) {
    return "yrtcat: " + path + " changed while it was read\n";
}

// Every element in document order with its element text: what a load gives.
std::string describe(const XmlDocument& document) {
    // One line per element, name=text. A document without elements gives an empty string, so two
    // loads can be compared whatever they left behind.
    std::string text;
    for (const XmlElement* node = document.root().firstChild(); node != nullptr;
         node = node->nextInDocumentOrder()) {
        text += node->name();
        text += '=';
        text += GetNodeText(node);
        text += '\n';
    }
    return text;
}

std::string readFile(const std::string& path) {
    // Binary mode keeps CR LF and all other bytes as they are on disk, which the byte-for-byte
    // comparison needs.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Documents local to a test body are destroyed before the fixture, so their mappings are gone
// before the directory object is.
class MappedLoad : public testing::Test {
  protected:
    TempDir dir;
};

TEST_F(MappedLoad, GivesWhatTheCopyGives) {
    for (const Case& c : projects()) {
        const std::string path = dir.write("p.yrt", c.bytes);
        XmlDocument copied;
        XmlDocument mapped;
        const LoadResult copiedLoads = loadProjectFile(copied, path);
        const LoadResult mappedLoads = loadMappedProjectFile(mapped, path, kChanged);
        // Projects that do not load are compared as well: both loads must fail alike, with the
        // same kind, position and name. The error is read after successful loads too, where both
        // must leave equal values.
        EXPECT_EQ(mappedLoads.succeeded(), copiedLoads.succeeded()) << c.label;
        EXPECT_EQ(describe(mapped), describe(copied)) << c.label;
        EXPECT_EQ(mappedLoads.error().kind, copiedLoads.error().kind) << c.label;
        EXPECT_EQ(mappedLoads.error().at, copiedLoads.error().at) << c.label;
        EXPECT_EQ(mappedLoads.error().name, copiedLoads.error().name) << c.label;
        // The document lets go of its mapping first, so the file is read back after the whole life
        // of the mapped load.
        mapped.clear();
        // Private pages: whatever the converter wrote never reached the file.
        EXPECT_EQ(readFile(path), c.bytes) << c.label;
    }
}

TEST_F(MappedLoad, SecondMappingAtOnceIsACopyThatOutlivesTruncation) {
    const std::string first = dir.write("first.yrt", projects()[0].bytes);
    const std::string second = dir.write("second.yrt", projects()[0].bytes);
    XmlDocument one;
    XmlDocument two;
    // The first document has to stay alive here: its mapping is what makes the second load fall
    // back to a copy. The second file can then be cut to nothing while its document stays
    // readable, and the untouched first one serves as the reference.
    ASSERT_TRUE(loadMappedProjectFile(one, first, kChanged));
    ASSERT_TRUE(loadMappedProjectFile(two, second, kChanged));
    ASSERT_EQ(truncate(second.c_str(), 0), 0);
    EXPECT_EQ(describe(two), describe(one));
}

// True when another open file description can take a write lock on path.
bool writeLockFree(const std::string& path) {
    // A write lock needs a descriptor open for writing, hence O_RDWR. A file that cannot be opened
    // counts as not free. Closing the descriptor drops the lock again, so the probe leaves nothing
    // behind.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool free = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0;
    close(fd);
    return free;
}

TEST_F(MappedLoad, HoldsTheSharedLockWhileTheDocumentLivesUnlikeTheCopy) {
    const std::string path = dir.write("p.yrt", projects()[0].bytes);
    XmlDocument document;
    ASSERT_TRUE(XMLLoadFromFile(document, path));
    // The plain load has let go of the file by the time it returns, although the document it
    // filled is still alive.
    EXPECT_TRUE(writeLockFree(path));
    ASSERT_TRUE(loadMappedProjectFile(document, path, kChanged));
    EXPECT_FALSE(writeLockFree(path));
    // Clearing is enough to release the lock; the document object itself lives on.
    document.clear();
    EXPECT_TRUE(writeLockFree(path));
}

TEST_F(MappedLoad, RefusesAsTheCopyDoes) {
    const std::string path = dir.write("p.yrt", projects()[0].bytes);
    // A descriptor open for writing is enough for the refusal, even though it takes no lock.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    XmlDocument document;
    const LoadResult locked = loadMappedProjectFile(document, path, kChanged);
    EXPECT_FALSE(locked);
    EXPECT_EQ(locked.error().kind, LoadErrorKind::LockedForWriting);
    close(fd);
    const LoadResult folder = loadMappedProjectFile(document, dir.path().string(), kChanged);
    EXPECT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, LoadErrorKind::CannotOpen);
    const LoadResult missing =
        loadMappedProjectFile(document, (dir.path() / "missing").string(), kChanged);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LoadErrorKind::CannotOpen);
}

TEST_F(MappedLoad, TheSigbusHandlerGoesWithTheMapping) {
    struct sigaction before {};
    // With a null new action, sigaction only reports the handler in place and changes nothing.
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
    const std::string path = dir.write("p.yrt", projects()[0].bytes);
    {
        // The inner scope ends the document's life, and with it the mapping, before the handler is
        // read again.
        XmlDocument document;
        ASSERT_TRUE(loadMappedProjectFile(document, path, kChanged));
        struct sigaction during {};
        ASSERT_EQ(sigaction(SIGBUS, nullptr, &during), 0);
        EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    // On Linux sa_handler and sa_sigaction share storage, so this comparison also holds when the
    // earlier action was SIG_DFL or a plain handler.
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    // The C library adds flags of its own (SA_RESTORER) to whatever it
    // installs; the kind of handler is what must come back.
    EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
}

using MappedLoadDeathTest = MappedLoad;

// Well over a page, so that a truncation takes mapped pages away.
std::string largeProject() {
    return manyEntries<std::string>(2'000, "\xC3\xA9");
}

TEST_F(MappedLoadDeathTest, FileCutWhileParsedEndsWithOneLineAndStatus1) {
    const std::string path = dir.write("p.yrt", largeProject());
    // The load runs this itself, so the file shrinks inside the call and not before or after it.
    // EXPECT_EXIT runs its statement in a child process; the anchored pattern admits nothing else
    // on standard error.
    const auto cut = [&path] { ASSERT_EQ(truncate(path.c_str(), 0), 0); };
    EXPECT_EXIT(
        {
            XmlDocument document;
            static_cast<void>(loadMappedProjectFile(document, path, changedLine(path), cut));
        },
        testing::ExitedWithCode(1), "^yrtcat: " + path + " changed while it was read\n$");
}

TEST_F(MappedLoadDeathTest, FileCutAfterLoadingEndsWhenEntriesAreRead) {
    const std::string path = dir.write("p.yrt", largeProject());
    EXPECT_EXIT(
        {
            const auto document = std::make_shared<XmlDocument>();
            if (loadMappedProjectFile(*document, path, changedLine(path))) {
                // The index is built while the file is still whole. The truncation follows, so it
                // is the reading of the sources that meets the missing pages. A child that got
                // through the loop would reach exit(0) and fail the expected status of 1.
                const ProjectIndex entries(document);
                (void)!truncate(path.c_str(), 0);
                std::string all;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    appendNodeText(all, entries.source(i));
                }
            }
            std::exit(0);
        },
        testing::ExitedWithCode(1), "^yrtcat: " + path + " changed while it was read\n$");
}

// Only write and _exit are used, since both may be called inside a signal handler. Status 7
// differs from the 1 of a changed file, so the test can tell which handler ended the process.
void previousBusHandler(int /*signal*/) {
    constexpr std::string_view kSeen = "the previous handler\n";
    (void)!write(STDERR_FILENO, kSeen.data(), kSeen.size());
    _exit(7);
}

// The earlier handler must be installed before the load, which is when the mapping puts its own in
// place. A raised SIGBUS comes from no mapped page, so it has to be passed on, and the line about
// a changed file must not appear.
TEST_F(MappedLoadDeathTest, OtherBusErrorsGoToThePreviousHandler) {
    const std::string path = dir.write("p.yrt", largeProject());
    EXPECT_EXIT(
        {
            signal(SIGBUS, previousBusHandler);
            XmlDocument document;
            static_cast<void>(loadMappedProjectFile(document, path, changedLine(path)));
            raise(SIGBUS);
        },
        testing::ExitedWithCode(7), "^the previous handler\n$");
}

} // namespace
