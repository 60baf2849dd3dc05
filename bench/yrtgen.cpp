// yrtgen: writes a generated project file for benchmarks and manual tests.
//   yrtgen [--entries N] [--size-mb M] [--seed S] [--encoding E] [--accents] OUTPUT
// E is utf-8 (the default), utf-16 (UTF-16LE with its mark) or windows-1252.
#include "project_generator.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {
const char* const kUsage = "usage: yrtgen [--entries N] [--size-mb M] [--seed S] "
                           "[--encoding utf-8|utf-16|windows-1252] [--accents] OUTPUT\n";
} // namespace

// Reads the arguments from left to right into one options object, then hands it to the generator
// with the open stream; a bad command line exits with 2 before the output is opened.
int main(int argc, char** argv) {
    yrt::bench::GeneratorOptions options;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value it reads, so the loop does not take that value for an argument
        // of its own.
        const auto next = [&]() -> unsigned long long {
            if (i + 1 >= argc) {
                std::cerr << "yrtgen: " << arg << " needs a value\n";
                std::exit(2);
            }
            return std::strtoull(argv[++i], nullptr, 10);
        };
        if (arg == "--entries") {
            options.entries = next();
        } else if (arg == "--size-mb") {
            // The shift turns megabytes into bytes: 3 becomes 3 * 1,048,576 = 3,145,728.
            options.approximateBytes = static_cast<std::size_t>(next()) << 20;
        } else if (arg == "--seed") {
            options.seed = next();
        } else if (arg == "--encoding" && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name == "utf-16") {
                options.encoding = yrt::bench::FileEncoding::Utf16Le;
            } else if (name == "windows-1252") {
                options.encoding = yrt::bench::FileEncoding::Windows1252;
            } else if (name != "utf-8") {
                std::cerr << "yrtgen: unknown encoding " << name << "\n";
                return 2;
            }
        } else if (arg == "--accents") {
            options.accentedNames = true;
        } else if (output.empty() && arg[0] != '-') {
            output = arg;
        } else {
            // Also reached by a second output name, and by --encoding as the last argument, since
            // its test needs a value after it.
            std::cerr << kUsage;
            return 2;
        }
    }
    if (output.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    // Text mode on Windows would add a byte before each 0x0A, which would split UTF-16 units.
    std::ofstream out(output, std::ios::binary);
    yrt::bench::writeProject(out, options);
    return out ? 0 : 1;
}
