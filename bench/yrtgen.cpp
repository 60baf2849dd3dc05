// yrtgen: writes a generated project file for benchmarks and manual tests.
//   yrtgen [--entries N] [--size-mb M] [--seed S] OUTPUT
#include "project_generator.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    yrt::bench::GeneratorOptions options;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
            options.approximateBytes = static_cast<std::size_t>(next()) << 20;
        } else if (arg == "--seed") {
            options.seed = next();
        } else if (output.empty() && arg[0] != '-') {
            output = arg;
        } else {
            std::cerr << "usage: yrtgen [--entries N] [--size-mb M] [--seed S] OUTPUT\n";
            return 2;
        }
    }
    if (output.empty()) {
        std::cerr << "usage: yrtgen [--entries N] [--size-mb M] [--seed S] OUTPUT\n";
        return 2;
    }
    std::ofstream out(output, std::ios::binary);
    yrt::bench::writeProject(out, options);
    return out ? 0 : 1;
}
