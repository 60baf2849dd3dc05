#pragma once

#include "byte_buffer.h"

#include <cstddef>
#include <string_view>

namespace yrt {

// The pages under a converter's output, got ready just ahead of it. Fresh
// pages cost a fault each when first written, and on our virtual machines
// faults dominate a load. Where the input lies in pages of its own (a file
// buffer) that nothing reads once converted, whole 2 MiB blocks of it
// already converted become the output's next pages: moving them costs next
// to nothing, and memory stays near the file's size (Linux 5.7 and later
// can move them so). Other pages are asked for in batches, which costs
// about half as much as faulting them.
class OutputPages {
  public:
    OutputPages() = default;
    ~OutputPages() { releaseInput(); }
    OutputPages(const OutputPages&) = delete;
    OutputPages& operator=(const OutputPages&) = delete;

    // Starts on a new run of input, after giving back what the last one
    // left. mayReuseInput: the input lies in a mapping of its own that
    // nothing reads once it is converted, except from within the last
    // piece on (the pieceStart given to prepare()).
    void start(std::string_view input, bool mayReuseInput);

    // Gets out ready for need more bytes past its size. The input before
    // pieceStart is converted; it trails the output by a piece.
    void prepare(ByteBuffer& out, std::size_t need, std::size_t pieceStart);

    // The input bytes before this offset were handed to the output; where
    // they were, they read as zeros.
    [[nodiscard]] std::size_t reusedUpTo() const { return reusedUpTo_; }

    // The input bytes before this offset are converted, and nothing reads
    // them once this run is over.
    void setDoneUpTo(std::size_t offset) { doneUpTo_ = offset; }

    // Gives back the pages of input that nothing reads any more: after a
    // UTF-16 file is converted, half of it would stay in memory for
    // nothing. Once a run; start() and the destructor call it.
    void releaseInput();

  private:
    std::string_view input_;
    // How far the pages of the output buffer have been asked for.
    const char* preparedBuffer_ = nullptr;
    std::size_t preparedUpTo_ = 0;
    bool canPopulate_ = true;
    // How far whole pages of the input have been handed to the output.
    bool reuseInput_ = false;
    std::size_t reusedUpTo_ = 0;
    // Input bytes that may go once the run is over: those of the whole
    // input that was converted, or up to where the encoding switched.
    bool inputOurs_ = false;
    std::size_t doneUpTo_ = 0;
};

} // namespace yrt
