#include "mapped_file.h"

#include "byte_buffer.h"
#include "memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>

namespace yrt {

namespace {

// The state of the SIGBUS handler, the one piece of global state here: a
// signal handler can reach nothing else. Written only while no handler of
// ours is installed, so the handler always sees it whole.
struct BusErrorGuard {
    std::atomic<bool> taken{false};
    const char* message = nullptr;
    std::size_t messageLength = 0;
    struct sigaction previous {};
};

// The signal handler's state: one for the process, changed only while no
// mapped file lives.
BusErrorGuard guard; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// A read past the end of a file that shrank after it was mapped. Only
// async-signal-safe calls: write and _exit. Any other SIGBUS (a misaligned
// access, a memory error, one sent by kill) goes to the handler that was
// there before ours.
void onBusError(int signal, siginfo_t* info, void* /*context*/) {
    if (info != nullptr && info->si_code == BUS_ADRERR) {
        const char* p = guard.message;
        std::size_t left = guard.messageLength;
        while (left > 0) {
            const ssize_t written = ::write(STDERR_FILENO, p, left);
            if (written <= 0) {
                break;
            }
            p += written;
            left -= static_cast<std::size_t>(written);
        }
        _exit(1);
    }
    sigaction(signal, &guard.previous, nullptr);
    if (info == nullptr || info->si_code <= 0) {
        raise(signal); // delivered once we return, to the previous handler
    }
    // A fault repeats when we return, and meets the previous handler.
}

} // namespace

std::unique_ptr<MappedFile> MappedFile::create(int descriptor, std::size_t size,
                                               std::string changedMessage) {
    const std::size_t page = pageSize();
    if (size > SIZE_MAX - ByteBuffer::kPadding - page) {
        throw std::bad_alloc();
    }
    if (guard.taken.exchange(true)) {
        return nullptr;
    }
    std::unique_ptr<MappedFile> file(new MappedFile());
    file->changedMessage_ = std::move(changedMessage);
    // Zero pages first, for the padding and past it; the file goes over
    // their start, and the rest of its last page reads as zeros too. From a
    // huge page's boundary, so that the page cache's large blocks of the
    // file map as one entry each instead of a fault per 64 KiB: reading a
    // 440 MB file so costs about two thirds.
    const std::size_t length = (size + ByteBuffer::kPadding + page - 1) / page * page;
    char* base = nullptr;
    try {
        base = mapFromHugePageBoundary(length, PROT_READ);
    } catch (const std::bad_alloc&) {
        guard.taken = false;
        throw; // as for any buffer: memory ran out
    }
    file->data_ = base;
    file->mappingLength_ = length;
    if (size > 0 &&
        mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, descriptor, 0) == MAP_FAILED) {
        const int error = errno;
        // The destructor unmaps, and gives the guard back.
        if (error == ENOMEM) {
            throw std::bad_alloc();
        }
        throw std::system_error(error, std::generic_category(), "Cannot map file");
    }
    file->size_ = size;

    guard.message = file->changedMessage_.data();
    guard.messageLength = file->changedMessage_.size();
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &guard.previous);
    file->descriptor_ = descriptor;
    return file;
}

MappedFile::~MappedFile() {
    if (descriptor_ >= 0) {
        sigaction(SIGBUS, &guard.previous, nullptr);
        guard.message = nullptr;
        guard.messageLength = 0;
        ::close(descriptor_);
    }
    if (data_ != nullptr) {
        munmap(data_, mappingLength_);
    }
    guard.taken = false;
}

} // namespace yrt
