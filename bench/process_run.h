#pragma once

#include <string>
#include <vector>

namespace yrt::bench {

// A program to run as a whole process, as a user's shell would.
struct ProcessCommand {
    std::vector<std::string> argv;    // argv[0] looked up on PATH
    std::string folder;               // where it runs; empty: here
    std::string locale;               // LC_ALL for it; empty: as ours
    std::string output = "/dev/null"; // its stdout, made or emptied
};

struct ProcessRun {
    double wall = 0; // seconds from spawn to reaping
    double cpu = 0;  // user + system seconds of the child
    int status = 0;  // the exit status, -1 when a signal ended it
};

// Runs the command once and times it; throws when it cannot be started.
ProcessRun runProcess(const ProcessCommand& command);

} // namespace yrt::bench
