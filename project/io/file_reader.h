#pragma once

#include "arriving_bytes.h"
#include "byte_buffer.h"
#include "unique_fd.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace yrt {

// Why a file was not opened for reading.
struct OpenRefusal {
    enum class Reason : unsigned char {
        CannotOpen,       // missing, access denied, not a regular file
        LockedForWriting, // another program holds the file open for writing
    };
    Reason reason = Reason::CannotOpen;
    int systemError = 0; // errno for CannotOpen; 0 for a file that is no regular file
};

// Reads a whole project file into memory.
//
// Returns nothing when the file cannot be opened for reading: it is missing,
// access is denied, it is not a regular file (after links are followed), or
// another program has it open for writing: a write lock (record, OFD or
// BSD), or, where Linux lets us ask, any open for writing at all. While the file is read we hold a
// shared lock on it, so a cooperating writer sees that we read. The file is
// closed before this returns.
//
// A failure to read after a successful open is no answer of that kind: it is
// thrown as std::system_error.
//
// why, when given, receives the reason for nothing.
std::optional<ByteBuffer> readProjectFile(const std::string& path, OpenRefusal* why = nullptr);

// Reads what a descriptor that is no regular file gives (a pipe, a
// terminal, a socket, standard input) to its end, into memory of our own,
// as a file is read: the buffer doubles as it fills. Throws
// std::system_error naming name when a read fails, std::bad_alloc when
// memory runs out.
ByteBuffer readStream(int fd, const std::string& name);

// The same file, opened and refused alike, mapped where it lies instead of
// copied (see MappedFile): the buffer keeps the file open and its shared
// locks held for as long as it lives, and a read of bytes that another
// program cut off the file meanwhile ends the process with changedMessage,
// the caller's own words, on standard error and status 1. The file's size is taken when it is
// opened: what is appended later is not seen. While another mapped file
// lives, the file is read into memory instead. Throws std::bad_alloc when
// memory or address space runs out, std::system_error when the mapping
// fails otherwise.
//
// afterMapping, when given, runs once the file is mapped (tests change the
// file there).
std::optional<ByteBuffer> mapProjectFile(const std::string& path, const std::string& changedMessage,
                                         OpenRefusal* why = nullptr,
                                         const std::function<void()>& afterMapping = {});

// The same file, opened and refused alike, read into fresh memory by a
// thread of its own a block at a time, while the caller works on what has
// arrived: a file the parser converts (UTF-16 is twice the size of its
// text) is then converted while the rest of it is read, and its bytes are
// converted while they are still in the cache. The buffer is sized as the
// file was when it was opened; a file that turns out shorter or longer
// than that changed while it was read, and arrivedAsTold() says so, for
// the caller to read it again. While the file is read we hold the shared
// lock on it; it is closed when the reading ends.
class FileReadAhead final : public ArrivingBytes {
  public:
    // Nothing when the file cannot be opened for reading, with why filled
    // in as readProjectFile does. Throws std::bad_alloc. afterOpening, when
    // given, runs on the reading thread before the first byte is read
    // (tests change the file there).
    static std::unique_ptr<FileReadAhead> open(const std::string& path, OpenRefusal* why = nullptr,
                                               std::function<void()> afterOpening = {});
    ~FileReadAhead() override;
    FileReadAhead(const FileReadAhead&) = delete;
    FileReadAhead& operator=(const FileReadAhead&) = delete;

    // The buffer the bytes arrive in, of the size the file was told to have;
    // once. Whoever takes it calls finish() before it goes.
    ByteBuffer takeBuffer();

    bool waitFor(std::size_t count) override;
    void finish() override;
    void abandon() override;

    // After finish(): whether the whole file arrived, of the size it was
    // told to have.
    [[nodiscard]] bool arrivedAsTold() const;
    // After finish(): throws std::system_error where reading failed.
    void throwIfReadFailed() const;

  private:
    FileReadAhead(UniqueFd file, std::size_t size, std::string path,
                  std::function<void()> afterOpening);
    void read();

    // The arrived byte count, with kEnded set once nothing more comes: one
    // value to wait on.
    static constexpr std::size_t kEnded = ~(~std::size_t{0} >> 1);

    UniqueFd file_; // closed as soon as the reading ends
    std::size_t size_;
    std::string path_;
    std::function<void()> afterOpening_;
    ByteBuffer buffer_;
    char* data_;
    std::size_t capacity_;
    std::atomic<std::size_t> progress_{0};
    std::atomic<bool> stop_{false};
    // Written before kEnded is.
    int error_ = 0;
    bool metEnd_ = false; // the end of the file, not the end of the buffer
    std::thread thread_;
};

} // namespace yrt
