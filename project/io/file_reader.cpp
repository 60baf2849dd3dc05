#include "file_reader.h"

#include "mapped_file.h"
#include "memory_pages.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

namespace yrt {

namespace {

// A shared whole-file lock that belongs to this open file description; it
// conflicts with any other process's write lock, record or OFD alike.
// Returns false only when a writer holds the file.
bool lockForReading(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        return true;
    }
    // A file system without lock support cannot tell us about writers.
    return errno != EAGAIN && errno != EACCES;
}

// A BSD lock taken for writing (flock -x) conflicts with a shared one; we
// hold ours while we read, like the record lock.
bool flockForReading(int fd) {
    return flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// Linux grants a read lease only while no one has the file open for writing,
// locked or not. Taken as a check and given back at once. Should a writer
// open the file in that instant, the lease break is signalled with SIGURG,
// whose default is to be ignored, not with SIGIO, whose default ends us.
// Where no lease can be had (not our file, a file system without leases)
// the locks decide.
bool noWriterHoldsItOpen(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return true;
    }
    if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        return errno != EAGAIN;
    }
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return true;
}

[[noreturn]] void throwReadError(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), "Cannot read file " + path);
}

// Opens a project file for reading and takes the shared locks; the
// descriptor, or nothing with why filled in.
std::optional<UniqueFd> openForReading(const std::string& path, OpenRefusal* why,
                                       std::size_t& size) {
    const auto refuse = [why](OpenRefusal::Reason reason, int error) -> std::optional<UniqueFd> {
        if (why != nullptr) {
            *why = {reason, error};
        }
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer. It
    // changes nothing for the regular files we go on to read.
    std::optional<UniqueFd> file(
        std::in_place, ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file->get() < 0) {
        return refuse(OpenRefusal::Reason::CannotOpen, errno);
    }
    struct stat info {};
    if (fstat(file->get(), &info) != 0) {
        return refuse(OpenRefusal::Reason::CannotOpen, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse(OpenRefusal::Reason::CannotOpen, S_ISDIR(info.st_mode) ? EISDIR : 0);
    }
    if (!lockForReading(file->get()) || !flockForReading(file->get()) ||
        !noWriterHoldsItOpen(file->get())) {
        return refuse(OpenRefusal::Reason::LockedForWriting, 0);
    }
    size = static_cast<std::size_t>(info.st_size);
    return file;
}

ByteBuffer readWholeFile(int fd, std::size_t size, const std::string& path,
                         ByteBuffer::Pages pages = ByteBuffer::Pages::Huge) {
    // One byte more than the size we were told, so growth shows at once.
    ByteBuffer buffer(size + 1, pages);
    buffer.prefault(size);
    std::size_t filled = 0;
    for (;;) {
        if (filled == buffer.capacity()) {
            ByteBuffer larger(buffer.capacity() * 2, pages);
            std::memcpy(larger.data(), buffer.data(), filled);
            buffer = std::move(larger);
        }
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.capacity() - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwReadError(errno, path);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    buffer.setSize(filled);
    return buffer;
}

} // namespace

ByteBuffer readStream(int fd, const std::string& name) {
    // Most project files a pipe brings are small; the buffer doubles from
    // here, as a file's does when it grows.
    constexpr std::size_t kFirstGuess = std::size_t{64} * 1024;
    return readWholeFile(fd, kFirstGuess, name);
}

std::optional<ByteBuffer> readProjectFile(const std::string& path, OpenRefusal* why) {
    std::size_t size = 0;
    const std::optional<UniqueFd> file = openForReading(path, why, size);
    if (!file) {
        return std::nullopt;
    }
    return readWholeFile(file->get(), size, path);
}

std::optional<ByteBuffer> mapProjectFile(const std::string& path, const std::string& changedMessage,
                                         OpenRefusal* why,
                                         const std::function<void()>& afterMapping) {
    std::size_t size = 0;
    std::optional<UniqueFd> file = openForReading(path, why, size);
    if (!file) {
        return std::nullopt;
    }
    std::unique_ptr<MappedFile> mapped;
    try {
        mapped = MappedFile::create(file->get(), size, changedMessage);
    } catch (const std::system_error& error) {
        throwReadError(error.code().value(), path);
    }
    if (!mapped) {
        // Another file is mapped: several at once, as yrtcat reads them.
        // Fresh huge pages come slowly on our machines, and so many of them
        // at once more slowly still (see ByteBuffer::Pages).
        return readWholeFile(file->get(), size, path, ByteBuffer::Pages::Small);
    }
    file->release(); // the mapping holds it now
    if (afterMapping) {
        afterMapping();
    }
    return ByteBuffer(std::move(mapped));
}

std::unique_ptr<FileReadAhead> FileReadAhead::open(const std::string& path, OpenRefusal* why,
                                                   std::function<void()> afterOpening) {
    std::size_t size = 0;
    std::optional<UniqueFd> file = openForReading(path, why, size);
    if (!file) {
        return nullptr;
    }
    std::unique_ptr<FileReadAhead> ahead(
        new FileReadAhead(std::move(*file), size, path, std::move(afterOpening)));
    ahead->thread_ = std::thread([reader = ahead.get()] { reader->read(); });
    return ahead;
}

// One byte more than the size we were told, so growth shows at once.
FileReadAhead::FileReadAhead(UniqueFd file, std::size_t size, std::string path,
                             std::function<void()> afterOpening)
    : file_(std::move(file)), size_(size), path_(std::move(path)),
      afterOpening_(std::move(afterOpening)), buffer_(size + 1), data_(buffer_.data()),
      capacity_(buffer_.capacity()) {
    buffer_.setSize(size);
}

FileReadAhead::~FileReadAhead() {
    abandon();
}

ByteBuffer FileReadAhead::takeBuffer() {
    return std::move(buffer_);
}

void FileReadAhead::read() {
    // A huge page at a time: the pages asked for at once, then filled.
    constexpr std::size_t kBlock = kHugePage;
    if (afterOpening_) {
        afterOpening_();
    }
    std::size_t filled = 0;
    while (filled < capacity_ && !stop_.load(std::memory_order_relaxed)) {
        const std::size_t want = std::min(kBlock, capacity_ - filled);
        populateForWriting(data_ + filled, want);
        const ssize_t got = ::read(file_.get(), data_ + filled, want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            break;
        }
        if (got == 0) {
            metEnd_ = true;
            break;
        }
        filled += static_cast<std::size_t>(got);
        progress_.store(filled, std::memory_order_release);
        progress_.notify_all();
    }
    file_.reset();
    progress_.store(filled | kEnded, std::memory_order_release);
    progress_.notify_all();
}

bool FileReadAhead::waitFor(std::size_t count) {
    for (;;) {
        const std::size_t progress = progress_.load(std::memory_order_acquire);
        if ((progress & ~kEnded) >= count) {
            return true;
        }
        if ((progress & kEnded) != 0) {
            return false;
        }
        progress_.wait(progress, std::memory_order_acquire);
    }
}

void FileReadAhead::finish() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FileReadAhead::abandon() {
    stop_.store(true, std::memory_order_relaxed);
    finish();
}

bool FileReadAhead::arrivedAsTold() const {
    return error_ == 0 && metEnd_ && progress_.load(std::memory_order_acquire) == (size_ | kEnded);
}

void FileReadAhead::throwIfReadFailed() const {
    if (error_ != 0) {
        throwReadError(error_, path_);
    }
}

} // namespace yrt
