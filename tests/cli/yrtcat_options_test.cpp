// yrtcat's command line as GNU tools read theirs, standard input against the
// same file named, entries by path, and sizes against the bytes written.
#include "project_text.h"
#include "test_support.h"
#include "yrtcat_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using yrt::test::ProjectEntry;
using yrt::test::runYrtcat;
using yrt::test::YrtcatOutcome;

// The tests refer to entries by their place in this list: 0 is Globals/common.txt, 1 is
// Files/src/main.c, 2 the café notes, 3 the one that does not decode, 4 the empty one, 5 a repeat
// of entry 1's path. Inserting or reordering entries therefore changes what the indexes in the
// tests below mean. The café strings are split before an "e" because a hex escape would otherwise
// take that letter in as another digit.
const std::vector<ProjectEntry> kEntries = {
    {true, "common.txt", "hello\r\n"},
    {false, "src\\main.c", "int main(void) {\n    return 0; // Caf\xC3\xA9\n}\n"},
    {false, "notes/caf\xC3\xA9.txt",
     "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
     "e\nCAF\xC3\x89\n"},
    {false, "bad", "QUJ", true},
    {false, "empty", ""},
    {false, "src\\main.c", "a second entry of the same path\n"},
};

// Gives the whole file byte for byte. A file that cannot be opened gives an empty string, so a
// comparison with non-empty text fails and no separate check for existence is needed.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard input for one scope, from a descriptor.
class ScopedStdin {
  public:
    // Takes over fd: it is closed once descriptor 0 refers to the same stream, so the caller must
    // not close it again. For a pipe this leaves descriptor 0 as this process's read end. fd must
    // not itself be descriptor 0, or the close would undo the dup2.
    explicit ScopedStdin(int fd) : saved_(::dup(STDIN_FILENO)) {
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    // Putting the saved descriptor back also closes what descriptor 0 referred to. With a pipe
    // that drops the read end, so a thread still blocked in a write to it is released.
    ~ScopedStdin() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    ScopedStdin(const ScopedStdin&) = delete;
    ScopedStdin& operator=(const ScopedStdin&) = delete;

  private:
    // A duplicate of the descriptor 0 found at construction, owned by this object until the
    // destructor closes it.
    int saved_;
};

class YrtcatOptions : public testing::Test {
  protected:
    // Must stay the first member: the initializers of file and patterns write into this folder,
    // and members are initialized in the order they are declared.
    yrt::test::TempDir dir;
    std::string file = dir.write("p.yrt", yrt::test::projectXml(kEntries));
    std::string patterns = dir.write("patterns", "CAF\n");
};

// Every spelling of an option gives what its canonical form gives: same
// output, same messages, same status.
TEST_F(YrtcatOptions, SpellingsAsTheirCanonicalForm) {
    const std::string out = (dir.path() / "out").string();
    // Two complete command lines. Both are run, and neither is compared with a fixed text.
    struct Case {
        std::vector<std::string> spelling;
        std::vector<std::string> canonical;
    };
    // Since a row compares one run with another, a pair that fails alike is a valid row, which the
    // last two rely on. The shortened names hold as long as no other option begins the same way: a
    // second one starting with "gr" would make --gr ambiguous. In "-xd" followed by a path, x
    // takes no argument, so d follows in the same word and takes the rest of it as its folder.
    // After "--grep --", the word -i is the pattern, hence the canonical "-e -i".
    const std::vector<Case> cases = {
        {{"--grep=Caf", file}, {"--grep", "Caf", file}},
        {{"--grep=cr\xC3\xA8me", file}, {"--grep", "cr\xC3\xA8me", file}},
        {{"--gr=Caf", file}, {"--grep", "Caf", file}},                         // a prefix
        {{"--grep", "-i", "CAF", file}, {"-i", "--grep", "CAF", file}},        // after --grep
        {{"-il", "--grep", "CAF", file}, {"-i", "-l", "--grep", "CAF", file}}, // bundled
        {{"--grep", "CAF", file, "-i", "-l"},
         {"-i", "-l", "--grep", "CAF", file}}, // after operands
        {{"--grep", "-eCAF", "-i", file}, {"--grep", "-e", "CAF", "-i", file}},
        {{"--grep", "--regexp=CAF", "-i", file}, {"--grep", "-e", "CAF", "-i", file}},
        {{"--grep", "--file=" + patterns, file}, {"--grep", "-f", patterns, file}},
        {{"--grep", "-f" + patterns, file}, {"--grep", "-f", patterns, file}},
        {{"--grep", "-C1", "CAF", file}, {"--grep", "--context", "1", "CAF", file}},
        {{"--grep", "--context=1", "CAF", file}, {"--grep", "-C", "1", "CAF", file}},
        {{"--grep", "-m1", "a", file}, {"--grep", "--max-count=1", "a", file}},
        {{"--grep", "-vc", "a", file}, {"--grep", "--invert-match", "--count", "a", file}},
        {{"--grep", "-n", "a", file}, {"--grep", "a", file}}, // numbers are always there
        {{"--grep", "--colour=always", "a", file}, {"--grep", "--color=always", "a", file}},
        {{"--grep", "--silent", "a", file}, {"--grep", "-q", "a", file}},
        {{"--grep", "--", "-i", file}, {"--grep", "-e", "-i", file}},
        {{"--code-page=1252", "--text", file, "2"}, {"--code-page", "1252", "--text", file, "2"}},
        {{"--code=1252", "--text", file, "2"}, {"--code-page", "1252", "--text", file, "2"}},
        {{"-x", file, "--directory=" + out, "--list-only"}, {"-x", file, "-d", out, "--list-only"}},
        {{"-x", file, "-d" + out, "--list-only"}, {"-x", file, "-d", out, "--list-only"}},
        {{"-xd" + out, file, "--list-only"}, {"-x", file, "-d", out, "--list-only"}},
        {{"--ext", file, "--list"}, {"--extract", file, "--list-only"}},
        {{"--js", file}, {"--json", file}},
        {{"--long", file}, {"-l", file}},
        {{"-H", "-h", file}, {"-h", file}}, // the last one counts
        {{"--with-filename", file}, {"-H", file}},
        {{file, "--", "1"}, {file, "1"}},
        {{"--diff", file, file, "--brief"}, {"--brief", "--diff", file, file}},
        {{"--diff", "-U1", file, file}, {"--diff", "--unified=1", file, file}},
        // mistakes: the same one line and status for every spelling
        {{"--bogus", file}, {file, "--bogus"}},
        {{"-d"}, {"-x", file, "-d"}},
    };
    for (const Case& c : cases) {
        // The two runs follow each other on the same files, so a difference can come from the
        // spelling alone.
        const YrtcatOutcome spelled = runYrtcat(c.spelling);
        const YrtcatOutcome canonical = runYrtcat(c.canonical);
        EXPECT_EQ(spelled, canonical) << testing::PrintToString(c.spelling) << " against "
                                      << testing::PrintToString(c.canonical);
    }
}

// A usage mistake is one line that names it and the pointer to --help, on
// standard error, status 2, nothing on standard output.
TEST_F(YrtcatOptions, MistakesAreOneLineAndThePointerToHelp) {
    // Ends each expected message, so the rows below hold the first line alone.
    const std::string help = "Try 'yrtcat --help' for more information.\n";
    // The option is named as it was typed, so -i and --ignore-case have a row each. When two modes
    // clash, the order in the message is not that of the command line: --json --textconv is told
    // as "--textconv and --json". The --li row lists each long option with that prefix, so a new
    // one beginning with "li" changes its text.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus", file}, "yrtcat: unrecognized option '--bogus'\n"},
        {{"-Z", file}, "yrtcat: invalid option -- 'Z'\n"},
        {{"--json=yes", file}, "yrtcat: option '--json' doesn't allow an argument\n"},
        {{file, "--directory"}, "yrtcat: option '--directory' requires an argument\n"},
        {{file, "-d"}, "yrtcat: option requires an argument -- 'd'\n"},
        {{"--li", file},
         "yrtcat: option '--li' is ambiguous; possibilities: '--list-only' '--line-regexp' "
         "'--line-number'\n"},
        {{}, "yrtcat: no FILE given\n"},
        {{"--grep"}, "yrtcat: no PATTERN given\n"},
        {{"--grep", "a"}, "yrtcat: no FILE given\n"},
        {{"-i", file}, "yrtcat: -i is taken with --grep only\n"},
        {{"--ignore-case", file}, "yrtcat: --ignore-case is taken with --grep only\n"},
        {{"--force", file}, "yrtcat: --force is taken with --extract only\n"},
        {{"-U", "2", file}, "yrtcat: -U is taken with --diff only\n"},
        {{"--grep", "a", "-x", "--textconv", file},
         "yrtcat: --grep and --textconv cannot be used together\n"},
        {{"--json", "--textconv", file}, "yrtcat: --textconv and --json cannot be used together\n"},
        {{"--grep", "a", "-l", "-c", file}, "yrtcat: -l, -c cannot be used together\n"},
        {{"--grep", "a", "-m", "x", file}, "yrtcat: invalid count 'x' for -m\n"},
        {{"--grep", "a", "--color=sometimes", file},
         "yrtcat: invalid argument 'sometimes' for --color (never, always or auto)\n"},
        {{"--grep", "a", file, "0"},
         "yrtcat: --grep takes no ENTRY (0); a FILE of that name is ./0\n"},
        {{"--text", file}, "yrtcat: --text needs an ENTRY\n"},
        {{"--json", file, "0"}, "yrtcat: --json takes no ENTRY\n"},
        {{file, file, "0"}, "yrtcat: ENTRY goes with one FILE; " + file + " is another\n"},
        {{"--diff", file}, "yrtcat: --diff takes two FILEs, OLD and NEW\n"},
        {{"--code-page=1", file},
         "yrtcat: unsupported code page 1 (874, 932, 936, 949, 950, 1250 to 1258 or 65001)\n"},
    };
    for (const auto& [args, line] : cases) {
        const YrtcatOutcome run = runYrtcat(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(args);
        // The whole of standard error is compared, so an additional line fails as a wrong one
        // does.
        EXPECT_EQ(run.err, line + help) << testing::PrintToString(args);
    }
}

// "-" reads standard input, a pipe or a file behind it, in every mode, and
// gives what the same file named gives; the file's name becomes
// "(standard input)" where one is shown.
TEST_F(YrtcatOptions, StandardInputAsTheFileNamed) {
    const std::string other = dir.write("q.yrt", yrt::test::projectXml({{false, "x", "CAF\n"}}));
    // FILE is a placeholder that std::replace swaps where an element equals it entirely, so
    // "Files/src/main.c" stays as it is.
    const std::vector<std::vector<std::string>> modes = {
        {"FILE"},
        {"-l", "FILE"},
        {"--json", "FILE"},
        {"FILE", "0", "Files/src/main.c"},
        {"--text", "FILE", "2"},
        {"--grep", "-i", "caf", "FILE"},
        {"--grep", "-c", "a", "FILE"},
        {"--textconv", "FILE"},
        {"-x", "FILE", "--list-only"},
        {"--diff", "FILE", other},
    };
    for (const std::vector<std::string>& mode : modes) {
        std::vector<std::string> named = mode;
        std::vector<std::string> piped = mode;
        std::replace(named.begin(), named.end(), std::string("FILE"), file);
        std::replace(piped.begin(), piped.end(), std::string("FILE"), std::string("-"));
        // Not const, because the file's path in its output and messages is rewritten below to
        // match the run on "-".
        YrtcatOutcome expected = runYrtcat(named);
        // Where the file's name shows, standard input's shows.
        for (std::string* text : {&expected.out, &expected.err}) {
            // Searching again from the start ends, because each replacement makes the text
            // shorter.
            for (std::size_t at = text->find(file); at != std::string::npos;
                 at = text->find(file)) {
                text->replace(at, file.size(), "-");
            }
        }
        {
            // Opened anew for each mode, since reading moves the file offset and a second run on
            // the same descriptor would start at the end. The block puts standard input back
            // before the pipe takes its place.
            ScopedStdin input(::open(file.c_str(), O_RDONLY));
            EXPECT_EQ(runYrtcat(piped), expected)
                << "a file behind it: " << testing::PrintToString(mode);
        }
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // The bytes are written from another thread because a pipe holds a limited amount: written
        // here before the run, a larger project would block with nobody reading. Closing the write
        // end is what lets the reader see the end of the input.
        std::jthread writer([&, fd = ends[1]] {
            const std::string bytes = yrt::test::projectXml(kEntries);
            // The count is not checked here: a short write would show as a different outcome in
            // the comparison below.
            [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        });
        // Declared after the writer so that it is destroyed first. The read end is then closed
        // before the thread is joined, and a run that stopped reading early cannot leave the join
        // waiting on a blocked write.
        ScopedStdin input(ends[0]);
        EXPECT_EQ(runYrtcat(piped), expected) << "a pipe: " << testing::PrintToString(mode);
    }
}

// A pipe that brings more than its buffer holds, and a FIFO named as FILE:
// read to their end, the listing the file's.
TEST_F(YrtcatOptions, StreamsLargerThanAPipeBuffer) {
    std::vector<ProjectEntry> many;
    for (int i = 0; i < 4000; ++i) {
        // Even entries are globals and odd ones files, each 300 times one letter: entry 27 is a
        // file of 300 "b", as 27 % 26 is 1. The contents alone come to 4000 * 300 = 1,200,000
        // bytes, above the 1,048,576 asserted below.
        many.push_back({i % 2 == 0, "entry " + std::to_string(i), std::string(300, 'a' + i % 26)});
    }
    const std::string bytes = yrt::test::projectXml(many);
    ASSERT_GT(bytes.size(), std::size_t{1} << 20);
    const std::string big = dir.write("big.yrt", bytes);
    const YrtcatOutcome expected = runYrtcat({"-l", big});
    // Without this, two runs that fail alike would pass the comparisons below.
    ASSERT_EQ(expected.status, 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::jthread writer([&, fd = ends[1]] {
        // Advances by what write reports, so a partial write goes on from where it stopped. An
        // error leaves the loop but still reaches the close, so the reader is not left waiting.
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t written =
                ::write(fd, bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at));
            if (written <= 0) {
                break;
            }
            at += static_cast<std::size_t>(written);
        }
        ::close(fd);
    });
    {
        ScopedStdin input(ends[0]);
        EXPECT_EQ(runYrtcat({"-l", "-"}), expected);
    }
    // The block above has already closed the read end, so this cannot wait on a full pipe.
    writer.join();
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until someone opens it for reading, so this needs its own
    // thread: the run below is the reader that releases it.
    std::jthread feeder([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        [[maybe_unused]] const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    });
    YrtcatOutcome viaFifo = runYrtcat({"-l", fifo});
    // One expected outcome serves the file, "-" and the FIFO because -l with a single FILE puts no
    // file name in its lines.
    EXPECT_EQ(viaFifo, expected);
    // A stream that is no project file fails as a file does.
    int empty[2];
    // With the write end closed at once, the first read reports the end: an empty input.
    ASSERT_EQ(::pipe(empty), 0);
    ::close(empty[1]);
    ScopedStdin input(empty[0]);
    const YrtcatOutcome nothing = runYrtcat({"-"});
    EXPECT_EQ(nothing.status, 1);
    // rfind from position 0 tests for a prefix, which leaves the parser's own message after the
    // colon open.
    EXPECT_EQ(nothing.err.rfind("yrtcat: Failed to load YRT file\nyrtcat: (standard input):", 0), 0)
        << nothing.err;
}

// Entries by index and by the path -x writes them to, one after the other
// as cat writes files; an unknown one writes nothing and is status 2.
TEST_F(YrtcatOptions, EntriesByPathAsExtractWritesThem) {
    // Output follows the order of the operands, here entries 1, 0 and 2, with nothing put between
    // them.
    const YrtcatOutcome both =
        runYrtcat({file, "Files/src/main.c", "0", "Files/notes/caf\xC3\xA9.txt"});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, "int main(void) {\n    return 0; // Caf\xC3\xA9\n}\n"
                        "hello\r\n"
                        "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                        "e\nCAF\xC3\x89\n");
    EXPECT_EQ(runYrtcat({file, "Files/src/main.c"}).out, runYrtcat({file, "1"}).out)
        << "a repeated path names the first entry, the one -x writes";
    EXPECT_EQ(runYrtcat({"--text", file, "Globals/common.txt"}).out, "hello\r\n");
    // Index 0 is valid, yet nothing is written: operands are resolved before output begins. The
    // path fails although the entry's own name has the backslash, because entries are looked up by
    // the path with "/".
    const YrtcatOutcome unknown = runYrtcat({file, "0", "Files/src\\main.c"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "yrtcat: no entry Files/src\\main.c in " + file + "\n");
    // Unlike an unknown path, content that does not decode does not stop the run: entry 0 is still
    // written after it, and the status is 3.
    const YrtcatOutcome undecodable = runYrtcat({file, "Files/bad", "0"});
    EXPECT_EQ(undecodable.status, 3);
    EXPECT_EQ(undecodable.out, "hello\r\n");
    EXPECT_EQ(undecodable.err, "yrtcat: the content of entry 3 is no valid Base64\n");
    // A project file whose name looks like an entry's path, named as one.
    std::filesystem::create_directories(dir.path() / "Files");
    const std::string looking =
        dir.write("Files/x.yrt", yrt::test::projectXml({{false, "y", "z"}}));
    {
        // The working folder belongs to the whole process, so it is restored right after the run,
        // before the checks. The change is needed because the operand must literally begin with
        // "./Files/": the leading "./" makes it a FILE and not an entry of p.yrt.
        const auto saved = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        const YrtcatOutcome two = runYrtcat({"p.yrt", "./Files/x.yrt"});
        std::filesystem::current_path(saved);
        EXPECT_EQ(two.status, 0) << two.err;
        EXPECT_NE(two.out.find("./Files/x.yrt/0\tFiles\ty\n"), std::string::npos) << two.out;
    }
    // -x writes the entries named alone.
    const std::string out = (dir.path() / "some").string();
    // Status 0 although the project holds an entry that does not decode: it is not among those
    // named. The src folder is absent because neither of its entries is named.
    const YrtcatOutcome some =
        runYrtcat({"-x", file, "Files/notes/caf\xC3\xA9.txt", "0", "-d", out});
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_EQ(contentOf(out + "/Globals/common.txt"), "hello\r\n");
    EXPECT_TRUE(std::filesystem::exists(out + "/Files/notes/caf\xC3\xA9.txt"));
    EXPECT_FALSE(std::filesystem::exists(out + "/Files/src"));
}

// Each size, in -l and in --json, is the length of what FILE INDEX writes;
// content that does not decode has none.
TEST_F(YrtcatOptions, SizesAreTheLengthOfTheBytesWritten) {
    const YrtcatOutcome listing = runYrtcat({"-l", file});
    ASSERT_EQ(listing.status, 0);
    const auto json = nlohmann::json::parse(runYrtcat({"--json", file}).out);
    std::istringstream lines(listing.out);
    std::string line;
    std::size_t index = 0;
    while (std::getline(lines, line)) {
        const YrtcatOutcome bytes = runYrtcat({file, std::to_string(index)});
        // Takes the text between the second tab and the last one, which is the size column.
        // Cutting off the tail first leaves the earlier tab positions valid. For entry 0,
        // "hello\r\n", this gives "7".
        const std::string size =
            line.substr(0, line.rfind('\t')).substr(line.find('\t', line.find('\t') + 1) + 1);
        const auto& entry = json["entries"][index];
        if (bytes.status == 0) {
            EXPECT_EQ(size, std::to_string(bytes.out.size())) << line;
            EXPECT_EQ(entry["size"], bytes.out.size()) << line;
        } else {
            // Only entry 3 comes here: "-" in the listing and null in the JSON set it apart from
            // entry 4, which decodes to nothing and has size 0.
            EXPECT_EQ(bytes.status, 3);
            EXPECT_EQ(size, "-") << line;
            EXPECT_TRUE(entry["size"].is_null()) << line;
        }
        ++index;
    }
    // Guards the loop above, which would pass without checking anything if the listing were empty
    // or cut short.
    EXPECT_EQ(index, kEntries.size());
    // Several files: each line after FILE/, each JSON entry with "file".
    const YrtcatOutcome two = runYrtcat({"-l", file, file});
    // Built from the one-file listing by putting the path and "/" before each line, then doubled
    // because the same file is given twice.
    EXPECT_EQ(two.out, [&] {
        std::string expected;
        std::istringstream again(listing.out);
        while (std::getline(again, line)) {
            expected += file + "/" + line + "\n";
        }
        return expected + expected;
    }());
    // A single FILE, so -H is what asks for the "file" member here.
    EXPECT_EQ(nlohmann::json::parse(runYrtcat({"--json", "-H", file}).out)["entries"][0]["file"],
              file);
}

} // namespace
