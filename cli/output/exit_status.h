#pragma once

namespace yrt {

// yrtcat's exit statuses.
enum YrtcatStatus : int {
    kYrtcatSuccess = 0,
    kYrtcatLoadFailed = 1,  // the file does not load
    kYrtcatUsage = 2,       // a usage error, or no entry with that index
    kYrtcatUndecodable = 3, // the entry's content is no valid Base64
    kYrtcatWriteError = 4,  // the output could not be written
    kYrtcatRefusedName = 5, // --extract refused a name
    kYrtcatOutOfMemory = 6, // memory ran out
};

} // namespace yrt
