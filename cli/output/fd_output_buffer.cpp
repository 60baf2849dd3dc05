/*
 * Collects characters in the caller's storage and passes them to a file descriptor with write(2).
 * Small pieces are copied in; a full buffer, a flush or a piece larger than the room left empties
 * it through drain and writeAll. Both share error_, which once set stops every later write.
 * Destruction drains nothing, so the stream has to be flushed before that.
 */
#include "fd_output_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace yrt {

FdOutputBuffer::FdOutputBuffer(int fd, std::span<char> storage) : fd_(fd) {
    setp(storage.data(), storage.data() + storage.size());
}

bool FdOutputBuffer::writeAll(const char* data, std::size_t count) {
    while (count > 0 && error_ == 0) {
        const ssize_t written = ::write(fd_, data, count);
        if (written < 0) {
            // EINTR means a signal came before any byte was taken, so the same bytes are offered
            // again; any other errno is kept and ends the loop.
            if (errno != EINTR) {
                error_ = errno;
            }
            continue;
        }
        // write may take less than offered: with 60 of 100 bytes taken, the next turn offers the
        // last 40.
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return error_ == 0;
}

bool FdOutputBuffer::drain() {
    const bool written = writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // Emptied even after a failed write; error_ is what tells of the loss.
    setp(pbase(), epptr());
    return written;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type ch) {
    if (!drain()) {
        return traits_type::eof();
    }
    // An eof argument asks for the drain alone; not_eof turns it into a value that does not read
    // as failure.
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    if (pbase() == epptr()) { // no storage: every character goes out alone
        const char c = traits_type::to_char_type(ch);
        return writeAll(&c, 1) ? ch : traits_type::eof();
    }
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize count) {
    // Without this, a small piece would still be copied in and counted as written after an error.
    if (error_ != 0) {
        return 0;
    }
    const auto room = epptr() - pptr();
    if (count <= room) {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    // Too much for the buffer: what it holds goes first, then this piece
    // straight from where it lies.
    if (!drain() || !writeAll(data, static_cast<std::size_t>(count))) {
        return 0;
    }
    return count;
}

int FdOutputBuffer::sync() {
    return drain() ? 0 : -1;
}

} // namespace yrt
