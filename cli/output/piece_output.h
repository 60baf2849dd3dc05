#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace yrt {

// Output gathered into large pieces before it goes to the stream: a stream
// write per line costs more than the line itself.
class PieceOutput {
  public:
    explicit PieceOutput(std::ostream& out) : out_(out) { text_.reserve(kPiece + 4096); }

    // What is gathered so far; append to it.
    std::string& text() { return text_; }

    // Writes what is gathered once it makes a piece. False once the stream
    // has failed: nothing more need be made, it would go nowhere either.
    bool pass() {
        if (text_.size() >= kPiece) {
            return flush();
        }
        return static_cast<bool>(out_);
    }

    // Writes what is gathered, and flushes the stream too when asked, so
    // that a line on stderr comes after the output before it.
    bool flush(bool streamToo = false) {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
        if (streamToo) {
            out_.flush();
        }
        return static_cast<bool>(out_);
    }

  private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    std::ostream& out_;
    std::string text_;
};

} // namespace yrt
