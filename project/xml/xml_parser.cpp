#include "xml_parser.h"

#include "byte_kernels.h"
#include "utf8.h"
#include "xml_document.h"
#include "xml_names.h"
#include "xml_references.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace yrt {

namespace {

// The markup the parser knows by its opening and closing characters.
constexpr std::string_view kEndTagOpen = "</";
constexpr std::string_view kEmptyTagClose = "/>";
constexpr std::string_view kPiOpen = "<?";
constexpr std::string_view kPiClose = "?>";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
constexpr std::string_view kDoctypeOpen = "<!DOCTYPE";
constexpr std::string_view kMarkupDeclarationOpen = "<!";

// Room past the whole file converted: the slack the converter asks for its
// last piece, doubled for a margin. Each part after a switch of encoding
// starts where the text of the one before ends, so that the parts together
// never need more.
constexpr std::size_t kConvertedSlack = 2 * IncrementalConverter::kOutputSlack;

inline const char* skipSpace(const char* p, const char* end) {
    while (p < end && xml::isSpace(*p)) {
        ++p;
    }
    return p;
}

// The first "<" or "&" at or after p, or end.
inline const char* findMarkupOrReference(const char* p, const char* end) {
    return findEither(p, end, '<', '&');
}

// The first occurrence of a terminator such as "-->" at or after p.
const char* findTerminator(const char* p, const char* end, std::string_view terminator) {
    const char last = terminator.back();
    const std::size_t before = terminator.size() - 1;
    if (static_cast<std::size_t>(end - p) < terminator.size()) {
        return nullptr;
    }
    p += before;
    while (p < end) {
        const auto* hit =
            static_cast<const char*>(std::memchr(p, last, static_cast<std::size_t>(end - p)));
        if (hit == nullptr) {
            return nullptr;
        }
        if (std::memcmp(hit - before, terminator.data(), before) == 0) {
            return hit - before;
        }
        p = hit + 1;
    }
    return nullptr;
}

// Where the first terminator at or after p ends; nullptr when there is none.
const char* pastTerminator(const char* p, const char* end, std::string_view terminator) {
    const char* close = findTerminator(p, end, terminator);
    return close != nullptr ? close + terminator.size() : nullptr;
}

inline bool startsWith(const char* p, const char* end, std::string_view prefix) {
    return static_cast<std::size_t>(end - p) >= prefix.size() &&
           std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// The quoted literal at p ends after its closing quote; nullptr when the
// text ends first.
const char* skipLiteral(const char* p, const char* end) {
    const auto* close =
        static_cast<const char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1)));
    return close != nullptr ? close + 1 : nullptr;
}

bool isXmlTarget(std::string_view target) {
    return target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
           (target[2] | 0x20) == 'l';
}

std::string_view between(const char* begin, const char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

// A name as the user reads it: ill-formed bytes as U+FFFD.
std::string readableName(std::string_view name) {
    std::string text(name);
    utf8::repair(text);
    return text;
}

// Names compare as their characters: two names that differ only in how an
// ill-formed byte sequence is written both read with the same U+FFFD.
bool sameName(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    const auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
    };
    return !ascii(a) && !ascii(b) && readableName(a) == readableName(b);
}

// Moves a position over text: LF, CR LF and a lone CR each end a line; a
// column is one character, an ill-formed sequence one U+FFFD.
TextPosition advance(TextPosition at, const char* p, const char* to) {
    while (p < to) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n' || c == '\r') {
            ++at.line;
            at.column = 1;
            ++p;
            if (c == '\r' && p < to && *p == '\n') {
                ++p;
            }
            continue;
        }
        ++at.column;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = utf8::sequenceLength(between(p, to), subpart);
        p += length != 0 ? length : subpart;
    }
    return at;
}

} // namespace

XmlParser::XmlParser(XmlDocument& document, const ReaderOptions& options, ArrivingBytes* arriving)
    : document_(document), options_(options), arriving_(arriving),
      current_(document.addElement(0, {})) {}

void XmlParser::arrive(std::size_t count) {
    if (arriving_ != nullptr && !arriving_->waitFor(count)) {
        throw BytesDidNotArrive();
    }
}

