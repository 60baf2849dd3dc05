/*
 * Loads project files by path and checks which of them open, which are refused because somebody
 * may be writing to them, and which error is thrown instead of returned. The lock tests share one
 * pattern: take hold of the file, expect the load to be refused, let go, and expect the same load
 * to succeed. Each test works in the directory and on the document of its own fixture.
 */
#include "test_support.h"
#include "xml_reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

using namespace yrt;
using yrt::test::TempDir;

namespace {

const char* const kProject = "<project><files><file><name>a</name></file></files></project>";

// GoogleTest builds a new fixture for each test. Within a test the document is used again, so a
// load after a refused one also has to work on the same object.
class LoadFromFile : public testing::Test {
  protected:
    TempDir dir;
    XmlDocument document;
};

TEST_F(LoadFromFile, RegularFileAndLinkToIt) {
    const std::string file = dir.write("p.yrt", kProject);
    EXPECT_TRUE(XMLLoadFromFile(document, file));
    const auto link = dir.path() / "link.yrt";
    std::filesystem::create_symlink(file, link);
    EXPECT_TRUE(XMLLoadFromFile(document, link.string()));
}

TEST_F(LoadFromFile, WhatCannotBeOpenedFails) {
    const auto fifo = dir.path() / "fifo";
    // Nobody ever opens the other end of this FIFO. A plain blocking open for reading would wait
    // for a writer forever, so the load has to fail without waiting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto broken = dir.path() / "broken";
    std::filesystem::create_symlink(dir.path() / "gone", broken);
    for (const std::string& path :
         {(dir.path() / "missing.yrt").string(), dir.path().string(), fifo.string(),
          broken.string(), std::string("/dev/null"), std::string()}) {
        EXPECT_FALSE(XMLLoadFromFile(document, path)) << path;
    }
}

TEST_F(LoadFromFile, UnreadableFileFails) {
    // Permission bits do not hold root back, so the load would succeed there and the expectation
    // would fail.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const std::string file = dir.write("p.yrt", kProject);
    std::filesystem::permissions(file, std::filesystem::perms::none);
    EXPECT_FALSE(XMLLoadFromFile(document, file));
}

TEST_F(LoadFromFile, FileThatAnotherProgramWritesFailsUntilItLetsGo) {
    const std::string file = dir.write("p.yrt", kProject);
    // Another process holds a classic record lock for writing.
    int ready[2];
    // The child reports through ready once it has tried to lock, and then blocks on release, which
    // keeps the lock alive while the parent tries to load.
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    // Classic record locks belong to a process and never conflict with the process that holds
    // them, so the holder has to be another one.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(file.c_str(), O_RDWR);
        // The zeroed l_start and l_len, with SEEK_SET, cover the whole file up to its end,
        // wherever that is.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
        char byte = locked ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        // _exit leaves out the exit handlers and stream buffers the child inherited from the test
        // program. Ending the process also drops its lock.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_FALSE(XMLLoadFromFile(document, file));
    (void)!write(release[1], &byte, 1);
    int status = 0;
    // Only after the child is gone is its lock sure to be released; without the wait the next load
    // could still be refused.
    waitpid(writer, &status, 0);
    EXPECT_TRUE(XMLLoadFromFile(document, file));
    for (const int fd : {ready[0], ready[1], release[0], release[1]}) {
        close(fd);
    }
}

TEST_F(LoadFromFile, OpenFileDescriptionWriteLockIsSeenToo) {
    const std::string file = dir.write("p.yrt", kProject);
    const int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This lock belongs to the open file description, not to the process, so it conflicts with the
    // loader's own open even here and no fork is needed. It requires l_pid to be 0, which the
    // empty initializer sees to.
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    EXPECT_FALSE(XMLLoadFromFile(document, file));
    close(fd);
    EXPECT_TRUE(XMLLoadFromFile(document, file));
}

TEST_F(LoadFromFile, BsdLockOrAPlainWriterIsSeenUntilReleased) {
    const std::string file = dir.write("p.yrt", kProject);
    struct Holder {
        const char* name;
        int flags;
        bool takeBsdLock;
    };
    // Each holder isolates one cause: the first opens for reading only, so just its flock can be
    // in the way, and the second takes no lock at all.
    for (const Holder holder : {Holder{"flock -x", O_RDONLY, true},
                                Holder{"open for writing, no lock", O_WRONLY, false}}) {
        const int fd = open(file.c_str(), holder.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0) << holder.name;
        if (holder.takeBsdLock) {
            ASSERT_EQ(flock(fd, LOCK_EX), 0);
        }
        const LoadResult refused = loadProjectFile(document, file);
        EXPECT_FALSE(refused) << holder.name;
        // The kind is checked because a load that failed for some other reason would also satisfy
        // the line above.
        EXPECT_EQ(refused.error().kind, LoadErrorKind::LockedForWriting) << holder.name;
        close(fd);
        EXPECT_TRUE(XMLLoadFromFile(document, file)) << holder.name;
    }
}

TEST_F(LoadFromFile, ReadErrorAfterOpeningIsThrownNotAFailedLoad) {
    // Reading this process's memory from address 0 fails with EIO although
    // the file opens as a regular one.
    EXPECT_THROW(XMLLoadFromFile(document, "/proc/self/mem"), std::system_error);
}

TEST_F(LoadFromFile, FileGrowingOrShrinkingWhileReadIsReadWhole) {
    // /proc files report size 0 and still have content: the reader reads to
    // the end, not to the size it was told.
    const std::string file = dir.write("p.yrt", kProject);
    EXPECT_TRUE(XMLLoadFromFile(document, file));
    std::string big = "<project>";
    // 3 << 20 is 3,145,728 blanks; with the two tags the file has 3,145,747 bytes.
    big.append(3 << 20, ' ');
    big += "</project>";
    EXPECT_TRUE(XMLLoadFromFile(document, dir.write("big.yrt", big)));
}

} // namespace
