#include "caption.h"

#include "byte_kernels.h"
#include "line_breaks.h"
#include "selection_key.h"
#include "utf8.h"

#include <algorithm>
#include <cstring>

namespace yrt {

namespace {

// The first line break at or after from: its place, or text.size() with
// length 0 when there is none. Every line break begins with a byte that the
// suspect scan stops at, so a long line is crossed sixteen bytes a step.
std::size_t nextLineBreak(std::string_view text, std::size_t from, std::size_t& length) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = findCaptionSuspect(begin, begin + from, end); p != end;
         p = findCaptionSuspect(begin, p + 1, end)) {
        const auto at = static_cast<std::size_t>(p - begin);
        length = anyNewlineLength(text, at);
        if (length != 0) {
            return at;
        }
    }
    length = 0;
    return text.size();
}

// The last place at or before pos where what begins in text, as
// std::string_view::rfind gives it, its first byte looked for by memrchr
// rather than a comparison at every place.
std::size_t lastPlaceOf(std::string_view text, std::string_view what,
                        std::size_t pos = std::string_view::npos) {
    if (what.empty() || what.size() > text.size()) {
        return text.rfind(what, pos);
    }
    std::size_t places = std::min(pos, text.size() - what.size()) + 1;
    while (places > 0) {
        const void* const hit = memrchr(text.data(), what.front(), places);
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (text.substr(at, what.size()) == what) {
            return at;
        }
        places = at;
    }
    return std::string_view::npos;
}

// The match in the key of a name that is well-formed UTF-8. The key's lines
// are the name's: the first one starts with the key's own `[name="`, the
// last one ends with its `"]`. The pattern tries each line from the start of
// the key; on a line, the greedy .* settles on the last `[name="` that some
// `"]` on the line still follows, and the lazy group ends at the first `"]`
// after it. The first line with such an opener gives the match.
std::optional<std::string_view> matchInKey(std::string_view name) {
    std::size_t start = 0;
    for (bool firstLine = true;; firstLine = false) {
        std::size_t breakLength = 0;
        const std::size_t end = nextLineBreak(name, start, breakLength);
        const bool lastLine = breakLength == 0;
        const std::string_view line = name.substr(start, end - start);
        // The last closer on the line; on the last line, the key's own.
        const std::size_t lastClose = lastLine ? line.size() : lastPlaceOf(line, kKeyClose);
        if (lastClose != std::string_view::npos) {
            // The last opener whose group starts at or before that closer;
            // on the first line, the key's own one ahead of the name opens a
            // group at the name's start.
            std::size_t group = std::string_view::npos;
            if (lastClose >= kKeyOpen.size()) {
                const std::size_t open = lastPlaceOf(line, kKeyOpen, lastClose - kKeyOpen.size());
                if (open != std::string_view::npos) {
                    group = open + kKeyOpen.size();
                }
            }
            if (group == std::string_view::npos && firstLine) {
                group = 0;
            }
            if (group != std::string_view::npos) {
                const std::size_t close = line.find(kKeyClose, group);
                return line.substr(group,
                                   (close == std::string_view::npos ? line.size() : close) - group);
            }
        }
        if (lastLine) {
            return std::nullopt;
        }
        start = end + breakLength;
    }
}

} // namespace

std::optional<std::string_view> nameCaptionMatch(std::string_view name) {
    if (utf8::firstInvalid(name) != name.size()) {
        return std::nullopt;
    }
    if (nameIsCaption(name)) {
        return name;
    }
    return matchInKey(name);
}

std::string_view nameCaption(std::string_view name) {
    // A name that is no UTF-8 matches nothing, and then shows up to its
    // first line break: with none, whole, as a name that is its own caption.
    if (nameIsCaption(name)) {
        return name;
    }
    if (utf8::firstInvalid(name) == name.size()) {
        if (const auto match = matchInKey(name)) {
            return *match;
        }
    }
    std::size_t length = 0;
    return name.substr(0, nextLineBreak(name, 0, length));
}

// With no "[" in the name, the key's only "[name=\"" is the one before it;
// with no quote, the first "\"]" after that is the key's end; with no line
// break the key is one line. The pattern then captures the name whole.
bool nameIsCaption(std::string_view name) {
    const char* const begin = name.data();
    const char* const end = begin + name.size();
    for (const char* p = findCaptionSuspect(begin, begin, end); p != end;
         p = findCaptionSuspect(begin, p + 1, end)) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '[' || c == '"' ||
            anyNewlineLength(name, static_cast<std::size_t>(p - begin)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace yrt
