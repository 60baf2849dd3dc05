// yrtmount as a user runs it: a real FUSE mount, read with plain system
// calls, held against the tree `yrtcat -x` writes of the same project and
// against GNU diff over both.
#include "external_command.h"
#include "hostile_names.h"
#include "mounted.h"
#include "project_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using yrt::test::Mounted;
using yrt::test::ProjectEntry;
using yrt::test::toBase64;

// Both program paths are macros fixed at compile time, so the tests run exactly those two
// binaries.
const std::string kYrtmount = YRT_YRTMOUNT_PATH;
const std::string kYrtcat = YRT_YRTCAT_PATH;

// Returns the bytes up to end of file, or those that came before a failure. When error is given it
// ends as 0 after a full read and as errno otherwise, which is how a caller tells an empty file
// from one that failed to open or to read.
std::string readWhole(const fs::path& path, int* error = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::string bytes;
    if (fd < 0) {
        if (error != nullptr) {
            *error = errno;
        }
        return bytes;
    }
    char buffer[65536];
    while (true) {
        // One read may return less than was asked for, so only a result of 0 counts as the end of
        // the file.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (error != nullptr) {
                *error = errno;
            }
            break;
        }
        if (got == 0) {
            if (error != nullptr) {
                *error = 0;
            }
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Every file under a folder by its path relative to it, with its bytes;
// folders as "FOLDER/" with no bytes.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    // The map sorts by path, which makes two trees comparable although a directory iterator
    // promises no order.
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string path = item.path().lexically_relative(folder).string();
        if (item.is_directory()) {
            // The trailing slash keeps a folder "a" distinct from an empty file "a", which would
            // otherwise give the same key and value.
            tree[path + "/"] = "";
        } else {
            // A file that fails to open gives empty bytes here without any error;
            // expectSameAsExtraction relies on this for its undecodable paths.
            tree[path] = readWhole(item.path());
        }
    }
    return tree;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty string is found at every
// position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Drops the lines that end in the given text, which has to include the newline. It serves to leave
// out messages that two programs word differently.
std::string withoutLinesEnding(const std::string& text, const std::string& end) {
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // getline takes the newline away, so it is put back before the comparison; a last line
        // without one gains it.
        line += '\n';
        // The length is checked first because compare throws when its start lies beyond the
        // string, and for a shorter line the subtraction would wrap around.
        if (line.size() < end.size() ||
            line.compare(line.size() - end.size(), end.size(), end) != 0) {
            kept += line;
        }
    }
    return kept;
}

// Fixture that gives each test its own temporary folder, with an empty mount folder and a place
// for the extraction side by side in it.
class Mount : public testing::Test {
  protected:
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    yrt::test::TempDir temp;
    fs::path extracted = temp.path() / "extracted";
    fs::path folder = temp.path() / "mnt";
    std::string errFile = (temp.path() / "err").string();

    void SetUp() override { fs::create_directories(folder); }

    // yrtcat -x of the file into a fresh folder; its standard error.
    std::string extract(const std::string& file) {
        // Several tests extract many projects within one fixture, and files left from an earlier
        // round would show up as differences.
        fs::remove_all(extracted);
        const auto run = yrt::test::runCommand({kYrtcat, "-x", file, "-d", extracted.string()},
                                               temp.path().string());
        fs::create_directories(extracted); // an empty project writes nothing
        return run.err;
    }

