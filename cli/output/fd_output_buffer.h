#pragma once

#include <cstddef>
#include <span>
#include <streambuf>

namespace yrt {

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

} // namespace yrt
