#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace yrt::bench {

// Writes a realistic project file: entries named like a source tree, whose
// contents are lines of text, as Base64 wrapped at 76 columns with CR LF.
// The same options always give the same bytes.
// The file may be written in another encoding than UTF-8: UTF-16LE with its
// byte-order mark, or windows-1252 named by the XML declaration.
enum class FileEncoding { Utf8, Utf16Le, Windows1252 };

struct GeneratorOptions {
    std::size_t entries = 100'000;
    std::size_t approximateBytes = std::size_t{206} << 20;
    std::uint64_t seed = 1;
    std::size_t globalsPerHundred = 5; // share of entries in the globals list
    FileEncoding encoding = FileEncoding::Utf8;
    bool accentedNames = false; // a Latin-1 word with accents in every name
};

void writeProject(std::ostream& out, const GeneratorOptions& options);

// A file of the generator's, made once and reused (path/"…-N-S-seed.yrt",
// with the encoding and "-accents" before ".yrt" when they are not the default).
std::string cachedProjectFile(const std::string& folder, const GeneratorOptions& options);

// One entry holding a payload of about payloadBytes content bytes, for the
// decoding benchmarks.
void writeSingleEntryProject(std::ostream& out, std::size_t payloadBytes, std::uint64_t seed);

// Standard Base64 of bytes, broken into lines of 76 with CR LF.
std::string base64Lines(const std::string& bytes);

} // namespace yrt::bench
