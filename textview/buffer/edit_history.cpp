/*
 * Keeps undo and redo in one list of steps, with done_ as the border between those done and those
 * undone. record drops the steps past the border and then either widens the last step through
 * merge or adds a new one. undo and redo only move the border and hand out the step they cross;
 * changing the text is left to the caller.
 */
#include "edit_history.h"

#include <iterator>

namespace yrt {

namespace {

// Appends pieces, joining a piece to the one before where it goes on in the
// same buffer.
void appendPieces(PieceTable::Pieces& to, const PieceTable::Pieces& from) {
    for (const PieceTable::Piece& piece : from) {
        if (!to.empty() && to.back().goesOnWith(piece)) {
            to.back().length += piece.length;
        } else {
            to.push_back(piece);
        }
    }
}

} // namespace

void EditHistory::record(Edit edit) {
    // Steps past done_ describe a text that this edit has just replaced, so they go before merge
    // looks at steps_.back().
    steps_.resize(done_);
    if (!sealed_ && merge(edit)) {
        return;
    }
    steps_.push_back(std::move(edit));
    done_ = steps_.size();
    sealed_ = false;
}

bool EditHistory::merge(const Edit& edit) {
    if (steps_.empty() || edit.kind == Kind::Other || steps_.back().kind != edit.kind) {
        return false;
    }
    Edit& last = steps_.back();
    switch (edit.kind) {
    // After typing 3 characters at 10, the next must come at 13.
    case Kind::Typing:
        // Each character where the last one ended, none replacing a selection.
        if (edit.removedLength != 0 || edit.position != last.position + last.insertedLength) {
            return false;
        }
        appendPieces(last.inserted, edit.inserted);
        last.insertedLength += edit.insertedLength;
        break;
    case Kind::Backspace: {
        // Each deletion just before the last.
        if (edit.insertedLength != 0 || edit.position + edit.removedLength != last.position) {
            return false;
        }
        // Backspace runs towards the start, so the newly removed text goes in front: position 2
        // with length 1 joins a last step at 3, which then starts at 2.
        PieceTable::Pieces removed = edit.removed;
        appendPieces(removed, last.removed);
        last.removed = std::move(removed);
        last.removedLength += edit.removedLength;
        last.position = edit.position;
        break;
    }
    case Kind::Delete:
        // Each deletion where the last one was.
        if (edit.insertedLength != 0 || edit.position != last.position) {
            return false;
        }
        appendPieces(last.removed, edit.removed);
        last.removedLength += edit.removedLength;
        break;
    case Kind::Other:
        return false;
    }
    // The step's before stays as it was, so one undo can restore the selection from ahead of the
    // whole run.
    last.after = edit.after;
    return true;
}

void EditHistory::clear() noexcept {
    steps_.clear();
    done_ = 0;
    sealed_ = true;
}

const EditHistory::Edit* EditHistory::undo() {
    sealed_ = true;
    if (done_ == 0) {
        return nullptr;
    }
    // Points into steps_, so it holds only until the next record or clear.
    return &steps_[--done_];
}

const EditHistory::Edit* EditHistory::redo() {
    sealed_ = true;
    if (done_ == steps_.size()) {
        return nullptr;
    }
    return &steps_[done_++];
}

} // namespace yrt
