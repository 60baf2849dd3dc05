/*
 * Generates synthetic project files for the benchmarks: XML whose entries hold a made-up path and
 * lines of text in Base64. One seeded random engine supplies the names and contents, base64Lines
 * encodes each content, and a small stream wrapper converts the pieces to the chosen encoding on
 * their way out. The draws share that engine, so adding or removing one changes what follows it.
 * cachedProjectFile sits on top and writes a file only when none exists under the name built from
 * the options, so a change to the generator shows only once the old files are deleted.
 */
#include "project_generator.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>

namespace yrt::bench {

namespace {

constexpr std::array<std::string_view, 24> kWords = {
    "value", "result", "index",  "buffer", "count",  "table",  "status", "return",
    "while", "const",  "string", "import", "module", "object", "public", "static",
    "void",  "begin",  "end",    "record", "update", "select", "where",  "config"};
constexpr std::array<std::string_view, 12> kFolders = {
    "src", "core", "ui", "net", "db", "util", "tests", "docs", "tools", "model", "io", "app"};
constexpr std::array<std::string_view, 6> kExtensions = {".pas", ".cpp", ".h",
                                                         ".txt", ".xml", ".sql"};
// Latin-1 letters with accents, in UTF-8 here (the compiler's character
// set); they are one byte each in windows-1252.
constexpr std::array<std::string_view, 8> kAccentedWords = {
    "caf\u00E9", "se\u00F1al", "gr\u00F6\u00DFe", "\u00FCber",
    "\u00E9lan", "na\u00EFve", "fa\u00E7ade",     "sm\u00F6rg\u00E5s"};

class Generator {
  public:
    Generator(std::uint64_t seed, bool accentedNames)
        : random_(seed), accentedNames_(accentedNames) {}

    // Gives a number from 0 to limit - 1, both included. The limit must be at least 1, since limit
    // - 1 would wrap around for 0.
    std::size_t below(std::size_t limit) {
        return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random_);
    }

    // Returns text ready to stand in XML, its ampersand already escaped. The index before the
    // extension keeps names distinct, as in src/db/value_17.cpp.
    std::string fileName(std::size_t index) {
        std::string name;
        const std::size_t depth = 1 + below(3);
        for (std::size_t i = 0; i < depth; ++i) {
            name += kFolders[below(kFolders.size())];
            name += '/';
        }
        // One name in a hundred carries a reference, as "R&D" would.
        if (below(100) == 0) {
            name += "r&amp;d_";
        }
        name += kWords[below(kWords.size())];
        name += '_';
        if (accentedNames_) {
            name += kAccentedWords[below(kAccentedWords.size())];
            name += '_';
        }
        name += std::to_string(index);
        name += kExtensions[below(kExtensions.size())];
        return name;
    }

    std::string content(std::size_t bytes) {
        std::string text;
        // A line is at most 78 bytes: 6 of indent, ten words of 6 letters with a separator each,
        // and CR LF. The loop ends with the line that reaches the wanted size, so 80 spare bytes
        // are enough to avoid a reallocation.
        text.reserve(bytes + 80);
        while (text.size() < bytes) {
            const std::size_t indent = below(4) * 2;
            text.append(indent, ' ');
            const std::size_t words = 2 + below(9);
            for (std::size_t w = 0; w < words; ++w) {
                text += kWords[below(kWords.size())];
                text += w + 1 < words ? " " : ";";
            }
            text += "\r\n";
        }
        return text;
    }

  private:
    std::mt19937_64 random_;
    bool accentedNames_;
};

// Writes text given in UTF-8 in the file's encoding. The generator writes
// nothing outside Latin-1.
class EncodedWriter {
  public:
    EncodedWriter(std::ostream& out, FileEncoding encoding) : out_(out), encoding_(encoding) {}

    // Each call must get whole characters, because no half-read sequence is kept from one call to
    // the next.
    EncodedWriter& operator<<(std::string_view utf8) {
        if (encoding_ == FileEncoding::Utf8) {
            out_.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
            return *this;
        }
        buffer_.clear();
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            auto code = static_cast<unsigned char>(utf8[i]);
            if (code >= 0x80) {
                // A two-byte sequence: C2 or C3, then the low six bits.
                code = static_cast<unsigned char>(((code & 0x03) << 6) |
                                                  (static_cast<unsigned char>(utf8[++i]) & 0x3F));
            }
            buffer_ += static_cast<char>(code);
            if (encoding_ == FileEncoding::Utf16Le) {
                // Codes stay below 0x100 here, so the high byte of the UTF-16LE unit is zero: E9
                // goes out as E9 00.
                buffer_ += '\0';
            }
        }
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        return *this;
    }

  private:
    std::ostream& out_;
    FileEncoding encoding_;
    std::string buffer_;
};

void writeEntry(EncodedWriter& out, const std::string& name, const std::string& content) {
    out << "    <file>\r\n      <name>" << name << "</name>\r\n      <source>"
        << base64Lines(content) << "</source>\r\n    </file>\r\n";
}

