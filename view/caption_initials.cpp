#include "caption_initials.h"

#include "caption.h"
#include "project_index.h"
#include "unit_kernels.h"

#include <QChar>
#include <QString>

#include <algorithm>

namespace yrt {

namespace {

// How case-insensitive comparison folds ASCII.
constexpr char16_t foldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

} // namespace

CaptionInitials::CaptionInitials(const ProjectIndex& index)
    : initials_(index.size()), ownCaption_((index.size() + 63) / 64) {
    // The names lie far apart in the file: each is asked for a few entries
    // ahead, so that the waits for memory overlap.
    constexpr std::size_t kAhead = 8;
    for (std::size_t entry = 0; entry < initials_.size(); ++entry) {
        if (entry + kAhead < initials_.size()) {
            __builtin_prefetch(index.nameElement(entry + kAhead)->rawTextData());
        }
        const std::string_view name = index.name(entry);
        if (nameIsCaption(name)) {
            ownCaption_[entry / 64] |= std::uint64_t{1} << (entry % 64);
            initials_[entry] = of(name);
        } else {
            const std::string_view caption = nameCaption(name);
            initials_[entry] = of(caption);
            spans_.push_back(
                {entry, static_cast<std::size_t>(caption.data() - name.data()), caption.size()});
        }
    }
}

char16_t CaptionInitials::fold(char16_t unit) {
    // What QString's case-insensitive comparison does with a string's first
    // unit: the unit's own folding, a surrogate staying as it is.
    const char32_t folded = QChar::toCaseFolded(char32_t{unit});
    if (folded > 0xFFFF || folded == kEmpty || folded == kAny) {
        return kAny;
    }
    return static_cast<char16_t>(folded);
}

char16_t CaptionInitials::of(std::string_view caption) {
    if (caption.empty()) {
        return kEmpty;
    }
    const auto lead = static_cast<unsigned char>(caption.front());
    if (lead < 0x80) {
        return foldAscii(lead);
    }
    // Past ASCII, Qt reads it itself: QString::fromUtf8 drops a byte-order
    // mark at the start and reads a bad sequence as U+FFFD. The character
    // after a mark ends within the first seven bytes.
    const QString shown = QString::fromUtf8(
        caption.data(), static_cast<qsizetype>(std::min<std::size_t>(caption.size(), 7)));
    return shown.isEmpty() ? kEmpty : fold(shown.front().unicode());
}

std::string_view CaptionInitials::caption(const ProjectIndex& index, std::size_t entry) const {
    if ((ownCaption_[entry / 64] >> (entry % 64) & 1U) != 0) {
        return index.name(entry);
    }
    const auto span = std::lower_bound(spans_.begin(), spans_.end(), entry,
                                       [](const Span& a, std::size_t b) { return a.entry < b; });
    if (span != spans_.end() && span->entry == entry) {
        return index.name(entry).substr(span->begin, span->length);
    }
    return index.caption(entry);
}

const char16_t* findInitial(const char16_t* p, const char16_t* end, char16_t initial) {
    return findEitherUnit(p, end, initial, CaptionInitials::kAny);
}

bool captionStartsWith(std::string_view caption, QStringView text) {
    const auto length = static_cast<std::size_t>(text.size());
    // A UTF-8 string never reads as more UTF-16 units than it has bytes.
    if (caption.size() < length) {
        return false;
    }
    // While both are ASCII, a unit is its byte and folds on its own (a
    // leading byte-order mark is no ASCII).
    std::size_t at = 0;
    for (; at < length; ++at) {
        const auto byte = static_cast<unsigned char>(caption[at]);
        const char16_t unit = text[static_cast<qsizetype>(at)].unicode();
        if (byte >= 0x80 || unit >= 0x80) {
            break;
        }
        if (foldAscii(byte) != foldAscii(unit)) {
            return false;
        }
    }
    if (at == length) {
        return true;
    }
    // The rest as Qt reads it: a mark, then at most four bytes a unit.
    const QString shown = QString::fromUtf8(
        caption.data(),
        static_cast<qsizetype>(std::min<std::size_t>(caption.size(), 3 + 4 * length)));
    return shown.startsWith(text, Qt::CaseInsensitive);
}

} // namespace yrt