    // The mount and the extraction agree on every file and folder, by our
    // reading and by GNU diff's; what each tells about names, the same but
    // for the program's name. The one difference: an entry whose content
    // does not decode is skipped by the extraction, and is a file in the
    // mount that cannot be read; undecodable names those paths.
    void expectSameAsExtraction(const std::string& xml, const std::string& label,
                                const std::vector<std::string>& undecodable = {}) {
        // Each call overwrites the same p.yrt, which works because the mount of the previous call
        // was unmounted before that call returned.
        const std::string file = temp.write("p.yrt", xml);
        const std::string extractErr = extract(file);
        Mounted mount(kYrtmount, file, folder.string(), errFile);
        ASSERT_TRUE(mount.mounted()) << label << ": " << mount.err();
        std::map<std::string, std::string> expected = treeOf(extracted);
        std::string diffOut;
        // The mount has these files and the extraction has not, so they are added to the expected
        // tree with empty bytes, and diff is expected to name them. For "Files/broken.txt" that
        // line is "Only in MNT/Files: broken.txt", MNT being the mount folder. With several paths,
        // they must be given in the order in which diff reports them.
        for (const std::string& path : undecodable) {
            expected[path] = "";
            const fs::path at = folder / path;
            diffOut +=
                "Only in " + at.parent_path().string() + ": " + at.filename().string() + "\n";
        }
        EXPECT_EQ(treeOf(folder), expected) << label;
        // A second reading by an independent program, so that an error in readWhole or treeOf
        // cannot hide a difference.
        const auto diff = yrt::test::runCommand({"diff", "-r", extracted.string(), folder.string()},
                                                temp.path().string());
        // diff exits with 0 for equal trees and 1 for differing ones; a higher status means that
        // it failed itself, which neither expectation accepts.
        EXPECT_EQ(diff.status, undecodable.empty() ? 0 : 1) << label << "\n"
                                                            << diff.out << diff.err;
        EXPECT_EQ(diff.out, diffOut) << label;
        // Unmounting comes before the look at the error text, so that lines told while the files
        // were being read are part of the comparison.
        EXPECT_EQ(mount.unmount(), 0) << label;
        // Two differences are evened out first: lines about invalid Base64 are dropped on both
        // sides, as each program has its own wording, and the program name in the "skipped" lines
        // is made the same. All other lines must match exactly and in order.
        EXPECT_EQ(withoutLinesEnding(mount.err(), "\": the content is no valid Base64\n"),
                  withoutLinesEnding(replaceAll(extractErr, "yrtcat: skipped", "yrtmount: skipped"),
                                     "\": no valid Base64\n"))
            << label;
    }
};

TEST_F(Mount, ExampleProjectIsTheExtractedTree) {
    std::ifstream in(YRT_EXAMPLE_PROJECT, std::ios::binary);
    std::ostringstream xml;
    xml << in.rdbuf();
    // A stream that failed to open yields an empty string, so this stops the test at the cause and
    // not at a later comparison.
    ASSERT_FALSE(xml.str().empty());
    expectSameAsExtraction(xml.str(), "example", {"Files/broken.txt"});
}

// Names from a small alphabet, so that folders are shared, names repeat and
// files meet folders of the same path; contents of any bytes, the Base64
// broken at any width, with CR LF, LF or a reference for CR.
std::string randomProject(std::mt19937& random) {
    // The names go into the XML as they stand, so "&" is already escaped and one part is a
    // character reference; two accented letters are given as UTF-8 bytes.
    static const std::vector<std::string> parts = {
        "a", "b", "src", "x.txt", "\xC3\xA9t\xC3\xA9", "sp ace", "Q&amp;A", "&#x4E2D;"};
    std::uniform_int_distribution<int> count(0, 40);
    // The distribution includes both of its ends, hence the size less one to stay within the list.
    std::uniform_int_distribution<std::size_t> part(0, parts.size() - 1);
    std::uniform_int_distribution<int> depth(1, 4);
    std::uniform_int_distribution<int> size(0, 300);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> choice(0, 9);
    std::string globals;
    std::string files;
    const int entries = count(random);
    for (int i = 0; i < entries; ++i) {
        std::string name;
        // Counts down so that a separator follows each part but the last: a depth of 3 may give
        // "a\b/src", with the kind of separator drawn anew each time.
        for (int d = depth(random); d > 0; --d) {
            name += parts[part(random)];
            if (d > 1) {
                name += choice(random) < 5 ? "\\" : "/";
            }
        }
        std::string content;
        for (int n = size(random); n > 0; --n) {
            content += static_cast<char>(byte(random));
        }
        std::string payload = toBase64(content);
        const int style = choice(random);
        // Of ten equally likely styles, 0 to 2 turn the CR LF line ends into LF, 3 and 4 write
        // them as character references, and 5 to 9 leave the payload as it was encoded. Content
        // too short to be broken into lines looks the same in all of them.
        if (style < 3) {
            payload = replaceAll(payload, "\r\n", "\n");
        } else if (style < 5) {
            payload = replaceAll(payload, "\r\n", "&#13;&#10;");
        }
        (choice(random) < 3 ? globals : files) +=
            "<file><name>" + name + "</name><source>" + payload + "</source></file>";
    }
    return "<project><globals>" + globals + "</globals><files>" + files + "</files></project>";
}

