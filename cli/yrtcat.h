#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <streambuf>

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

// The whole of yrtcat, with its output streams passed in so that tests can
// run it in-process. Returns one of the statuses above; running out of
// memory is told on err as "yrtcat: Out of memory.". A failed write to out
// is the caller's to tell: only the caller knows why it failed.
int yrtcatMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// An output buffer on a file descriptor, in storage the caller provides, that
// keeps the first write error: after one, every further write fails at once.
class FdOutputBuffer : public std::streambuf {
  public:
    FdOutputBuffer(int fd, std::span<char> storage);

    // errno of the first failed write; 0 while every write went through.
    [[nodiscard]] int error() const { return error_; }

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

  private:
    bool drain();
    bool writeAll(const char* data, std::size_t count);

    int fd_;
    int error_ = 0;
};

// yrtcat as a program: yrtcatMain writing to the file descriptor outFd and to
// std::cerr. A failed write ends it with kYrtcatWriteError and the line
// "yrtcat: write error: REASON", except on a pipe whose reader has gone
// (EPIPE), where it says nothing. Never throws: memory running out anywhere
// is told and gives kYrtcatOutOfMemory.
int yrtcatProgram(int argc, const char* const* argv, int outFd) noexcept;

// Writes "yrtcat: Out of memory." to a file descriptor without allocating.
void tellOutOfMemory(int fd) noexcept;

} // namespace yrt
