#include "yrtcat.h"

#include "code_page.h"
#include "entry_lookup.h"
#include "entry_text.h"
#include "extract.h"
#include "fd_output_buffer.h"
#include "grep.h"
#include "line_pattern.h"
#include "listing.h"
#include "messages.h"
#include "options.h"
#include "project_diff.h"
#include "project_index.h"
#include "terminal_text.h"
#include "textconv.h"
#include "unique_fd.h"
#include "xml_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace yrt {

namespace {

// One FILE of the command line, loaded, or what tells why not.
struct LoadedFile {
    std::string shown; // the name as messages and FILE/ show it
    std::shared_ptr<XmlDocument> document;
    std::optional<ProjectIndex> entries;
    std::string failure; // the lines that tell why it did not load
    std::exception_ptr thrown;
};

constexpr const char* kStandardInput = "(standard input)";

// Loads FILE: "-" is standard input, and a FIFO, a terminal or another
// file that is no regular file and no folder is read as a stream too; a
// regular file is mapped.
LoadResult loadOperand(XmlDocument& document, const std::string& path) {
    if (path == "-") {
        return loadProjectStream(document, STDIN_FILENO, kStandardInput);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) {
            LoadError error;
            error.kind = LoadErrorKind::CannotOpen;
            error.systemError = errno;
            return LoadResult::failure(std::move(error));
        }
        return loadProjectStream(document, fd.get(), path);
    }
    return loadMappedProjectFile(document, path, changedWhileReadLine(path));
}

void loadInto(LoadedFile& file, const std::string& path, ProjectIndex::Sources sources) {
    file.shown = path == "-" ? std::string(kStandardInput) : escapeForTerminal(path);
    file.document = std::make_shared<XmlDocument>();
    const LoadResult loaded = loadOperand(*file.document, path);
    if (!loaded) {
        file.failure = loadFailureLines(path == "-" ? kStandardInput : path, loaded.error());
        file.document.reset();
        return;
    }
    file.entries.emplace(file.document, sources);
}

// Loads every FILE, each on a thread of its own when there are several;
// what a thread throws is rethrown here, in the order of the files.
std::vector<LoadedFile> loadAll(const std::vector<std::string>& paths,
                                ProjectIndex::Sources sources) {
    std::vector<LoadedFile> files(paths.size());
    if (paths.size() == 1) {
        loadInto(files[0], paths[0], sources);
        return files;
    }
    {
        std::vector<std::jthread> loading;
        loading.reserve(paths.size());
        for (std::size_t f = 0; f < paths.size(); ++f) {
            loading.emplace_back([&files, &paths, f, sources] {
                try {
                    loadInto(files[f], paths[f], sources);
                } catch (...) {
                    files[f].thrown = std::current_exception();
                }
            });
        }
    }
    for (const LoadedFile& file : files) {
        if (file.thrown) {
            std::rethrow_exception(file.thrown);
        }
    }
    return files;
}

// What stands before every path or line of a file: "FILE/" or nothing.
std::string prefixOf(const Options& options, const LoadedFile& file) {
    const bool with = options.withFileName.value_or(options.files.size() > 1);
    return with ? file.shown + "/" : std::string();
}

// The entry an ENTRY argument names: an index, or a path as -x writes it.
std::optional<std::size_t> findEntry(const ProjectIndex& entries, std::optional<EntryPaths>& paths,
                                     const std::string& named) {
    if (const auto index = parseNumber(named)) {
        if (*index < entries.size()) {
            return *index;
        }
        return std::nullopt;
    }
    if (!paths) {
        paths.emplace(entries);
    }
    return paths->find(named);
}

// The entries named, each found before any is written; nothing, with the
// line that tells which one is not there, when one is not.
std::optional<std::vector<std::size_t>> findEntries(const Options& options, const LoadedFile& file,
                                                    std::ostream& err) {
    std::optional<EntryPaths> paths;
    std::vector<std::size_t> found;
    for (const std::string& named : options.entries) {
        const std::optional<std::size_t> entry = findEntry(*file.entries, paths, named);
        if (!entry) {
            if (parseNumber(named)) {
                err << "yrtcat: no entry with index " << escapeForTerminal(named)
                    << " (the file has " << file.entries->size() << ")\n";
            } else {
                err << "yrtcat: no entry " << escapeForTerminal(named) << " in " << file.shown
                    << '\n';
            }
            return std::nullopt;
        }
        found.push_back(*entry);
    }
    return found;
}

