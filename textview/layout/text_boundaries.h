#pragma once

#include <cstddef>

namespace yrt {

class PieceTable;

// Where the caret may stand and where it goes, on the text as it is: by
// grapheme (a letter with its marks, a pair of surrogates, a flag) and by
// word, with the rules of Qt's own text fields, a line end (CR LF included)
// being one step. None of them reads more than the line it works in, and
// most read a few units around the position.
namespace boundaries {

// The next and previous places for the caret, a grapheme or a line end away;
// the position itself at the end or the start of the text.
std::size_t nextCharacter(const PieceTable& text, std::size_t position);
std::size_t previousCharacter(const PieceTable& text, std::size_t position);

// What Backspace takes away: one code point before position (a surrogate
// pair whole), or the line end before a line's start.
std::size_t previousCodePoint(const PieceTable& text, std::size_t position);

// Word steps as Ctrl+Right and Ctrl+Left take them: to the end of a run of
// letters or of punctuation and over the white space after it; to the start
// of the one before. At a line's end or start, one step to the next or the
// previous line.
std::size_t nextWord(const PieceTable& text, std::size_t position);
std::size_t previousWord(const PieceTable& text, std::size_t position);

// The word a double click selects: [start, end) around position, within its
// line; empty on an empty line.
struct Range {
    std::size_t start = 0;
    std::size_t end = 0;
};
Range wordAt(const PieceTable& text, std::size_t position);

// The nearest place for the caret at or before position.
std::size_t snapToCaretPlace(const PieceTable& text, std::size_t position);

// Whether the unit separates words for the steps above, as punctuation does.
[[nodiscard]] bool isWordSeparator(char16_t unit);

} // namespace boundaries

} // namespace yrt
