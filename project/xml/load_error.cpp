/*
 * Turns a LoadError into a single English sentence. The switch on the error's kind either returns
 * fixed wording or joins literals with the fields that kind uses, such as the names, the opening
 * position, the errno value or the character code. The error's own position is left out, so a
 * caller that wants it must add it.
 */
#include "load_error.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace yrt {

namespace {

std::string position(const TextPosition& at) {
    std::string text = std::to_string(at.line);
    text += ':';
    text += std::to_string(at.column);
    return text;
}

// Pieces joined by appending: GCC 12 warns falsely about chains of "+" here.
std::string join(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) {
        // Copies each piece, so views of temporaries, such as the string from position(), need to
        // live only until join returns.
        text += piece;
    }
    return text;
}

std::string codePoint(char32_t code) {
    // LoadError saturates its code at 0x110000, so the number originally written is lost and can't
    // be printed.
    if (code > 0x10FFFF) {
        return "a number beyond U+10FFFF";
    }
    char text[16];
    // Pads to at least four hex digits: 0x1 gives "U+0001", 0x10FFFF gives "U+10FFFF", well within
    // the buffer.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

} // namespace

std::string describe(const LoadError& error) {
    switch (error.kind) {
    case LoadErrorKind::None:
        return "loaded";
    case LoadErrorKind::CannotOpen:
        // A systemError of 0 means no system call failed, so strerror would have nothing useful to
        // say.
        return join({"cannot open the file: ", error.systemError != 0
                                                   ? std::strerror(error.systemError)
                                                   : "not a regular file"});
    case LoadErrorKind::LockedForWriting:
        return "another program holds the file open for writing";
    case LoadErrorKind::NoElement:
        return "the document holds no element";
    case LoadErrorKind::ElementOpenAtEnd:
        return join({"element <", error.name, "> opened at ", position(error.openedAt),
                     " is still open at the end of the file"});
    case LoadErrorKind::EndTagMismatch:
        return join({"end tag </", error.otherName, "> does not match the open element <",
                     error.name, ">"});
    case LoadErrorKind::EndTagWithoutElement:
        return join({"end tag </", error.otherName, "> where no element is open"});
    case LoadErrorKind::MalformedStartTag:
        return "malformed start tag";
    case LoadErrorKind::MalformedEndTag:
        return "malformed end tag";
    case LoadErrorKind::MalformedAttribute:
        return "malformed attribute";
    case LoadErrorKind::MalformedComment:
        return "malformed comment or markup declaration";
    case LoadErrorKind::MalformedProcessingInstruction:
        return "malformed processing instruction";
    case LoadErrorKind::MalformedDoctype:
        return "malformed document type declaration";
    case LoadErrorKind::MalformedReference:
        return "malformed reference";
    case LoadErrorKind::UnknownEntity:
        return join({"unknown entity &", error.name, ";"});
    case LoadErrorKind::CharacterNotAllowed:
        return join({"reference to a character XML does not allow: ", codePoint(error.code)});
    case LoadErrorKind::DeclarationInsideElement:
        return "XML declaration inside an element";
    }
    // Reached only when kind holds a value without a case above.
    return "unknown error";
}

} // namespace yrt