LoadResult XmlParser::parse(ByteBuffer bytes) {
    document_.buffers_.push_back(std::move(bytes));
    const std::string_view file(document_.buffers_.front().data(),
                                document_.buffers_.front().size());
    arrive(std::min<std::size_t>(file.size(), 4));
    const ByteOrderMark mark = detectByteOrderMark(file);
    markIsBigEndian_ = mark.bigEndian;
    encoding_ = mark.encoding;
    std::size_t position = mark.length;
    // Converted text, all of it in one buffer so that views into earlier
    // parts stay valid; what is kept never exceeds three bytes a file byte.
    ByteBuffer* converted = nullptr;
    // One converter for every converted part: a switch of encoding reuses
    // what it opened before.
    IncrementalConverter converter;

    for (;;) {
        const std::string_view rest = file.substr(position);
        const char* begin = rest.data();
        Outcome outcome = Outcome::Failed;
        if (encoding_.kind == Encoding::Kind::Utf8) {
            // Scanners may look past what they are given; all of it first.
            arrive(file.size());
            segmentBegin_ = begin;
            outcome = parseText(begin, begin + rest.size(), true);
        } else {
            if (converted == nullptr) {
                converted = &document_.buffers_.emplace_back(
                    IncrementalConverter::outputRoom(file.size(), kConvertedSlack));
            }
            begin = converted->data() + converted->size();
            segmentBegin_ = begin;
            // What is converted of the file's own memory may become pages of
            // the converted text. A mapped file's pages may not: each would be
            // copied from the page cache at its first write, a fault per
            // 4 KiB page, which costs more than fresh memory.
            converter.start(rest, encoding_, !document_.buffers_.front().mapsFile());
            outcome = parseConverted(converter, *converted, position, file.size());
        }
        if (outcome == Outcome::Failed) {
            error_.at = positionOf(errorAt_);
            return LoadResult::failure(std::move(error_));
        }
        if (outcome == Outcome::Finished) {
            const char* textEnd = encoding_.kind == Encoding::Kind::Utf8
                                      ? begin + rest.size()
                                      : converted->data() + converted->size();
            LoadResult result = finish(textEnd);
            if (!result) {
                return result;
            }
            break;
        }
        // Everything after the declaration is read in its encoding.
        segmentStart_ = advance(segmentStart_, begin, switchAt_);
        const auto parsed = static_cast<std::size_t>(switchAt_ - begin);
        position += encoding_.kind == Encoding::Kind::Utf8
                        ? parsed
                        : converter.sourceLengthOf({begin, parsed});
        if (encoding_.kind == Encoding::Kind::Converted) {
            converted->setSize(static_cast<std::size_t>(switchAt_ - converted->data()));
        }
        encoding_ = switchTo_;
    }
    if (converted != nullptr) {
        converted->releaseTail();
    }
    return LoadResult::success();
}

XmlParser::Outcome XmlParser::parseConverted(IncrementalConverter& converter, ByteBuffer& converted,
                                             std::size_t offset, std::size_t fileSize) {
    // Pieces double from the first up to a size whose text is still in the
    // cache when it is parsed. A token cut short by a piece's end is parsed
    // again from its start, so the next piece is at least twice what is
    // left of it: those repeats then stay linear in its length, however
    // long it is. A piece ends early after the first "?>" in it, where a
    // declaration may switch the encoding, so that a file full of
    // declarations converts little past each one; not while a token is cut
    // short, which would then be parsed again at every "?>" it holds. The
    // buffer has room for the whole file converted anyway.
    constexpr std::size_t kCachedPiece = std::size_t{256} << 10;
    const auto twice = [](std::size_t n) { return n > SIZE_MAX / 2 ? SIZE_MAX : n * 2; };
    const std::size_t firstPiece = std::max<std::size_t>(options_.firstPiece, 1);
    std::size_t piece = firstPiece;
    const char* p = converted.data() + converted.size();
    for (;;) {
        const bool tokenCut = p != converted.data() + converted.size();
        // Both reads below stay within the next piece of input.
        const std::size_t at = offset + converter.consumed();
        arrive(at + std::min(piece, fileSize - at));
        const std::size_t take = tokenCut ? piece : converter.bytesThroughDeclarationEnd(piece);
        converter.convert(take, converted);
        const Outcome outcome =
            parseText(p, converted.data() + converted.size(), converter.finished());
        if (outcome != Outcome::NeedMore) {
            return outcome;
        }
        p = resumeAt_;
        if (options_.piecesDouble) {
            const auto left = static_cast<std::size_t>(converted.data() + converted.size() - p);
            piece = std::max({firstPiece, std::min(kCachedPiece, twice(take)), twice(left)});
        }
    }
}

