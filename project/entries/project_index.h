#pragma once

#include "file_lists.h"
#include "selection_key.h"
#include "source_lookup.h"
#include "xml_document.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// The index of a loaded document, built once per load: for every entry of
// both lists (the globals first, then the files, each in walk order) its
// list, its `name` element and the `source` element it resolves to, as
// FindSourceNode finds it for the entry's selection key. An entry is what
// passes between the index, the tree and yrtcat, by its number here: its
// caption, its name and its source come from the entry itself, and its
// selection key is made only for whoever asks for one. Immutable once built;
// it holds the document, so every element it hands out stays valid as long
// as the index does.
//
// An entry takes 12 bytes: its `name` and `source` elements by number and the
// length of the name. A name is the `name` element's text as written, except
// where that text differs from it (references, CR, bytes that are no UTF-8),
// which is kept aside.
class ProjectIndex {
  public:
    // When the entries' sources are found: all at once while indexing (the
    // viewer, where any entry may be focused and must show at once), or one
    // at a time when asked for, by a walk of its list (a listing needs none,
    // and a single entry costs one walk, less than the table).
    enum class Sources { AllAtOnce, OnRequest };

    // No document, no entries.
    ProjectIndex() = default;
    // Indexes a loaded document. Throws std::length_error for more entries
    // than a signed 32-bit index can count.
    explicit ProjectIndex(std::shared_ptr<const XmlDocument> document,
                          Sources sources = Sources::AllAtOnce);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }

    // The entries of one list are the indexes first(list) .. first(list) +
    // count(list) - 1.
    [[nodiscard]] std::size_t first(FileList list) const {
        return list == FileList::Globals ? 0 : globals_;
    }
    [[nodiscard]] std::size_t count(FileList list) const {
        return list == FileList::Globals ? globals_ : entries_.size() - globals_;
    }

    [[nodiscard]] FileList list(std::size_t entry) const {
        return entry < globals_ ? FileList::Globals : FileList::Files;
    }
    // The selection key: the list path, `[name="`, the name verbatim, `"]`.
    // Made afresh on every call; nothing in the index needs it.
    [[nodiscard]] std::string key(std::size_t entry) const;
    // The entry's name: its `name` element's text, the part of the key
    // between the quotes.
    [[nodiscard]] std::string_view name(std::size_t entry) const;
    // What the tree and yrtcat show for the entry, by the caption rule
    // (caption.h), from its name; a view into the name.
    [[nodiscard]] std::string_view caption(std::size_t entry) const;
    // What the caption pattern captures from the entry's key; nothing when
    // it finds no match.
    [[nodiscard]] std::optional<std::string_view> captionMatch(std::size_t entry) const;
    [[nodiscard]] const XmlElement* nameElement(std::size_t entry) const {
        return element(entries_[entry].name & kNumber);
    }
    // What the entry resolves to; nullptr for nothing.
    [[nodiscard]] const XmlElement* source(std::size_t entry) const;

    [[nodiscard]] const std::shared_ptr<const XmlDocument>& document() const { return document_; }

  private:
    // Elements by their number in the document; 0, the document node, is
    // never a `source`, and stands for none.
    struct Entry {
        std::uint32_t name;   // with kNameSetAside when the text differs from the run
        std::uint32_t source; // 0: none, or not looked for
        // The run's length, or kMeasure for a run too long to say here; for
        // a name set aside, its place in setAsideNames_.
        std::uint32_t length;
    };
    static constexpr std::uint32_t kNameSetAside = 0x80000000U;
    static constexpr std::uint32_t kNumber = 0x7fffffffU;
    static constexpr std::uint32_t kMeasure = 0xffffffffU;

    // A name whose text differs from its run as written.
    struct SetAside {
        std::size_t begin; // in setAside_
        std::size_t length;
    };

    [[nodiscard]] const XmlElement* element(std::uint32_t number) const {
        return &document_->root() + number;
    }
    [[nodiscard]] std::uint32_t numberOf(const XmlElement* element) const {
        return static_cast<std::uint32_t>(element - &document_->root());
    }
    // Whether a name is empty, without reading it.
    [[nodiscard]] bool nameIsEmpty(std::size_t entry) const;
    void resolveSources(std::size_t begin, std::size_t end, const std::size_t* hashes);

    std::shared_ptr<const XmlDocument> document_;
    std::vector<Entry> entries_;
    std::string setAside_; // the texts of the names set aside
    std::vector<SetAside> setAsideNames_;
    std::size_t globals_ = 0;
    bool resolved_ = false;
};

} // namespace yrt
