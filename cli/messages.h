#pragma once

#include "code_page.h"
#include "load_error.h"

#include <string>
#include <string_view>

namespace yrt {

// yrtcat's words for what the core answers, every name and path in them as
// escapeForTerminal shows it. Each line ends with an LF.

// A file that does not load: "yrtcat: Failed to load YRT file", then
// "yrtcat: FILE:LINE:COLUMN: reason", or "yrtcat: FILE: reason" when there
// is no place to show. Another program that loads projects says its own
// name for yrtcat's.
std::string loadFailureLines(std::string_view path, const LoadError& why,
                             std::string_view program = "yrtcat");

// What ends yrtcat when another program cuts the mapped file short:
// "yrtcat: FILE changed while it was read".
std::string changedWhileReadLine(std::string_view path);

// A YRT_CODE_PAGE that names no code page we read: "yrtcat:
// YRT_CODE_PAGE=VALUE is no code page this program reads; using N". Empty
// when the choice ignored nothing.
std::string codePageWarning(const CodePageChoice& choice);

} // namespace yrt
