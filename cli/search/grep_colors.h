#pragma once

#include <string>
#include <string_view>

namespace yrt {

// The SGR sequences --color paints with, as grep paints: matched text in
// selected lines (ms) and in context lines (mc), file names (fn), line
// numbers (ln) and separators (se), each from grep's default unless
// GREP_COLORS sets it ("mt=" sets ms and mc at once). A capability that is
// empty paints nothing.
struct GrepColors {
    std::string selectedMatch = "01;31";
    std::string contextMatch = "01;31";
    std::string fileName = "35";
    std::string lineNumber = "32";
    std::string separator = "36";

    // The defaults with what a GREP_COLORS value sets; a capability this
    // reader does not know is passed over, and a value that is no list of
    // digits and ";" ends the reading, as grep reads it. nullptr: the
    // defaults.
    static GrepColors fromVariable(const char* value);

    // Appends text painted with sgr: "ESC[" sgr "m ESC[K" text "ESC[m ESC[K",
    // or text alone for an empty sgr.
    static void paint(std::string& out, const std::string& sgr, std::string_view text);
};

// When --color paints.
enum class ColorWhen { Never, Always, Auto };

// Whether to paint: always, never, or on a terminal when NO_COLOR is unset
// or empty and TERM is not "dumb", as grep decides auto.
bool shouldPaint(ColorWhen when, bool outputIsTerminal, const char* noColor, const char* term);

} // namespace yrt
