#pragma once

// The caption rule as written: the caption pattern run by PCRE2 on a
// selection key, for tests to hold the product's captions, which it takes
// from the names alone, against.

#include <optional>
#include <string_view>

namespace yrt::reference {

// Capture group 1 of the leftmost match of .*\[name="(.*?)"\] in key,
// compiled with UTF and any-newline semantics, matched from the start with
// no empty match; nothing when there is no match, or when key is no UTF-8.
// Matched without PCRE2's step limits; throws std::runtime_error when PCRE2
// still gives up, so that no test compares against a guess.
std::optional<std::string_view> keyCaptionMatch(std::string_view key);

// The match, or else the key's name up to its first line break (LF, CR, VT,
// FF, NEL, LINE or PARAGRAPH SEPARATOR, as UTF-8 bytes).
std::string_view keyCaption(std::string_view key);

} // namespace yrt::reference
