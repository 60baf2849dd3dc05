#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace yrt::bench {

// Writes a realistic project file: entries named like a source tree, whose
// contents are lines of text, as Base64 wrapped at 76 columns with CR LF.
// The same options always give the same bytes.
struct GeneratorOptions {
    std::size_t entries = 100'000;
    std::size_t approximateBytes = std::size_t{206} << 20;
    std::uint64_t seed = 1;
    std::size_t globalsPerHundred = 5; // share of entries in the globals list
};

void writeProject(std::ostream& out, const GeneratorOptions& options);

// A file of the generator's, made once and reused (path/"…-N-S-seed.yrt").
std::string cachedProjectFile(const std::string& folder, const GeneratorOptions& options);

// One entry holding a payload of about payloadBytes content bytes, for the
// decoding benchmarks.
void writeSingleEntryProject(std::ostream& out, std::size_t payloadBytes, std::uint64_t seed);

// Standard Base64 of bytes, broken into lines of 76 with CR LF.
std::string base64Lines(const std::string& bytes);

} // namespace yrt::bench
