#pragma once

#include "piece_table.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace yrt {

// Where the caret and the other end of the selection stand.
struct TextSelection {
    std::size_t anchor = 0;
    std::size_t position = 0;
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// The source view's undo and redo. An edit keeps the pieces it took away and
// the pieces it put in, never a copy of the text, so undoing the deletion of
// a whole 64 MB text costs nothing but a few pieces.
//
// Typing merges into one step for as long as each character follows the
// last, as does a run of Backspace or of Delete; anything else that happens
// in between (a caret move, a paste, an undo) starts a new step.
class EditHistory {
  public:
    enum class Kind : unsigned char { Typing, Backspace, Delete, Other };

    struct Edit {
        Kind kind = Kind::Other;
        std::size_t position = 0;
        PieceTable::Pieces removed; // what [position, position + removedLength) held
        std::size_t removedLength = 0;
        PieceTable::Pieces inserted; // what stands there after the edit
        std::size_t insertedLength = 0;
        TextSelection before;
        TextSelection after;
    };

    // Records an edit done; merges it into the last step where the rules above
    // allow. Forgets what could be redone. Throws std::bad_alloc.
    void record(Edit edit);
    // The next edit starts a step of its own.
    void seal() { sealed_ = true; }
    void clear() noexcept;

    [[nodiscard]] bool canUndo() const { return done_ > 0; }
    [[nodiscard]] bool canRedo() const { return done_ < steps_.size(); }
    // The step to undo, or to redo; the caller applies it to the text.
    const Edit* undo();
    const Edit* redo();

  private:
    bool merge(const Edit& edit);

    std::vector<Edit> steps_;
    std::size_t done_ = 0; // steps_[0, done_) are done, the rest undone
    bool sealed_ = true;
};

} // namespace yrt