XmlParser::Outcome XmlParser::parseText(const char* p, const char* end, bool complete) {
    while (p < end) {
        const char* token = p;
        unclosed_ = false;
        p = *p == '<' ? markup(p, end) : characterData(p, end, complete);
        if (p == nullptr) {
            // A token that fails where the text so far ends may only be cut
            // short: it is parsed again when more has been converted. Its
            // first failure with the whole text at hand is the real one.
            if (!complete) {
                resumeAt_ = token;
                return Outcome::NeedMore;
            }
            // A comment, processing instruction or CDATA section left open
            // runs to the end; whether that fails is the end's question.
            return unclosed_ ? Outcome::Finished : Outcome::Failed;
        }
        if (switchPending_) {
            switchPending_ = false;
            switchAt_ = p;
            return Outcome::Switch;
        }
    }
    if (!complete) {
        // The last token ended where the converted text ends; what follows
        // is not converted yet.
        resumeAt_ = p;
        return Outcome::NeedMore;
    }
    return Outcome::Finished;
}

const char* XmlParser::markup(const char* p, const char* end) {
    if (end - p < 2) {
        return fail(LoadErrorKind::MalformedStartTag, end);
    }
    switch (p[1]) {
    case '/':
        return endTag(p, end);
    case '?':
        return processingInstruction(p, end);
    case '!':
        return markupDeclaration(p, end);
    default:
        return startTag(p, end);
    }
}

const char* XmlParser::characterData(const char* p, const char* end, bool complete) {
    const char* runStart = p;
    bool hasReferences = false;
    for (;;) {
        p = findMarkupOrReference(p, end);
        if (p == end || *p == '<') {
            break;
        }
        const Reference reference = parseReference(p, end);
        if (reference.length == 0) {
            return failReference(p, reference);
        }
        hasReferences = true;
        p += reference.length;
    }
    if (p == end && !complete) {
        return nullptr; // the run may go on in text not yet converted
    }
    // Only an element's first run is its text; runs outside every element
    // are checked and passed over.
    // A run is kept only where the "<" that ends it follows in the same
    // text: the element finds its run's end by it. At the end of the text an
    // element is still open, and the load fails anyway.
    if (!atTopLevel() && p != end) {
        XmlElement& element = document_.element(current_);
        if (!element.hasText()) {
            element.text_ = runStart;
            element.textHasReferences_ = hasReferences ? 1 : 0;
        }
    }
    return p;
}

const char* XmlParser::startTag(const char* p, const char* end) {
    const char* name = p + 1;
    const char* q = xml::skipName(name, end);
    if (q == name) {
        return fail(LoadErrorKind::MalformedStartTag, name);
    }
    const char* const nameEnd = q;
    // The element is made only once the whole tag has been read, so that a
    // tag parsed again after more text arrived is not added twice.
    const auto commit = [&](bool open) {
        const std::uint32_t element = document_.addElement(current_, between(name, nameEnd));
        seenElement_ = true;
        if (open) {
            current_ = element;
            openTags_.push_back(p);
        }
    };
    for (;;) {
        const char* afterName = q;
        q = skipSpace(q, end);
        if (q >= end) {
            return fail(LoadErrorKind::MalformedStartTag, end);
        }
        if (*q == '>') {
            commit(true);
            return q + 1;
        }
        if (*q == '/') {
            if (startsWith(q, end, kEmptyTagClose)) {
                commit(false);
                return q + kEmptyTagClose.size();
            }
            return fail(LoadErrorKind::MalformedStartTag, q + 1);
        }
        const char* attributeEnd = xml::skipName(q, end);
        if (attributeEnd == q) {
            return fail(LoadErrorKind::MalformedStartTag, q);
        }
        if (q == afterName) {
            return fail(LoadErrorKind::MalformedAttribute, q); // not set off by white space
        }
        q = skipSpace(attributeEnd, end);
        if (q >= end || *q != '=') {
            return fail(LoadErrorKind::MalformedAttribute, q);
        }
        q = attributeValue(skipSpace(q + 1, end), end);
        if (q == nullptr) {
            return nullptr;
        }
    }
}

