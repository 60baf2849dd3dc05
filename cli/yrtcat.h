#pragma once

#include <ostream>

namespace yrt {

// The whole of yrtcat, with its output streams passed in so that tests can
// run it in-process. Returns the exit status:
//   0 success, 1 the file does not load, 2 usage error or no entry with that
//   index, 3 the entry's content does not decode.
int yrtcatMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace yrt
