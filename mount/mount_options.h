#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace yrt {

// yrtmount's command line: FILE and DIR, the bound of the decoded-text
// cache, and every other option, which goes on to FUSE as given.
struct MountOptions {
    std::string file;
    std::string folder;
    std::size_t cacheBytes = std::size_t{64} << 20;
    bool help = false;
    bool version = false;
    std::vector<std::string> fuseArguments; // program name first, without DIR
};

// "64M", "512K", "1G", "4096": bytes, the suffixes binary; nothing for
// anything else, or a size past what the machine counts.
std::optional<std::size_t> parseCacheSize(const std::string& text);

// Reads the command line; nothing after telling a usage error on err.
std::optional<MountOptions> readMountOptions(int argc, char** argv, std::ostream& err);

// The usage text for --help, before FUSE's own options.
extern const char* const kMountUsage;

} // namespace yrt
