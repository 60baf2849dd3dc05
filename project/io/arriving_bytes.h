#pragma once

#include <cstddef>
#include <stdexcept>

namespace yrt {

// The bytes of a buffer handed to the parser before all of them are there:
// a file still being read into it by another thread, front to back. The
// parser waits for what it is about to read, so that a file in an encoding
// it converts is converted while the rest of it is read.
class ArrivingBytes {
  public:
    ArrivingBytes() = default;
    virtual ~ArrivingBytes() = default;
    ArrivingBytes(const ArrivingBytes&) = delete;
    ArrivingBytes& operator=(const ArrivingBytes&) = delete;

    // Waits until the buffer's first count bytes are there. False when they
    // never will be: the file ended before them, or reading it failed.
    virtual bool waitFor(std::size_t count) = 0;

    // Waits for the arrival to end, at the end of the file or where reading
    // failed: nothing writes into the buffer after this, and it may go.
    // Once is enough; again does nothing.
    virtual void finish() = 0;

    // The same, but stops the arrival first: for a parse that cannot go on.
    virtual void abandon() = 0;
};

// Thrown by the parser when bytes it waits for never arrive; whoever
// handed it the bytes then asks why.
class BytesDidNotArrive : public std::runtime_error {
  public:
    BytesDidNotArrive() : std::runtime_error("bytes of the file did not arrive") {}
};

} // namespace yrt