TEST_F(Mount, RandomProjectsAreTheExtractedTree) {
    // The fixed seed makes a failing round repeatable, while one generator carried through the
    // loop gives each round a different project.
    std::mt19937 random(29);
    for (int round = 0; round < 12; ++round) {
        expectSameAsExtraction(randomProject(random), "round " + std::to_string(round));
    }
}

TEST_F(Mount, HostileNamesAreLeftOutAsExtractionLeavesThem) {
    for (const yrt::test::HostileNameCase& c : yrt::test::hostileNameCases()) {
        // extract() always runs yrtcat with the same arguments, so a case that brings its own
        // options could not be compared either.
        if (c.plant || !c.options.empty()) {
            continue; // a mount's folder is empty: nothing can be planted there
        }
        std::vector<ProjectEntry> entries;
        for (const std::string& name : c.names) {
            entries.push_back({false, name, "evil", false});
        }
        // An entry with a plain name comes last, so that the test also sees that a refused name
        // does not cost the entries after it.
        entries.push_back({false, "ok.txt", "ok", false});
        expectSameAsExtraction(yrt::test::projectXml(entries), testing::PrintToString(c.names));
    }
}

// A folder of many entries lists in many calls, each taking up where the
// last stopped: every name once, in the entries' order.
TEST_F(Mount, AFolderOfManyEntriesListsEveryNameOnce) {
    constexpr int kEntries = 40'000; // enough that the layout is prepared on several threads
    std::vector<ProjectEntry> entries;
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i) {
        std::string name = "entry-with-a-longer-name-";
        // The numbers run down from 40000 to 1, so the order of the entries is not the sorted one,
        // and a listing sorted by name would fail the comparison at the end.
        name += std::to_string(kEntries - i);
        names.push_back(name);
        entries.push_back({false, name, "", false});
    }
    const std::string file = temp.write("p.yrt", yrt::test::projectXml(entries));
    Mounted mount(kYrtmount, file, folder.string(), errFile);
    ASSERT_TRUE(mount.mounted()) << mount.err();
    DIR* dir = ::opendir((folder / "Files").c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> listed;
    while (const dirent* item = ::readdir(dir)) {
        listed.emplace_back(item->d_name);
        if (listed.back() != "." && listed.back() != "..") {
            // The type is checked in the listing itself, without a stat of the entry.
            EXPECT_EQ(item->d_type, DT_REG) << listed.back();
        }
    }
    ::closedir(dir);
    // An assertion and not an expectation, because the next lines index the first two elements and
    // erase them.
    ASSERT_GE(listed.size(), 2U);
    EXPECT_EQ(listed[0], ".");
    EXPECT_EQ(listed[1], "..");
    listed.erase(listed.begin(), listed.begin() + 2);
    // Comparing whole vectors finds a name that is lost, repeated or out of place where one
    // readdir batch ends and the next begins.
    EXPECT_EQ(listed, names);
}

