#pragma once

#include "yrtcat.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace yrt::test {

struct YrtcatOutcome {
    int status;
    std::string out;
    std::string err;
    friend bool operator==(const YrtcatOutcome&, const YrtcatOutcome&) = default;
};

// Runs yrtcat in-process with these arguments; outputIsTerminal stands for
// an output that goes to a terminal.
inline YrtcatOutcome runYrtcatOn(std::vector<std::string> args, bool outputIsTerminal) {
    args.insert(args.begin(), "yrtcat");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        yrtcatMain(static_cast<int>(argv.size()), argv.data(), out, err, outputIsTerminal);
    return {status, out.str(), err.str()};
}

// Runs yrtcat in-process with these arguments, its output no terminal.
inline YrtcatOutcome runYrtcat(std::vector<std::string> args) {
    return runYrtcatOn(std::move(args), false);
}

} // namespace yrt::test
