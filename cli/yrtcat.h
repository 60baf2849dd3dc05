#pragma once

#include "exit_status.h"

#include <ostream>

namespace yrt {

// The whole of yrtcat, with its output streams passed in so that tests can
// run it in-process: the options read, the file loaded, the mode run.
// Returns one of the statuses above; running out of memory is told on err
// as "yrtcat: Out of memory.". A failed write to out is the caller's to
// tell: only the caller knows why it failed. outputIsTerminal: whether out
// goes to a terminal, for --color=auto.
int yrtcatMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               bool outputIsTerminal = false);

// yrtcat as a program: yrtcatMain writing to the file descriptor outFd and to
// std::cerr. A failed write ends it with kYrtcatWriteError and the line
// "yrtcat: write error: REASON", except on a pipe whose reader has gone
// (EPIPE), where it says nothing. Never throws: memory running out anywhere
// is told and gives kYrtcatOutOfMemory.
int yrtcatProgram(int argc, const char* const* argv, int outFd) noexcept;

// Writes "yrtcat: Out of memory." to a file descriptor without allocating.
void tellOutOfMemory(int fd) noexcept;

} // namespace yrt
