#pragma once

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace yrt {

class ProjectIndex;

// The first UTF-16 unit of every entry's caption as the tree shows it,
// case-folded the way a case-insensitive QString comparison folds a string's
// first unit. A caption starts with typed text only if its initial is the
// text's first unit folded, so type-to-find scans these two bytes an entry
// and compares in full only the entries whose initial is the one typed.
// Made once per load, with the index; it also keeps, a bit an entry, which
// names are their own caption, so that comparing one needs no second look,
// and where in its name the caption of every other entry lies, so that no
// request reads a long name through again for its caption.
class CaptionInitials {
  public:
    // The initial of an empty caption: no typed text begins it. Folding
    // never yields an upper-case ASCII letter, so this stands for nothing else.
    static constexpr char16_t kEmpty = u'A';
    // A folded unit that does not fit in a unit, or that would be read as a
    // mark: such an entry is compared in full whatever is typed.
    static constexpr char16_t kAny = u'B';

    CaptionInitials() = default;
    // Every entry's, in index order, of the captions the index gives.
    explicit CaptionInitials(const ProjectIndex& index);

    // The initial that a string starting with this unit has.
    [[nodiscard]] static char16_t fold(char16_t unit);
    // The initial of a caption given in UTF-8, read as QString::fromUtf8
    // reads it.
    [[nodiscard]] static char16_t of(std::string_view caption);

    [[nodiscard]] std::size_t size() const { return initials_.size(); }
    [[nodiscard]] const char16_t* data() const { return initials_.data(); }

    // The caption of an entry of the index these were made from, as
    // ProjectIndex::caption gives it.
    [[nodiscard]] std::string_view caption(const ProjectIndex& index, std::size_t entry) const;

  private:
    // Where the caption of an entry whose name is not its own caption lies
    // in the name.
    struct Span {
        std::size_t entry = 0;
        std::size_t begin = 0;
        std::size_t length = 0;
    };

    std::vector<char16_t> initials_;
    std::vector<std::uint64_t> ownCaption_; // a bit an entry: the name is the caption
    std::vector<Span> spans_;               // by entry, of the other entries
};

// The first unit of [p, end) that is initial or CaptionInitials::kAny; end
// when there is none. Eight units at a time where the processor has vectors.
const char16_t* findInitial(const char16_t* p, const char16_t* end, char16_t initial);

// Whether QString::fromUtf8(caption).startsWith(text, Qt::CaseInsensitive),
// for text that is not empty: ASCII compared in place, the rest read by Qt,
// only as far as text reaches.
bool captionStartsWith(std::string_view caption, QStringView text);

} // namespace yrt