// A payload of several pieces, with padded groups inside it so that the
// pieces do not decode to equal lengths.
std::string largeContent(std::size_t bytes, unsigned seed) {
    // The same seed gives the same bytes, and different seeds keep the contents apart, so that
    // bytes from the wrong place are noticed.
    std::mt19937 random(seed);
    std::string content(bytes, '\0');
    for (char& c : content) {
        c = static_cast<char>(random());
    }
    return content;
}

// Encodes each part on its own and joins the results, so a part whose length is no multiple of
// three leaves its padding in the middle. "x" becomes "eA==" and "yz" becomes "eXo=", with further
// groups after them.
std::string paddedInside(const std::vector<std::string>& parts) {
    std::string payload;
    for (const std::string& part : parts) {
        payload += toBase64(part);
    }
    return payload;
}

TEST_F(Mount, StatTellsTheBytesReadAndTheFileItCameFrom) {
    // The lengths leave remainders of 2, 1, 1, 2 and 1 when divided by three, so each of the five
    // parts ends in a padded group. Joined they are 393460 bytes.
    const std::vector<std::string> parts = {largeContent(200'000, 1), "x", largeContent(70'000, 2),
                                            "yz", largeContent(123'457, 3)};
    std::string joined;
    for (const std::string& part : parts) {
        joined += part;
    }
    // Besides the large entry there are three edge cases: an empty source, no source at all, and a
    // payload whose line break is written as references. The last decodes to "ABC" and "D" across
    // that break.
    const std::string xml =
        "<project><files><file><name>big\\joined.bin</name><source>" + paddedInside(parts) +
        "</source></file><file><name>empty</name><source></source></file>"
        "<file><name>none</name></file>"
        "<file><name>refs</name><source>QUJD&#13;&#10;RA==</source></file></files></project>";
    const std::string file = temp.write("p.yrt", xml);
    // Holds the project file's own times, which the mounted files are expected to carry down to
    // the nanosecond.
    struct stat project {};
    ASSERT_EQ(::stat(file.c_str(), &project), 0);
    Mounted mount(kYrtmount, file, folder.string(), errFile);
    ASSERT_TRUE(mount.mounted()) << mount.err();
    const std::map<std::string, std::string> expected = {{"Files/big/joined.bin", joined},
                                                         {"Files/empty", ""},
                                                         {"Files/none", ""},
                                                         {"Files/refs", "ABCD"}};
    for (const auto& [path, bytes] : expected) {
        struct stat status {};
        ASSERT_EQ(::stat((folder / path).c_str(), &status), 0) << path;
        // The size has to be that of the decoded bytes, which the length of the payload alone does
        // not give once there are line breaks and padding inside it.
        EXPECT_EQ(static_cast<std::size_t>(status.st_size), bytes.size()) << path;
        EXPECT_EQ(readWhole(folder / path), bytes) << path;
        EXPECT_EQ(status.st_mode, S_IFREG | 0444) << path;
        EXPECT_EQ(status.st_uid, ::getuid()) << path;
        EXPECT_EQ(status.st_gid, ::getgid()) << path;
        EXPECT_EQ(status.st_mtim.tv_sec, project.st_mtim.tv_sec) << path;
        EXPECT_EQ(status.st_mtim.tv_nsec, project.st_mtim.tv_nsec) << path;
    }
    // The empty path stands for the root of the mount, so the root, a list's folder and a folder
    // made from a name are all checked.
    for (const char* path : {"", "Files", "Files/big"}) {
        struct stat status {};
        ASSERT_EQ(::stat((folder / path).c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mode, S_IFDIR | 0555) << path;
    }
    // Reads anywhere, of any length, against the bytes themselves.
    const int fd = ::open((folder / "Files/big/joined.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::mt19937 random(7);
    // Offsets go up to ten past the end, so that reads at and behind the end of the file occur
    // too.
    std::uniform_int_distribution<std::size_t> at(0, joined.size() + 10);
    std::uniform_int_distribution<std::size_t> length(1, 150'000);
    for (int i = 0; i < 200; ++i) {
        const std::size_t offset = at(random);
        std::string buffer(length(random), '\0');
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        ASSERT_GE(got, 0);
        buffer.resize(static_cast<std::size_t>(got));
        // At or behind the end a read must give nothing. The case is handled apart because substr
        // throws for an offset greater than the size.
        EXPECT_EQ(buffer, offset >= joined.size() ? std::string() : joined.substr(offset, got))
            << offset;
    }
    ::close(fd);
}

TEST_F(Mount, UndecodableContentIsListedAndFailsWithEio) {
    // Four ways to spoil "QUJD", which is "ABC": a group cut short, a character outside the
    // standard alphabet, a trailing space, and padding at the front.
    for (const char* payload : {"QUJ", "QU-D", "QUJD ", "=QUJ"}) {
        const std::string file = temp.write(
            "p.yrt", "<project><files><file><name>d\\bad</name><source>" + std::string(payload) +
                         "</source></file><file><name>good</name><source>QUJD</source></file>"
                         "</files></project>");
        Mounted mount(kYrtmount, file, folder.string(), errFile, {"-o", "cache=0"});
        ASSERT_TRUE(mount.mounted()) << mount.err();
        struct stat status {};
        ASSERT_EQ(::stat((folder / "Files/d/bad").c_str(), &status), 0);
        // The entry can still be looked up and has a size of 0; the failure shows only when its
        // content is asked for.
        EXPECT_EQ(status.st_size, 0) << payload;
        int error = 0;
        // The bytes are ignored. readWhole reports errno from the open or from the read, so the
        // test does not depend on which of the two fails.
        readWhole(folder / "Files/d/bad", &error);
        EXPECT_EQ(error, EIO) << payload;
        // One bad entry must not affect its neighbour, and reading the good one must add no line
        // to the error text checked below.
        EXPECT_EQ(readWhole(folder / "Files/good"), "ABC");
        EXPECT_EQ(mount.unmount(), 0);
        EXPECT_EQ(mount.err(), "yrtmount: \"Files/d/bad\": the content is no valid Base64\n")
            << payload;
    }
}

TEST_F(Mount, EveryWriteFailsWithErofs) {
    const std::string file =
        temp.write("p.yrt", "<project><files><file><name>d\\f</name><source>QUJD</source></file>"
                            "</files></project>");
    Mounted mount(kYrtmount, file, folder.string(), errFile);
    ASSERT_TRUE(mount.mounted()) << mount.err();
    const std::string f = (folder / "Files/d/f").string();
    const std::string d = (folder / "Files/d").string();
    const std::string fresh = (folder / "Files/new").string();
    // Returns 0 if the open succeeds, which then fails the comparison with EROFS. The mode counts
    // only for the call that creates a file.
    const auto openErrno = [](const std::string& path, int flags) {
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        return errno;
    };
    // The system call is the argument and has therefore run before the body reads errno.
    const auto result = [](int status) { return status == 0 ? 0 : errno; };
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    // The lambdas refer to the paths above by reference and make their calls only when the loop
    // runs them, so the order of this list is the order of the attempts.
    const std::vector<Case> cases = {
        {"open for writing", [&] { return openErrno(f, O_WRONLY); }},
        {"open for reading and writing", [&] { return openErrno(f, O_RDWR); }},
        {"open to append", [&] { return openErrno(f, O_WRONLY | O_APPEND); }},
        {"open to truncate", [&] { return openErrno(f, O_RDONLY | O_TRUNC); }},
        {"create", [&] { return openErrno(fresh, O_WRONLY | O_CREAT); }},
        {"mkdir", [&] { return result(::mkdir((folder / "Files/new").c_str(), 0755)); }},
        {"rmdir", [&] { return result(::rmdir(d.c_str())); }},
        {"unlink", [&] { return result(::unlink(f.c_str())); }},
        {"rename", [&] { return result(::rename(f.c_str(), fresh.c_str())); }},
        {"link", [&] { return result(::link(f.c_str(), fresh.c_str())); }},
        {"symlink", [&] { return result(::symlink("f", fresh.c_str())); }},
        {"truncate", [&] { return result(::truncate(f.c_str(), 0)); }},
        {"chmod", [&] { return result(::chmod(f.c_str(), 0644)); }},
        {"chown", [&] { return result(::chown(f.c_str(), 1, 1)); }},
        {"utimes", [&] { return result(::utimensat(AT_FDCWD, f.c_str(), nullptr, 0)); }},
        {"mknod", [&] { return result(::mknod(fresh.c_str(), S_IFIFO | 0644, 0)); }},
        {"setxattr", [&] { return result(::setxattr(f.c_str(), "user.a", "b", 1, 0)); }},
        {"removexattr", [&] { return result(::removexattr(f.c_str(), "user.a")); }},
    };
    for (const Case& c : cases) {
        // The exact errno matters: the files are mode 0444, so a refusal with EACCES would come
        // from permissions and not from a read-only file system.
        EXPECT_EQ(c.run(), EROFS) << c.what;
    }
    // After all attempts the content is unchanged and the name used for creating, renaming and
    // linking does not exist.
    EXPECT_EQ(readWhole(f), "ABC");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(Mount, AChangedFileLeavesTheMountAsItWas) {
    const std::string big = largeContent(600'000, 5);
    const std::string xml =
        yrt::test::projectXml({{false, "big", big, false}, {false, "small", "small", false}});
    const std::string file = temp.write("p.yrt", xml);
    Mounted mount(kYrtmount, file, folder.string(), errFile);
    ASSERT_TRUE(mount.mounted()) << mount.err();
    // Half of it read before the change, the rest after.
    const int fd = ::open((folder / "Files/big").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Exactly half of the 600000 bytes; the file stays open across the change so that the second
    // read goes through the same descriptor.
    std::string first(300'000, '\0');
    ASSERT_EQ(::pread(fd, first.data(), first.size(), 0), 300'000);
    ::truncate(file.c_str(), 10);
    // Asks for 400000 bytes where 300000 are left, so the read is bounded by the end of the file
    // and not by the buffer.
    std::string rest(400'000, '\0');
    const ssize_t got = ::pread(fd, rest.data(), rest.size(), 300'000);
    ::close(fd);
    // Two outcomes are accepted once the project file is cut to 10 bytes: the original bytes in
    // full, or EIO. Other bytes or a short result fail the test.
    if (got >= 0) {
        rest.resize(static_cast<std::size_t>(got));
        EXPECT_EQ(first + rest, big);
    } else {
        EXPECT_EQ(errno, EIO);
    }
    // Rewritten with other content: the mount still shows the file as it was.
    temp.write("p.yrt", yrt::test::projectXml({{false, "small", "other", false}}));
    int error = 0;
    const std::string small = readWhole(folder / "Files/small", &error);
    // As above, either the old content or EIO will do, but "other" from the rewritten project must
    // not appear.
    EXPECT_TRUE((error == 0 && small == "small") || error == EIO) << error;
    // The big entry, half of which was read before the change, must now be readable from its start
    // with its old content.
    EXPECT_EQ(readWhole(folder / "Files/big"), big);
    // Reading from a file that has shrunk underneath must not end the program.
    EXPECT_TRUE(mount.running());
    EXPECT_EQ(mount.unmount(), 0);
    // Only the end of the message is searched for, so the text before it and any further lines do
    // not matter.
    EXPECT_NE(mount.err().find(" changed since it was mounted; the mount shows it as it was\n"),
              std::string::npos)
        << mount.err();
}

// Many readers at once, each of its own entry and at random places in it:
// every read gives the entry's bytes at that place.
TEST_F(Mount, SixteenReadersAtOnce) {
    constexpr int kReaders = 16;
    std::vector<ProjectEntry> entries;
    std::vector<std::string> contents;
    for (int i = 0; i < kReaders; ++i) {
        // Each reader's entry has its own length, from 150000 up to 268785 bytes, and its own
        // seed, so bytes from another entry would not match. Together they come to about 3.35
        // million bytes, far beyond the cache asked for below.
        contents.push_back(largeContent(150'000 + 7'919 * static_cast<std::size_t>(i),
                                        static_cast<unsigned>(100 + i)));
        std::string name = "r";
        name += std::to_string(i);
        // Every third entry goes to the globals; the readers repeat the same condition to build
        // their paths, so the two must be changed together.
        entries.push_back({i % 3 == 0, name, contents.back(), false});
    }
    const std::string file = temp.write("p.yrt", yrt::test::projectXml(entries));
    // A small cache, so that pieces are dropped while others read them.
    Mounted mount(kYrtmount, file, folder.string(), errFile, {"-o", "cache=256K"});
    ASSERT_TRUE(mount.mounted()) << mount.err();
    // Shared by all threads, hence atomic; it counts mismatches, and the test checks it once after
    // the join.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The rest is captured by reference and outlives them, as they are joined before the
        // test ends.
        readers.emplace_back([&, i] {
            const fs::path path =
                folder / (i % 3 == 0 ? "Globals" : "Files") / ("r" + std::to_string(i));
            const std::string& bytes = contents[static_cast<std::size_t>(i)];
            if (readWhole(path) != bytes) {
                ++wrong;
            }
            // O_DIRECT bypasses the kernel's page cache, which the full read just filled, so the
            // random reads reach the program again. Where such an open is refused, an ordinary one
            // takes its place.
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECT);
            const int buffered = fd >= 0 ? fd : ::open(path.c_str(), O_RDONLY);
            std::mt19937 random(static_cast<unsigned>(i));
            // The last offset is the last byte, so each of these reads has at least one byte to
            // return.
            std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
            for (int n = 0; n < 50; ++n) {
                const std::size_t offset = at(random);
                std::string buffer(4096, '\0');
                const ssize_t got =
                    ::pread(buffered, buffer.data(), buffer.size(), static_cast<off_t>(offset));
                // Near the end fewer than 4096 bytes come back: at offset 149000 of the first
                // entry, 1000. Both sides are therefore cut to the length that was read, after a
                // negative result has been ruled out.
                if (got < 0 || buffer.substr(0, static_cast<std::size_t>(got)) !=
                                   bytes.substr(offset, static_cast<std::size_t>(got))) {
                    ++wrong;
                }
            }
            ::close(buffered);
        });
    }
    // The threads use the mount, the contents and the counter, so they must all be finished before
    // any of these is checked or taken down.
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(mount.unmount(), 0);
    EXPECT_EQ(mount.err(), "");
}

TEST_F(Mount, SignalsUnmountCleanly) {
    const std::string file = temp.write("p.yrt", yrt::test::projectXml({{false, "a", "b", false}}));
    // Both rounds use the same folder, so the second mount also shows that the first signal left
    // the folder free to mount on again.
    for (const int signal : {SIGINT, SIGTERM}) {
        Mounted mount(kYrtmount, file, folder.string(), errFile);
        ASSERT_TRUE(mount.mounted()) << mount.err();
        EXPECT_EQ(mount.signalAndWait(signal), 0) << signal;
        EXPECT_FALSE(yrt::test::isMountRoot(folder.string())) << signal;
    }
}

TEST_F(Mount, AFolderThatCannotTakeTheMountIsRefused) {
    const std::string file = temp.write("p.yrt", yrt::test::projectXml({{false, "a", "b", false}}));
    const fs::path full = temp.path() / "full";
    fs::create_directories(full);
    // The unnamed stream is destroyed at the end of the statement, which writes and closes the
    // file before yrtmount looks at the folder.
    std::ofstream(full / "x") << "x";
    const fs::path plain = temp.path() / "plain";
    std::ofstream(plain) << "x";
    // Stays mounted through all the cases, as the last one needs a folder that is already a mount
    // point.
    Mounted holder(kYrtmount, file, folder.string(), errFile);
    ASSERT_TRUE(holder.mounted()) << holder.err();
    struct Case {
        fs::path dir;
        std::string why;
    };
    const std::vector<Case> cases = {
        {full, "not an empty folder"},
        {plain, "not a folder"},
        {temp.path() / "missing", "No such file or directory"},
        {folder, "already a mount point"},
    };
    for (const Case& c : cases) {
        const auto run =
            yrt::test::runCommand({kYrtmount, file, c.dir.string()}, temp.path().string());
        // Status 2 and the exact line are checked for each, so every refusal must name the folder
        // as it was given and the reason.
        EXPECT_EQ(run.status, 2) << c.dir;
        EXPECT_EQ(run.err, "yrtmount: " + c.dir.string() + ": " + c.why + "\n") << c.dir;
    }
    // The refused attempt on the mounted folder must leave the existing mount working.
    EXPECT_EQ(readWhole(folder / "Files/a"), "b");
}

TEST_F(Mount, CommandLineErrors) {
    const std::string file = temp.write("p.yrt", yrt::test::projectXml({{false, "a", "b", false}}));
    // The root element is never closed, so the file exists but fails to load.
    const std::string bad = temp.write("bad.yrt", "<project>");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Wrong usage ends with status 2, a file that does not load with 1. An empty text in the last
    // case means that only the start of the message is compared.
    const std::vector<Case> cases = {
        {{file}, 2, "yrtmount: FILE and DIR are needed\nusage: yrtmount [OPTIONS] FILE DIR\n"},
        {{file, folder.string(), "more"},
         2,
         "yrtmount: more than FILE and DIR given\nusage: yrtmount [OPTIONS] FILE DIR\n"},
        {{"-o", "cache=12X", file, folder.string()}, 2, "yrtmount: bad cache size \"12X\"\n"},
        {{bad, folder.string()}, 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kYrtmount};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = yrt::test::runCommand(argv, temp.path().string());
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args);
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.args);
        } else {
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix and leaves the parser's own wording open.
            EXPECT_EQ(run.err.rfind("yrtmount: Failed to load YRT file\nyrtmount: ", 0), 0)
                << run.err;
        }
    }
    // None of the failed runs may leave the folder mounted.
    EXPECT_FALSE(yrt::test::isMountRoot(folder.string()));
}

// Whether this machine mounts with FUSE at all: an empty project, mounted
// and unmounted.
std::string whyNoFuse() {
    // The result is the reason, or an empty string if mounting works. The two cheap checks come
    // first so that a common cause is told plainly before a real mount is tried.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        return "/dev/fuse cannot be opened";
    }
    if (yrt::test::runToEnd({"fusermount3", "-V"}) != 0) {
        return "fusermount3 is missing";
    }
    const yrt::test::TempDir temp;
    const std::string file = temp.write("p.yrt", "<project/>");
    fs::create_directories(temp.path() / "mnt");
    // Declared after the temporary folder and so destroyed before it, which ends the use of the
    // mount folder before the folder that holds it goes.
    Mounted mount(kYrtmount, file, (temp.path() / "mnt").string(), (temp.path() / "err").string());
    if (!mount.mounted()) {
        return "yrtmount could not mount: " + mount.err();
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Runs before any test, so a machine without FUSE gives one message and not a failure in each
    // test.
    if (const std::string why = whyNoFuse(); !why.empty()) {
        std::cout << "SKIPPED: FUSE cannot mount on this machine (" << why
                  << "); the mount tests are skipped\n";
        // A status other than 0 and 1 lets the test driver tell a skipped run from one that passed
        // or failed; 77 is the customary value for it.
        return 77;
    }
    return RUN_ALL_TESTS();
}
