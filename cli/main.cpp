#include "yrtcat.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

namespace {

// Called when an allocation fails. Memory can be so short that not even the
// exception that reports it can be made, and then the runtime would abort:
// tell the user and end here, before that can happen.
[[noreturn]] void outOfMemory() {
    yrt::tellOutOfMemory(STDERR_FILENO);
    std::_Exit(yrt::kYrtcatOutOfMemory);
}

} // namespace

int main(int argc, char** argv) {
    std::set_new_handler(outOfMemory);
    return yrt::yrtcatProgram(argc, argv, STDOUT_FILENO);
}
