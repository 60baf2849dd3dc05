#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace yrt {

// Why a project file did not load. XMLLoadFromFile answers only true or
// false; this is what lies behind a false, for the programs to tell (yrtcat's
// diagnostic line, the status bar's tooltip).
enum class LoadErrorKind : unsigned char {
    None,
    CannotOpen,       // missing, access denied, not a regular file
    LockedForWriting, // another program holds the file open for writing
    NoElement,
    ElementOpenAtEnd,     // name: the innermost open element; openedAt: its "<"
    EndTagMismatch,       // name: the open element; otherName: the end tag's
    EndTagWithoutElement, // otherName: the end tag's
    MalformedStartTag,
    MalformedEndTag,
    MalformedAttribute,
    MalformedComment, // also any other "<!" that is no comment, CDATA or DOCTYPE
    MalformedProcessingInstruction,
    MalformedDoctype,
    MalformedReference,
    UnknownEntity,       // name: the entity's name
    CharacterNotAllowed, // code: the character a numeric reference names
    DeclarationInsideElement,
};

// A place in the decoded text: lines and columns counted from 1, columns in
// characters (a character outside the BMP is one, whatever its encoding).
// Line ends are LF, CR LF and a lone CR, as XML counts them. Line 0: no place.
struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

struct LoadError {
    LoadErrorKind kind = LoadErrorKind::None;
    TextPosition at; // the offending character; end of the text for things left open
    std::string name;
    std::string otherName;
    char32_t code = 0; // saturates at 0x110000 for numbers past Unicode
    TextPosition openedAt;
    int systemError = 0; // errno, for CannotOpen

    [[nodiscard]] bool failed() const { return kind != LoadErrorKind::None; }
};

// What reading a project file comes to: success, or the error with its
// position.
class [[nodiscard]] LoadResult {
  public:
    static LoadResult success() { return {}; }
    // error.kind is not None.
    static LoadResult failure(LoadError error) { return LoadResult(std::move(error)); }

    [[nodiscard]] bool succeeded() const { return !error_.failed(); }
    explicit operator bool() const { return succeeded(); }

    // Kind None after a success.
    [[nodiscard]] const LoadError& error() const { return error_; }
    LoadError takeError() { return std::move(error_); }

  private:
    LoadResult() = default;
    explicit LoadResult(LoadError error) : error_(std::move(error)) {}

    LoadError error_;
};

// One line of plain English, without the position: "end tag </b> does not
// match the open element <a>".
std::string describe(const LoadError& error);

} // namespace yrt