// Each entry's decoded bytes, or with --text the text the viewer shows, as
// UTF-8, one after the other. An entry that does not decode is told, and
// the others are still written.
int writeEntries(const Options& options, const LoadedFile& file, std::ostream& out,
                 std::ostream& err) {
    const std::optional<std::vector<std::size_t>> chosen = findEntries(options, file, err);
    if (!chosen) {
        return kYrtcatUsage;
    }
    const CodePage codePage(options.codePage);
    DisplayTextUtf8 reader(codePage);
    int status = kYrtcatSuccess;
    for (const std::size_t index : *chosen) {
        const XmlElement* source = file.entries->source(index);
        std::optional<std::string> bytes;
        if (options.text) {
            std::string text;
            if (reader.read(source, text)) {
                bytes = std::move(text);
            }
        } else {
            bytes = sourceContent(source);
        }
        if (!bytes) {
            out.flush();
            err << "yrtcat: the content of entry " << index << " is no valid Base64\n";
            status = kYrtcatUndecodable;
            continue;
        }
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        if (!out) {
            break;
        }
    }
    return status;
}

int grepFiles(const Options& options, bool outputIsTerminal, std::ostream& out, std::ostream& err) {
    // The pattern first, as grep does: a bad one is told before any file
    // is read.
    bool fixed = options.matching.fixedString;
    const std::string patternText =
        patternOfAll(options.patterns, fixed, options.wholeWords, options.wholeLines);
    LinePatternOptions matching = options.matching;
    matching.fixedString = fixed;
    std::string why;
    if (LinePattern::compile(patternText, matching, why) == nullptr) {
        err << "yrtcat: bad pattern \"" << escapeForTerminal(patternText)
            << "\": " << escapeForTerminal(why) << '\n';
        return kGrepTrouble;
    }
    GrepSettings settings = options.grep;
    // NOLINTBEGIN(concurrency-mt-unsafe): the environment is read on this thread alone
    if (shouldPaint(options.color, outputIsTerminal, std::getenv("NO_COLOR"),
                    std::getenv("TERM"))) {
        settings.colors = GrepColors::fromVariable(std::getenv("GREP_COLORS"));
    }
    // NOLINTEND(concurrency-mt-unsafe)
    try {
        const std::vector<LoadedFile> loaded =
            loadAll(options.files, ProjectIndex::Sources::AllAtOnce);
        std::vector<GrepFile> files;
        files.reserve(loaded.size());
        for (const LoadedFile& file : loaded) {
            GrepFile grepFile;
            grepFile.entries = file.entries ? &*file.entries : nullptr;
            grepFile.failure = file.failure;
            grepFile.prefix = prefixOf(options, file);
            files.push_back(std::move(grepFile));
        }
        return grepProjects(files, CodePage(options.codePage), patternText, matching, settings, out,
                            err);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // A file that fails while it is read: trouble, in grep's terms.
        err << "yrtcat: " << escapeForTerminal(error.what()) << "\n";
        return kGrepTrouble;
    }
}

int diffFiles(const Options& options, std::ostream& out, std::ostream& err) {
    try {
        const std::vector<LoadedFile> files =
            loadAll(options.files, ProjectIndex::Sources::AllAtOnce);
        bool loaded = true;
        for (const LoadedFile& file : files) {
            if (!file.entries) {
                err << file.failure;
                loaded = false;
            }
        }
        if (!loaded) {
            return kDiffTrouble;
        }
        ProjectDiffOptions diff;
        diff.oldName = options.files[0];
        diff.newName = options.files[1];
        diff.brief = options.brief;
        diff.context = options.unified;
        return diffProjects(*files[0].entries, *files[1].entries, diff, out, err);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        err << "yrtcat: " << escapeForTerminal(error.what()) << "\n";
        return kDiffTrouble;
    }
}