// The result goes into the XML declaration and, through encodingSuffix, into cached file names, so
// changing a string also changes which files are reused.
std::string_view declaredName(FileEncoding encoding) {
    switch (encoding) {
    case FileEncoding::Utf16Le:
        return "utf-16";
    case FileEncoding::Windows1252:
        return "windows-1252";
    case FileEncoding::Utf8:
        break;
    }
    return "utf-8";
}

} // namespace

// Encodes everything into one long line first and cuts it afterwards. The bytes of "Man", 77 97
// 110, give the indexes 19, 22, 5 and 46, which is "TWFu". Empty input gives an empty string.
std::string base64Lines(const std::string& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    plain.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        const auto c = static_cast<unsigned char>(bytes[i + 2]);
        plain += kAlphabet[a >> 2];
        plain += kAlphabet[((a & 3) << 4) | (b >> 4)];
        plain += kAlphabet[((b & 15) << 2) | (c >> 6)];
        plain += kAlphabet[c & 63];
    }
    // One or two bytes left over are padded to a full group of four: "M" becomes "TQ==" and "Ma"
    // becomes "TWE=".
    if (i + 1 == bytes.size()) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        plain += kAlphabet[a >> 2];
        plain += kAlphabet[(a & 3) << 4];
        plain += "==";
    } else if (i + 2 == bytes.size()) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        plain += kAlphabet[a >> 2];
        plain += kAlphabet[((a & 3) << 4) | (b >> 4)];
        plain += kAlphabet[(b & 15) << 2];
        plain += '=';
    }
    std::string lines;
    lines.reserve(plain.size() + plain.size() / 76 * 2 + 2);
    for (std::size_t at = 0; at < plain.size(); at += 76) {
        // Breaks go between lines only, so the text never ends in CR LF.
        if (at != 0) {
            lines += "\r\n";
        }
        lines.append(plain, at, 76);
    }
    return lines;
}

void writeProject(std::ostream& file, const GeneratorOptions& options) {
    Generator generator(options.seed, options.accentedNames);
    if (options.encoding == FileEncoding::Utf16Le) {
        // The mark goes straight to the file, because EncodedWriter would take FF for the start of
        // a two-byte sequence.
        file << "\xFF\xFE";
    }
    EncodedWriter out(file, options.encoding);
    // Base64 with line breaks is about 1.37 times the content.
    const std::size_t perEntry =
        options.approximateBytes / (options.entries == 0 ? 1 : options.entries);
    // With the default options an entry gets 2160 bytes, which leaves (2160 - 100) * 100 / 137 =
    // 1503 bytes of content. The sum is in UTF-8 terms; a UTF-16LE file comes out about twice as
    // large.
    const std::size_t contentMean = perEntry > 160 ? (perEntry - 100) * 100 / 137 : 16;
    const std::size_t globals = options.entries * options.globalsPerHundred / 100;

    out << "<?xml version=\"1.0\" encoding=\"" << declaredName(options.encoding)
        << "\"?>\r\n<project>\r\n  <globals>\r\n";
    for (std::size_t i = 0; i < options.entries; ++i) {
        // The entries before this index went into the globals list: 5000 of 100,000 by default.
        // When the share rounds down to 0, the list closes before the first entry.
        if (i == globals) {
            out << "  </globals>\r\n  <files>\r\n";
        }
        // Sizes spread evenly around the mean: for 1503 they run from 751 to 2254.
        const std::size_t size = contentMean / 2 + generator.below(contentMean + 1);
        writeEntry(out, generator.fileName(i), generator.content(size));
    }
    // The loop never reaches the switch when all entries are globals, or when there are none, so
    // it is made here.
    if (globals == options.entries) {
        out << "  </globals>\r\n  <files>\r\n";
    }
    out << "  </files>\r\n</project>\r\n";
}

void writeSingleEntryProject(std::ostream& file, std::size_t payloadBytes, std::uint64_t seed) {
    Generator generator(seed, false);
    EncodedWriter out(file, FileEncoding::Utf8);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<project>\r\n  <files>\r\n";
    writeEntry(out, "big/entry.txt", generator.content(payloadBytes));
    out << "  </files>\r\n</project>\r\n";
}

namespace {

std::string encodingSuffix(const GeneratorOptions& options) {
    std::string suffix;
    if (options.encoding != FileEncoding::Utf8) {
        suffix += '-';
        suffix += declaredName(options.encoding);
    }
    if (options.accentedNames) {
        suffix += "-accents";
    }
    return suffix;
}

} // namespace

std::string cachedProjectFile(const std::string& folder, const GeneratorOptions& options) {
    std::filesystem::create_directories(folder);
    // The default options give project-100000-206M-1.yrt.
    const std::string path = folder + "/project-" + std::to_string(options.entries) + "-" +
                             std::to_string(options.approximateBytes >> 20) + "M-" +
                             std::to_string(options.seed) + encodingSuffix(options) + ".yrt";
    if (!std::filesystem::exists(path)) {
        // Writing under another name and renaming at the end keeps an interrupted run from leaving
        // a partial file that later runs would reuse.
        const std::string partial = path + ".part";
        {
            // The inner scope closes the stream, and so flushes it, before the rename.
            std::ofstream out(partial, std::ios::binary);
            writeProject(out, options);
        }
        std::filesystem::rename(partial, path);
    }
    return path;
}

} // namespace yrt::bench
