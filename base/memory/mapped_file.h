#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace yrt {

// A regular file mapped privately where a parser reads it, with
// ByteBuffer::kPadding readable zero bytes after its last byte, together
// with the open descriptor (and so the locks taken on it). Unmapped and
// closed when destroyed.
//
// A mapping lets another program change the bytes under us, and reading a
// page that a truncation took away raises SIGBUS. While a MappedFile lives,
// such a fault ends the process: the message given is written to standard
// error and the status is 1. Only one MappedFile guards the process at a
// time; create() answers nothing while another lives, and the caller reads
// the file instead.
class MappedFile {
  public:
    // Maps the first size bytes of descriptor, an open regular file, and on
    // success takes the descriptor over. Returns nullptr while another
    // MappedFile lives. Throws std::bad_alloc when memory or address space
    // runs out and std::system_error when the mapping fails otherwise; the
    // descriptor then stays the caller's, as it does after a nullptr.
    static std::unique_ptr<MappedFile> create(int descriptor, std::size_t size,
                                              std::string changedMessage);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Read-only pages: nothing writes there, and no converter takes them
    // over as its output, since the first write to each would copy it.
    [[nodiscard]] char* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }

  private:
    MappedFile() = default;

    int descriptor_ = -1;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mappingLength_ = 0;
    std::string changedMessage_; // read by the signal handler while we live
};

} // namespace yrt
