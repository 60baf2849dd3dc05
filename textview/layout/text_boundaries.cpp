#include "text_boundaries.h"

#include "piece_table.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace yrt::boundaries {

namespace {

// Units read around a position to find grapheme boundaries; a cluster
// longer than that makes the window grow.
constexpr std::size_t kWindow = 256;

QString read(const PieceTable& text, std::size_t from, std::size_t to) {
    QString string(static_cast<qsizetype>(to - from), Qt::Uninitialized);
    text.read(from, to, reinterpret_cast<char16_t*>(string.data()));
    return string;
}

bool isSpace(char16_t unit) {
    return QChar::isSpace(unit);
}

// Units of [from, to) from the last one back, until stop says so; returns
// where it stopped (from if it never did).
template <class Stop>
std::size_t scanBackward(const PieceTable& text, std::size_t from, std::size_t to, Stop&& stop) {
    char16_t buffer[kWindow];
    while (to > from) {
        const std::size_t begin = to > from + kWindow ? to - kWindow : from;
        text.read(begin, to, buffer);
        for (std::size_t i = to - begin; i > 0; --i) {
            if (stop(buffer[i - 1])) {
                return begin + i;
            }
        }
        to = begin;
    }
    return from;
}

// The same forward: where the first unit that stops it stands.
template <class Stop>
std::size_t scanForward(const PieceTable& text, std::size_t from, std::size_t to, Stop&& stop) {
    std::size_t at = from;
    bool stopped = false;
    text.forEachSpan(from, to, [&](std::u16string_view span) {
        if (stopped) {
            return;
        }
        for (const char16_t unit : span) {
            if (stop(unit)) {
                stopped = true;
                return;
            }
            ++at;
        }
    });
    return at;
}

bool isWordUnit(char16_t unit) {
    return !isSpace(unit) && !isWordSeparator(unit);
}

// The word end from position on, within the line: a run of separators, or
// a run of word units.
std::size_t endOfWord(const PieceTable& text, std::size_t position, std::size_t lineEnd) {
    if (position >= lineEnd) {
        return position;
    }
    if (isWordSeparator(text.at(position))) {
        return scanForward(text, position, lineEnd, [](char16_t u) { return !isWordSeparator(u); });
    }
    return scanForward(text, position, lineEnd, [](char16_t u) { return !isWordUnit(u); });
}

// A word step back within the line, as from the word's end to its start.
std::size_t wordStartBefore(const PieceTable& text, std::size_t position, std::size_t lineStart) {
    position = scanBackward(text, lineStart, position, [](char16_t u) { return !isSpace(u); });
    if (position > lineStart && isWordSeparator(text.at(position - 1))) {
        return scanBackward(text, lineStart, position,
                            [](char16_t u) { return !isWordSeparator(u); });
    }
    return scanBackward(text, lineStart, position, [](char16_t u) { return !isWordUnit(u); });
}

} // namespace

bool isWordSeparator(char16_t unit) {
    constexpr std::u16string_view kSeparators = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
    return kSeparators.find(unit) != std::u16string_view::npos;
}

std::size_t nextCharacter(const PieceTable& text, std::size_t position) {
    position = snapToCaretPlace(text, position);
    const std::size_t lineEnd = text.lineEnd(position);
    if (position >= lineEnd) {
        return position + text.lineEndLength(lineEnd);
    }
    const std::size_t lineStart = text.lineStart(position);
    const std::size_t from = position - lineStart > kWindow ? position - kWindow : lineStart;
    for (std::size_t reach = kWindow;; reach *= 2) {
        const std::size_t to = std::min(lineEnd, position + reach);
        const QString window = read(text, from, to);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
        finder.setPosition(static_cast<qsizetype>(position - from));
        const qsizetype next = finder.toNextBoundary();
        // The window's end is a boundary only where the line ends.
        if (next > 0 && (static_cast<std::size_t>(next) < to - from || to == lineEnd)) {
            return from + static_cast<std::size_t>(next);
        }
        if (to == lineEnd) {
            return lineEnd;
        }
    }
}

std::size_t previousCharacter(const PieceTable& text, std::size_t position) {
    position = snapToCaretPlace(text, position);
    if (position == 0) {
        return 0;
    }
    const std::size_t lineStart = text.lineStart(position);
    if (position == lineStart) {
        return text.lineEnd(position - 1);
    }
    for (std::size_t reach = kWindow;; reach *= 2) {
        const std::size_t from = position - lineStart > reach ? position - reach : lineStart;
        const QString window = read(text, from, position);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
        finder.setPosition(window.size());
        const qsizetype previous = finder.toPreviousBoundary();
        // The window's start is a boundary only where the line starts.
        if (previous > 0 || (previous == 0 && from == lineStart)) {
            return from + static_cast<std::size_t>(previous);
        }
        if (from == lineStart) {
            return lineStart;
        }
    }
}

std::size_t previousCodePoint(const PieceTable& text, std::size_t position) {
    position = snapToCaretPlace(text, position);
    if (position == 0) {
        return 0;
    }
    const std::size_t lineStart = text.lineStart(position);
    if (position == lineStart) {
        return text.lineEnd(position - 1);
    }
    if (position - lineStart >= 2 && QChar::isLowSurrogate(text.at(position - 1)) &&
        QChar::isHighSurrogate(text.at(position - 2))) {
        return position - 2;
    }
    return position - 1;
}

std::size_t nextWord(const PieceTable& text, std::size_t position) {
    position = snapToCaretPlace(text, position);
    const std::size_t lineEnd = text.lineEnd(position);
    if (position >= lineEnd) {
        return position + text.lineEndLength(lineEnd);
    }
    position = endOfWord(text, position, lineEnd);
    return scanForward(text, position, lineEnd, [](char16_t u) { return !isSpace(u); });
}

std::size_t previousWord(const PieceTable& text, std::size_t position) {
    position = snapToCaretPlace(text, position);
    if (position == 0) {
        return 0;
    }
    const std::size_t lineStart = text.lineStart(position);
    if (position == lineStart) {
        return text.lineEnd(position - 1);
    }
    return wordStartBefore(text, position, lineStart);
}

Range wordAt(const PieceTable& text, std::size_t position) {
    position = snapToCaretPlace(text, position);
    const std::size_t lineStart = text.lineStart(position);
    const std::size_t lineEnd = text.lineEnd(position);
    std::size_t start = position;
    // Back to the start of the word the position is in or just after, unless
    // the line ends after white space or punctuation.
    if (position > lineStart) {
        const char16_t before = text.at(position - 1);
        if (position < lineEnd || (!isSpace(before) && !isWordSeparator(before))) {
            start = wordStartBefore(text, std::min(position + 1, lineEnd), lineStart);
        }
    }
    return {start, endOfWord(text, start, lineEnd)};
}

std::size_t snapToCaretPlace(const PieceTable& text, std::size_t position) {
    position = std::min(position, text.size());
    return text.insideLineEnd(position) ? position - 1 : position;
}

} // namespace yrt::boundaries
