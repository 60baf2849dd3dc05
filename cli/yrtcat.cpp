#include "yrtcat.h"

#include "code_page.h"
#include "entry_text.h"
#include "extract.h"
#include "fd_output_buffer.h"
#include "grep.h"
#include "line_pattern.h"
#include "listing.h"
#include "messages.h"
#include "options.h"
#include "project_index.h"
#include "terminal_text.h"
#include "textconv.h"
#include "xml_reader.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace yrt {

namespace {

// One entry's decoded bytes, or with --text the text the viewer shows, as
// UTF-8.
int writeEntry(const Options& options, const ProjectIndex& entries, std::ostream& out,
               std::ostream& err) {
    const auto index = parseNumber(options.operands[1]);
    if (!index || *index >= entries.size()) {
        err << "yrtcat: no entry with index " << escapeForTerminal(options.operands[1])
            << " (the file has " << entries.size() << ")\n";
        return kYrtcatUsage;
    }
    const XmlElement* source = entries.source(*index);
    std::optional<std::string> bytes;
    if (options.text) {
        const CodePage codePage(options.codePage);
        DisplayTextUtf8 reader(codePage);
        std::string text;
        if (reader.read(source, text)) {
            bytes = std::move(text);
        }
    } else {
        bytes = sourceContent(source);
    }
    if (!bytes) {
        err << "yrtcat: the content of entry " << *index << " is no valid Base64\n";
        return kYrtcatUndecodable;
    }
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    return kYrtcatSuccess;
}

// pattern: --grep's, compiled; nullptr in every other mode.
int run(const Options& options, const LinePattern* pattern, std::ostream& out, std::ostream& err) {
    const std::string path(options.operands[0]);
    const auto document = std::make_shared<XmlDocument>();
    const LoadResult loaded = loadMappedProjectFile(*document, path, changedWhileReadLine(path));
    if (!loaded) {
        err << loadFailureLines(path, loaded.error());
        return pattern != nullptr ? int{kGrepTrouble} : int{kYrtcatLoadFailed};
    }
    // Extraction, searching and --textconv want every entry's source; a
    // listing none, a single entry one.
    const bool everySource = options.extract || pattern != nullptr || options.textconv;
    const ProjectIndex entries(document, everySource ? ProjectIndex::Sources::AllAtOnce
                                                     : ProjectIndex::Sources::OnRequest);
    if (options.extract) {
        return extractProject(entries, options.extraction, out, err);
    }
    if (pattern != nullptr) {
        return grepProject(entries, CodePage(options.codePage), *pattern, options.report, out, err);
    }
    if (options.textconv) {
        return writeTextconv(entries, CodePage(options.codePage), out, err);
    }
    if (options.operands.size() == 1) {
        options.json ? writeJsonListing(entries, out) : writeListing(entries, out);
        return kYrtcatSuccess;
    }
    return writeEntry(options, entries, out, err);
}

int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    int status = kYrtcatSuccess;
    const std::optional<Options> options = readOptions(argc, argv, out, err, status);
    if (!options) {
        return status;
    }
    if (!options->grep) {
        return run(*options, nullptr, out, err);
    }
    // The pattern first, as grep does: a bad one is told before any file
    // is read.
    std::string why;
    const std::unique_ptr<LinePattern> pattern =
        LinePattern::compile(*options->grep, options->matching, why);
    if (pattern == nullptr) {
        err << "yrtcat: bad pattern \"" << escapeForTerminal(*options->grep)
            << "\": " << escapeForTerminal(why) << '\n';
        return kGrepTrouble;
    }
    try {
        return run(*options, pattern.get(), out, err);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // A file that fails while it is read: trouble, in grep's terms.
        err << "yrtcat: " << escapeForTerminal(error.what()) << "\n";
        return kGrepTrouble;
    }
}

constexpr std::string_view kOutOfMemory = "yrtcat: Out of memory.\n";

} // namespace

int yrtcatMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        return runCommandLine(argc, argv, out, err);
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
        int status = yrtcatMain(argc, argv, out, std::cerr);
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
