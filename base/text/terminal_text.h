#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace yrt {

// True when a control character starts at text[at]: C0 (U+0000..U+001F),
// DEL, or C1 (U+0080..U+009F) as UTF-8 writes it.
bool controlCharacterAt(std::string_view text, std::size_t at);

// Text from outside (an entry's name, a path) as it may go to a terminal, so
// that none can send an escape sequence or break a line:
//  - every byte of a control character (C0, TAB included, DEL, C1) and of
//    ill-formed UTF-8 is shown as \xHH, upper-case hex;
//  - each backslash of a run that stands right before "x" and two hex digits
//    (either case), or right before such an escape, is doubled, so that no
//    text can pass for an escape: read back, \xHH after an odd run of
//    backslashes is one byte, and before "x" and two hex digits an even run
//    is half as many backslashes. Other backslashes, the folder separators
//    of names among them, stay single;
//  - everything else stays as it is.
std::string escapeForTerminal(std::string_view text);

// The same, appended to out.
void appendEscapedForTerminal(std::string& out, std::string_view text);

} // namespace yrt