const char* XmlParser::attributeValue(const char* p, const char* end) {
    if (p >= end || (*p != '"' && *p != '\'')) {
        return fail(LoadErrorKind::MalformedAttribute, p);
    }
    const char quote = *p++;
    for (;;) {
        while (p < end && *p != quote && *p != '<' && *p != '&') {
            ++p;
        }
        if (p >= end || *p == '<') {
            return fail(LoadErrorKind::MalformedAttribute, p);
        }
        if (*p == quote) {
            return p + 1;
        }
        const Reference reference = parseReference(p, end);
        if (reference.length == 0) {
            return failReference(p, reference);
        }
        p += reference.length;
    }
}

const char* XmlParser::endTag(const char* p, const char* end) {
    const char* name = p + kEndTagOpen.size();
    const char* nameEnd = xml::skipName(name, end);
    if (nameEnd == name) {
        return fail(LoadErrorKind::MalformedEndTag, name);
    }
    const char* q = skipSpace(nameEnd, end);
    if (q >= end || *q != '>') {
        return fail(LoadErrorKind::MalformedEndTag, q);
    }
    const std::string_view closing = between(name, nameEnd);
    if (atTopLevel()) {
        fail(LoadErrorKind::EndTagWithoutElement, p);
        error_.otherName = readableName(closing);
        return nullptr;
    }
    const std::string_view open = document_.element(current_).name();
    if (!sameName(open, closing)) {
        fail(LoadErrorKind::EndTagMismatch, p);
        error_.name = readableName(open);
        error_.otherName = readableName(closing);
        return nullptr;
    }
    current_ = document_.closeElement(current_);
    openTags_.pop_back();
    return q + 1;
}

const char* XmlParser::processingInstruction(const char* p, const char* end) {
    const char* target = p + kPiOpen.size();
    const char* targetEnd = xml::skipName(target, end);
    if (targetEnd == target) {
        return fail(LoadErrorKind::MalformedProcessingInstruction, target);
    }
    // After the target comes white space or the closing "?>"; a "?" that
    // the end of the text cuts short may be the start of that "?>".
    if (targetEnd < end && !xml::isSpace(*targetEnd) && !startsWith(targetEnd, end, kPiClose) &&
        !(*targetEnd == '?' && targetEnd + 1 == end)) {
        return fail(LoadErrorKind::MalformedProcessingInstruction, targetEnd);
    }
    const char* close = skipTo(targetEnd, end, kPiClose);
    if (close == nullptr) {
        return nullptr;
    }
    if (isXmlTarget(between(target, targetEnd))) {
        if (!atTopLevel()) {
            return fail(LoadErrorKind::DeclarationInsideElement, p);
        }
        switchPending_ = declaration(targetEnd, close - kPiClose.size());
    }
    return close;
}

const char* XmlParser::markupDeclaration(const char* p, const char* end) {
    if (startsWith(p, end, kCommentOpen)) {
        return skipTo(p + kCommentOpen.size(), end, kCommentClose);
    }
    if (startsWith(p, end, kCdataOpen)) {
        return skipTo(p + kCdataOpen.size(), end, kCdataClose);
    }
    if (startsWith(p, end, kDoctypeOpen) && atTopLevel()) {
        return doctype(p + kDoctypeOpen.size(), end);
    }
    return fail(LoadErrorKind::MalformedComment, p);
}

const char* XmlParser::skipTo(const char* p, const char* end, std::string_view terminator) {
    const char* after = pastTerminator(p, end, terminator);
    if (after == nullptr) {
        unclosed_ = true;
    }
    return after;
}

const char* XmlParser::doctype(const char* p, const char* end) {
    // "<!DOCTYPE" S Name, then anything up to "[" or ">" but for quoted
    // literals, which may hold either.
    if (p >= end || !xml::isSpace(*p)) {
        return fail(LoadErrorKind::MalformedDoctype, p);
    }
    p = skipSpace(p, end);
    const char* nameEnd = xml::skipName(p, end);
    if (nameEnd == p) {
        return fail(LoadErrorKind::MalformedDoctype, p);
    }
    p = nameEnd;
    while (p < end) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            p = skipLiteral(p, end);
            if (p == nullptr) {
                return fail(LoadErrorKind::MalformedDoctype, end);
            }
            continue;
        }
        if (c == '>') {
            return p + 1;
        }
        if (c == '[') {
            p = internalSubset(p + 1, end);
            if (p == nullptr) {
                return nullptr;
            }
            p = skipSpace(p, end);
            if (p >= end || *p != '>') {
                return fail(LoadErrorKind::MalformedDoctype, p);
            }
            return p + 1;
        }
        ++p;
    }
    return fail(LoadErrorKind::MalformedDoctype, end);
}

