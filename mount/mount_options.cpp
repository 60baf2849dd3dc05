/*
 * Splits the command line between this program and FUSE. fuse_opt_parse walks the arguments,
 * stores the cache size text, and calls takeArgument for the rest, which sets flags, collects
 * operands or leaves the argument for FUSE. readMountOptions then checks what was collected and
 * copies it into a MountOptions that owns all its strings.
 */
#include "mount_options.h"

#include <fuse_opt.h>

#include "terminal_text.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace yrt {

const char* const kMountUsage =
    "usage: yrtmount [OPTIONS] FILE DIR\n"
    "Mounts the YRT project FILE read-only at DIR, an empty folder: every entry\n"
    "as DIR/Globals/NAME or DIR/Files/NAME, as yrtcat -x writes them.\n"
    "\n"
    "    -o cache=SIZE          keep up to SIZE bytes of decoded content (K, M, G;\n"
    "                           default 64M; 0 keeps none)\n"
    "    -h, --help             show this help\n"
    "    -V, --version          show the version\n"
    "\n"
    "Unmount with fusermount3 -u DIR or umount DIR.\n"
    "\n";

std::optional<std::size_t> parseCacheSize(const std::string& text) {
    // strtoull would itself skip spaces and take a sign, turning "-1" into a huge number, so the
    // first character must be a digit.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    // strtoull sets errno when the number is too large but does not clear it otherwise.
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0) {
        return std::nullopt;
    }
    unsigned shift = 0;
    // All that follows the digits must be one suffix: "64MB" leaves "MB" and "1.5G" leaves ".5G",
    // both refused.
    const std::string suffix(end);
    if (suffix == "K" || suffix == "k") {
        shift = 10;
    } else if (suffix == "M" || suffix == "m") {
        shift = 20;
    } else if (suffix == "G" || suffix == "g") {
        shift = 30;
    } else if (!suffix.empty()) {
        return std::nullopt;
    }
    // Tested before the shift, which would lose high bits without notice. With a 64-bit size_t,
    // "17179869183G" still fits and one more does not.
    if (number > (SIZE_MAX >> shift)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(number) << shift;
}

namespace {

// Numbered from 0 up, as fuse_opt keeps negative keys for its own use.
enum Key { kHelp, kVersion };

struct Parsed {
    MountOptions options;
    std::vector<std::string> operands;
    char* cache = nullptr; // fuse_opt's, freed here
};

// Returning 0 takes the argument out of the list and 1 leaves it there, so FILE and DIR do not
// reach FUSE from here.
int takeArgument(void* data, const char* argument, int key, fuse_args* /*args*/) {
    auto& parsed = *static_cast<Parsed*>(data);
    switch (key) {
    case kHelp:
        parsed.options.help = true;
        return 0;
    case kVersion:
        parsed.options.version = true;
        return 0;
    case FUSE_OPT_KEY_NONOPT:
        parsed.operands.emplace_back(argument);
        return 0;
    default:
        return 1; // FUSE's, kept
    }
}

struct ArgsFree {
    void operator()(fuse_args* args) const { fuse_opt_free_args(args); }
};

} // namespace

std::optional<MountOptions> readMountOptions(int argc, char** argv, std::ostream& err) {
    static const fuse_opt kOptions[] = {
        {"cache=%s", offsetof(Parsed, cache), 0},
        FUSE_OPT_KEY("-h", kHelp),
        FUSE_OPT_KEY("--help", kHelp),
        FUSE_OPT_KEY("-V", kVersion),
        FUSE_OPT_KEY("--version", kVersion),
        FUSE_OPT_END,
    };
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    // Parsing replaces args' array with an allocated copy, which is freed on return; hence the
    // strings are copied out below.
    const std::unique_ptr<fuse_args, ArgsFree> owned(&args);
    Parsed parsed;
    if (fuse_opt_parse(&args, &parsed, kOptions, takeArgument) != 0) {
        err << "Try 'yrtmount --help' for more information.\n";
        return std::nullopt;
    }
    MountOptions options = std::move(parsed.options);
    const std::unique_ptr<char, decltype(&std::free)> cache(parsed.cache, &std::free);
    for (int at = 0; at < args.argc; ++at) {
        options.fuseArguments.emplace_back(args.argv[at]);
    }
    // Before the other checks, so that --help works without FILE and DIR, or beside a bad cache
    // size.
    if (options.help || options.version) {
        return options;
    }
    if (cache != nullptr) {
        const std::optional<std::size_t> bytes = parseCacheSize(cache.get());
        if (!bytes) {
            err << "yrtmount: bad cache size \"" << escapeForTerminal(cache.get()) << "\"\n";
            return std::nullopt;
        }
        options.cacheBytes = *bytes;
    }
    if (parsed.operands.size() != 2) {
        err << (parsed.operands.size() < 2 ? "yrtmount: FILE and DIR are needed\n"
                                           : "yrtmount: more than FILE and DIR given\n")
            << "usage: yrtmount [OPTIONS] FILE DIR\n";
        return std::nullopt;
    }
    options.file = parsed.operands[0];
    options.folder = parsed.operands[1];
    return options;
}

} // namespace yrt