int run(const Options& options, bool outputIsTerminal, std::ostream& out, std::ostream& err) {
    if (options.mode == Mode::Grep) {
        return grepFiles(options, outputIsTerminal, out, err);
    }
    if (options.mode == Mode::Diff) {
        return diffFiles(options, out, err);
    }
    // Extraction, --textconv, sizes and entries by path want every entry's
    // source; a plain listing none.
    const bool plain = options.mode == Mode::Listing && !options.longListing && !options.json;
    const bool fewSources = options.mode == Mode::Entries &&
                            std::all_of(options.entries.begin(), options.entries.end(),
                                        [](const std::string& e) { return parseNumber(e); });
    const std::vector<LoadedFile> files =
        loadAll(options.files, plain || fewSources ? ProjectIndex::Sources::OnRequest
                                                   : ProjectIndex::Sources::AllAtOnce);
    int status = kYrtcatSuccess;
    const CodePage codePage(options.codePage);
    for (const LoadedFile& file : files) {
        if (!file.entries) {
            out.flush();
            err << file.failure;
            status = kYrtcatLoadFailed;
            continue;
        }
        const std::string prefix = prefixOf(options, file);
        switch (options.mode) {
        case Mode::Extract: {
            ExtractOptions extraction = options.extraction;
            if (!options.entries.empty()) {
                const std::optional<std::vector<std::size_t>> chosen =
                    findEntries(options, file, err);
                if (!chosen) {
                    return kYrtcatUsage;
                }
                extraction.only = *chosen;
            }
            return extractProject(*file.entries, extraction, out, err);
        }
        case Mode::Entries:
            return writeEntries(options, file, out, err);
        case Mode::Textconv:
            writeTextconv(*file.entries, codePage, prefix, out, err);
            break;
        case Mode::Listing:
        case Mode::Grep:
        case Mode::Diff:
            if (options.json) {
                writeJsonListing(*file.entries, prefix.empty() ? std::string_view() : file.shown,
                                 out);
            } else {
                writeListing(*file.entries, prefix, options.longListing, out);
            }
            break;
        }
        if (!out) {
            break;
        }
    }
    return status;
}

int runCommandLine(int argc, const char* const* argv, bool outputIsTerminal, std::ostream& out,
                   std::ostream& err) {
    int status = kYrtcatSuccess;
    const std::optional<Options> options = readOptions(argc, argv, out, err, status);
    if (!options) {
        return status;
    }
    return run(*options, outputIsTerminal, out, err);
}

constexpr std::string_view kOutOfMemory = "yrtcat: Out of memory.\n";

} // namespace

int yrtcatMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               bool outputIsTerminal) {
    try {
        return runCommandLine(argc, argv, outputIsTerminal, out, err);
    } catch (const std::bad_alloc&) {
        err << kOutOfMemory;
        return kYrtcatOutOfMemory;
    } catch (const std::exception& error) {
        // A file that fails while it is read, say with EIO.
        err << "yrtcat: " << escapeForTerminal(error.what()) << "\n"; // it may hold FILE
        return kYrtcatLoadFailed;
    }
}

void tellOutOfMemory(int fd) noexcept {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kOutOfMemory.data(), kOutOfMemory.size());
}

int yrtcatProgram(int argc, const char* const* argv, int outFd) noexcept {
    // Static storage: writing needs no allocation, so that with almost no
    // memory left --help and --version still work.
    static std::array<char, std::size_t{1} << 16> storage;
    try {
        FdOutputBuffer buffer(outFd, storage);
        std::ostream out(&buffer);
        int status = yrtcatMain(argc, argv, out, std::cerr, ::isatty(outFd) == 1);
        out.flush();
        if (buffer.error() != 0) {
            // A reader that went away wants no more, and no complaint either.
            if (buffer.error() != EPIPE) {
                std::cerr << "yrtcat: write error: " << std::strerror(buffer.error()) << '\n';
            }
            status = kYrtcatWriteError;
        }
        return status;
    } catch (const std::bad_alloc&) {
        tellOutOfMemory(STDERR_FILENO);
        return kYrtcatOutOfMemory;
    } catch (...) {
        std::cerr << "yrtcat: unexpected error\n";
        return kYrtcatLoadFailed;
    }
}

} // namespace yrt