const char* XmlParser::internalSubset(const char* p, const char* end) {
    // Markup declarations, comments, processing instructions, parameter
    // entity references and white space, up to the closing "]". Each is
    // skipped by its own end, so that a "]" or a quote inside one is no end.
    for (;;) {
        p = skipSpace(p, end);
        if (p >= end) {
            return fail(LoadErrorKind::MalformedDoctype, end);
        }
        if (*p == ']') {
            return p + 1;
        }
        if (*p == '%') {
            const char* nameEnd = xml::skipName(p + 1, end);
            if (nameEnd == p + 1 || nameEnd >= end || *nameEnd != ';') {
                return fail(LoadErrorKind::MalformedDoctype, p);
            }
            p = nameEnd + 1;
            continue;
        }
        if (startsWith(p, end, kPiOpen)) {
            p = pastTerminator(p + kPiOpen.size(), end, kPiClose);
        } else if (startsWith(p, end, kCommentOpen)) {
            p = pastTerminator(p + kCommentOpen.size(), end, kCommentClose);
        } else if (startsWith(p, end, kMarkupDeclarationOpen)) {
            p += kMarkupDeclarationOpen.size();
            while (p != nullptr && p < end && *p != '>') {
                p = *p == '"' || *p == '\'' ? skipLiteral(p, end) : p + 1;
            }
            p = p != nullptr && p < end ? p + 1 : nullptr;
        } else {
            return fail(LoadErrorKind::MalformedDoctype, p);
        }
        if (p == nullptr) {
            return fail(LoadErrorKind::MalformedDoctype, end);
        }
    }
}

bool XmlParser::declaration(const char* p, const char* end) {
    // Pseudo-attributes: name = "value" or 'value'. Anything we cannot read
    // as such ends the search quietly: no encoding name fails the load.
    for (;;) {
        const char* name = skipSpace(p, end);
        if (name == p) {
            return false; // pseudo-attributes are set off by white space
        }
        p = xml::skipName(name, end);
        if (p == name) {
            return false;
        }
        const std::string_view attribute = between(name, p);
        p = skipSpace(p, end);
        if (p >= end || *p != '=') {
            return false;
        }
        p = skipSpace(p + 1, end);
        if (p >= end || (*p != '"' && *p != '\'')) {
            return false;
        }
        const char* value = p + 1;
        p = skipLiteral(p, end);
        if (p == nullptr) {
            return false;
        }
        if (attribute != "encoding") {
            continue;
        }
        const auto declared = encodingForDeclaredName(between(value, p - 1), markIsBigEndian_);
        if (!declared || (declared->sameAs(encoding_) && !encoding_.stateful)) {
            return false;
        }
        switchTo_ = *declared;
        return true;
    }
}

const char* XmlParser::fail(LoadErrorKind kind, const char* at) {
    error_ = LoadError();
    error_.kind = kind;
    errorAt_ = at;
    return nullptr;
}

const char* XmlParser::failReference(const char* at, const Reference& reference) {
    switch (reference.fault) {
    case ReferenceFault::UnknownEntity:
        fail(LoadErrorKind::UnknownEntity, at);
        error_.name = readableName({at + 1, reference.nameLength});
        break;
    case ReferenceFault::CharacterNotAllowed:
        fail(LoadErrorKind::CharacterNotAllowed, at);
        error_.code = reference.code;
        break;
    default:
        fail(LoadErrorKind::MalformedReference, at);
        break;
    }
    return nullptr;
}

LoadResult XmlParser::finish(const char* textEnd) {
    if (!seenElement_) {
        fail(LoadErrorKind::NoElement, textEnd);
    } else if (!atTopLevel()) {
        fail(LoadErrorKind::ElementOpenAtEnd, textEnd);
        const XmlElement& element = document_.element(current_);
        error_.name = readableName(element.name());
        error_.openedAt = positionOf(openTags_.back());
    } else {
        return LoadResult::success();
    }
    error_.at = positionOf(textEnd);
    return LoadResult::failure(std::move(error_));
}

TextPosition XmlParser::positionOf(const char* p) const {
    return advance(segmentStart_, segmentBegin_, p);
}

} // namespace yrt
