#include "element_text.h"

#include "utf8.h"
#include "xml_references.h"

#include <cstring>

namespace yrt {

std::string GetNodeText(const XmlElement* node) {
    if (node == nullptr || !node->hasText()) {
        return {};
    }
    return elementText(node->rawText(), node->rawTextHasReferences());
}

namespace {

// Copies a run without references, turning CR LF and lone CR into LF.
char* copyNormalisingLineEnds(const char* p, const char* end, char* out) {
    while (p < end) {
        const auto* cr =
            static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
        if (cr == nullptr) {
            std::memcpy(out, p, static_cast<std::size_t>(end - p));
            return out + (end - p);
        }
        std::memcpy(out, p, static_cast<std::size_t>(cr - p));
        out += cr - p;
        *out++ = '\n';
        p = cr + 1;
        if (p < end && *p == '\n') {
            ++p;
        }
    }
    return out;
}

// The general case: references replaced first, then line ends normalised,
// so that "&#13;&#10;" becomes a single LF too.
char* copyReplacingReferences(const char* p, const char* end, char* out) {
    bool afterCr = false;
    while (p < end) {
        // A byte of the file is copied as it is; a reference gives a
        // character, written in UTF-8.
        char32_t code = static_cast<unsigned char>(*p);
        bool fromReference = false;
        if (*p == '&') {
            const Reference reference = parseReference(p, end);
            fromReference = reference.length != 0; // the parser lets no bad one through
            if (fromReference) {
                code = reference.code;
                p += reference.length;
            }
        }
        if (!fromReference) {
            ++p;
        }
        if (code == U'\n' && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = code == U'\r';
        if (afterCr) {
            code = U'\n';
        }
        if (fromReference) {
            out += utf8::encode(code, out);
        } else {
            *out++ = static_cast<char>(code);
        }
    }
    return out;
}

// Appends the element text of a run as written to out.
void appendElementText(std::string& out, std::string_view raw, bool hasReferences) {
    // Neither rule makes a run longer: every reference is longer than the
    // UTF-8 form of its character.
    const std::size_t start = out.size();
    out.resize(start + raw.size());
    char* const first = out.data() + start;
    const char* const end = raw.data() + raw.size();
    char* const last = hasReferences ? copyReplacingReferences(raw.data(), end, first)
                                     : copyNormalisingLineEnds(raw.data(), end, first);
    out.resize(start + static_cast<std::size_t>(last - first));
    // Text as written may hold ill-formed UTF-8; what we hand out never does.
    if (utf8::firstInvalid(std::string_view(out).substr(start)) != out.size() - start) {
        std::string text = out.substr(start);
        utf8::repair(text);
        out.resize(start);
        out += text;
    }
}

} // namespace

void appendNodeText(std::string& out, const XmlElement* node) {
    if (node != nullptr && node->hasText()) {
        appendElementText(out, node->rawText(), node->rawTextHasReferences());
    }
}

std::string elementText(std::string_view rawText, bool hasReferences) {
    std::string text;
    appendElementText(text, rawText, hasReferences);
    return text;
}

bool textIsAsWritten(const XmlElement* element, std::string_view raw) {
    return !element->rawTextHasReferences() &&
           (raw.empty() || std::memchr(raw.data(), '\r', raw.size()) == nullptr) &&
           utf8::firstInvalid(raw) == raw.size();
}

bool elementTextEquals(const XmlElement* element, std::string_view name) {
    // Most names differ in their first character, and an ASCII character
    // other than CR, "&" or "<" (which ends the run) reads as itself: then
    // the first byte of the run decides without measuring it.
    if (element->hasText() && !name.empty()) {
        const char first = element->rawTextData()[0];
        if ((first & 0x80) == 0 && first != '\r' && first != '&' && first != '<' &&
            first != name.front()) {
            return false;
        }
    }
    const std::string_view raw = element->rawText();
    return textIsAsWritten(element, raw) ? raw == name : GetNodeText(element) == name;
}

} // namespace yrt
