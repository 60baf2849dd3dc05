#include "caption_head.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace yrt {

namespace {

// The units of a prefix wide enough for any head, and a grapheme as long as
// a head may keep after it, so that a grapheme that runs to the prefix's
// end lies past the head or is cut inside anyway.
constexpr qsizetype kPrefixUnits = CaptionHead::kUnits + CaptionHead::kClusterUnits + 2;

// The head of a prefix of a caption; whole says whether the prefix is all of
// it. A grapheme that reaches the end of a prefix that is not may go on.
CaptionHead headOf(const QString& prefix, bool whole) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, prefix);
    qsizetype at = 0;
    for (qsizetype count = 0;; ++count) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0) {
            return {prefix, !whole};
        }
        if (count == CaptionHead::kGraphemes) {
            return {prefix.left(at), true};
        }
        if (next - at > CaptionHead::kClusterUnits) {
            qsizetype end = at + CaptionHead::kClusterUnits;
            if (prefix[end - 1].isHighSurrogate()) {
                --end; // a pair stays whole
            }
            return {prefix.left(end <= CaptionHead::kUnits ? end : at), true};
        }
        if (next > CaptionHead::kUnits || (!whole && next == prefix.size())) {
            return {prefix.left(at), true};
        }
        at = next;
    }
}

} // namespace

CaptionHead captionHead(QStringView caption) {
    const qsizetype units = std::min(caption.size(), kPrefixUnits);
    return headOf(caption.left(units).toString(), units == caption.size());
}

CaptionHead captionHead(std::string_view caption) {
    // At most three bytes make a unit (four make two), and a byte-order
    // mark at the start makes none.
    constexpr std::size_t kPrefixBytes = 3 * static_cast<std::size_t>(kPrefixUnits) + 3;
    std::size_t bytes = std::min(caption.size(), kPrefixBytes);
    // Cut before a character, not inside one: at most three bytes go on
    // one.
    for (int i = 0; i < 3 && bytes < caption.size() &&
                    (static_cast<unsigned char>(caption[bytes]) & 0xC0U) == 0x80U;
         ++i) {
        --bytes;
    }
    return headOf(QString::fromUtf8(caption.data(), static_cast<qsizetype>(bytes)),
                  bytes == caption.size());
}

QString accessibleCaption(std::string_view caption) {
    const CaptionHead head = captionHead(caption);
    if (!head.cut) {
        return head.text;
    }
    return head.text + QStringLiteral("\u2026 (%1 characters)").arg(characterCount(caption));
}

std::size_t characterCount(std::string_view caption) {
    return static_cast<std::size_t>(std::count_if(caption.begin(), caption.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

} // namespace yrt
