#include "project_index.h"

#include "byte_buffer.h"
#include "caption.h"
#include "element_text.h"
#include "list_walk.h"
#include "selection_key.h"
#include "source_lookup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace yrt {

ProjectIndex::ProjectIndex(std::shared_ptr<const XmlDocument> document, Sources sources)
    : document_(std::move(document)), resolved_(sources == Sources::AllAtOnce) {
    if (!document_) {
        return;
    }
    // First the entries' `name` elements, from the elements alone: counted,
    // then gathered into room of their exact size.
    const std::vector<const XmlElement*> projects = projectElements(*document_);
    std::size_t count = 0;
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        forEachName(projects, list, [&count](const XmlElement*) { ++count; });
    }
    // Tree rows carry an entry's index as a signed 32-bit payload.
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("too many entries to index");
    }
    entries_.reserve(count);
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        forEachName(projects, list, [this](const XmlElement* name) {
            entries_.push_back({numberOf(name), 0, 0});
        });
        if (list == FileList::Globals) {
            globals_ = entries_.size();
        }
    }
    // Then their texts, which lie far apart in the file: each is asked for a
    // few entries ahead, so that the waits for memory overlap. Each name's
    // hash is taken while its text is at hand, into huge pages asked for at
    // once, each written before it is read.
    ByteBuffer hashMemory(resolved_ ? entries_.size() * sizeof(std::size_t) : 0);
    hashMemory.prefault(hashMemory.capacity());
    auto* const hashes = reinterpret_cast<std::size_t*>(hashMemory.data());
    const std::hash<std::string_view> hash;
    constexpr std::size_t kAhead = 8;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (index + kAhead < entries_.size()) {
            __builtin_prefetch(element(entries_[index + kAhead].name)->rawTextData());
        }
        Entry& entry = entries_[index];
        const XmlElement* const name = element(entry.name);
        const std::string_view raw = name->rawText();
        entry.length = raw.size() < kMeasure ? static_cast<std::uint32_t>(raw.size()) : kMeasure;
        if (!textIsAsWritten(name, raw)) {
            if (setAsideNames_.size() >= kMeasure) {
                throw std::length_error("too many names to set aside");
            }
            const std::size_t begin = setAside_.size();
            appendNodeText(setAside_, name);
            entry.name |= kNameSetAside;
            entry.length = static_cast<std::uint32_t>(setAsideNames_.size());
            setAsideNames_.push_back({begin, setAside_.size() - begin});
        }
        if (resolved_) {
            hashes[index] = hash(this->name(index));
        }
    }
    if (resolved_) {
        resolveSources(0, globals_, hashes);
        resolveSources(globals_, entries_.size(), hashes);
    }
}

std::string ProjectIndex::key(std::size_t entry) const {
    return selectionKey(list(entry), name(entry));
}

std::string_view ProjectIndex::caption(std::size_t entry) const {
    return nameCaption(name(entry));
}

std::optional<std::string_view> ProjectIndex::captionMatch(std::size_t entry) const {
    return nameCaptionMatch(name(entry));
}

const XmlElement* ProjectIndex::source(std::size_t entry) const {
    if (!resolved_) {
        return firstSource(projectElements(*document_), list(entry), name(entry));
    }
    const std::uint32_t number = entries_[entry].source;
    return number != 0 ? element(number) : nullptr;
}

std::string_view ProjectIndex::name(std::size_t entry) const {
    const Entry& at = entries_[entry];
    if ((at.name & kNameSetAside) != 0) {
        const SetAside& aside = setAsideNames_[at.length];
        return std::string_view(setAside_).substr(aside.begin, aside.length);
    }
    const XmlElement* const name = element(at.name);
    return at.length != kMeasure ? std::string_view(name->rawTextData(), at.length)
                                 : name->rawText();
}

bool ProjectIndex::nameIsEmpty(std::size_t entry) const {
    const Entry& at = entries_[entry];
    if ((at.name & kNameSetAside) != 0) {
        return setAsideNames_[at.length].length == 0;
    }
    return at.length == 0;
}

// The first-match rule (answerOf) for every entry of one list at once. Only
// the names that a file answers for can be matched, so those go into a
// table, in walk order, the earliest of equal names kept (the members), and
// every entry's name is looked up in it. Most entries are members
// themselves, found without comparing a name; a slot keeps part of the hash
// so that other names are compared only when they are likely equal.
void ProjectIndex::resolveSources(std::size_t begin, std::size_t end, const std::size_t* hashes) {
    const std::size_t count = end - begin;
    if (count == 0) {
        return;
    }
    std::size_t slots = 16;
    while (slots < 2 * count) {
        slots *= 2;
    }
    const std::size_t mask = slots - 1;
    struct Slot {
        std::uint32_t tag;
        std::uint32_t entry; // entry index + 1; 0 marks a free slot
    };
    static_assert(std::is_trivially_copyable_v<Slot>);
    // Fresh zero pages from the system, all asked for at once, the table
    // being looked into at random: a fault or a missed page-table entry per
    // probe is what such a table costs.
    ByteBuffer memory(slots * sizeof(Slot));
    memory.prefault(slots * sizeof(Slot));
    auto* const table = reinterpret_cast<Slot*>(memory.data());
    // The hashes are known ahead, so the slots a few entries on are asked
    // for while this one is looked up: at random in a large table, each
    // look would otherwise wait for memory.
    constexpr std::size_t kAhead = 16;
    const auto fetchAhead = [&](std::size_t entry) {
        if (entry + kAhead < end) {
            __builtin_prefetch(&table[hashes[entry + kAhead] & mask]);
        }
    };
    const auto tagOf = [](std::size_t hashed) { return static_cast<std::uint32_t>(hashed >> 32U); };
    for (std::size_t entry = begin; entry < end; ++entry) {
        fetchAhead(entry);
        const XmlElement* name = nameElement(entry);
        const FileAnswer answer = answerOf(name->parent());
        if (answer.name != name || answer.source == nullptr) {
            continue;
        }
        const std::string_view text = this->name(entry);
        if (text.empty()) {
            continue;
        }
        const XmlElement* source = answer.source;
        const std::size_t hashed = hashes[entry];
        const std::uint32_t tag = tagOf(hashed);
        std::size_t slot = hashed & mask;
        while (table[slot].entry != 0 &&
               (table[slot].tag != tag || this->name(table[slot].entry - 1) != text)) {
            slot = (slot + 1) & mask;
        }
        if (table[slot].entry == 0) { // else an earlier file already answers for this name
            table[slot] = {tag, static_cast<std::uint32_t>(entry + 1)};
            entries_[entry].source = numberOf(source);
        }
    }
    for (std::size_t entry = begin; entry < end; ++entry) {
        fetchAhead(entry);
        if (nameIsEmpty(entry)) {
            continue;
        }
        const std::size_t hashed = hashes[entry];
        const std::uint32_t tag = tagOf(hashed);
        for (std::size_t slot = hashed & mask; table[slot].entry != 0; slot = (slot + 1) & mask) {
            const Slot& at = table[slot];
            if (at.entry == entry + 1) {
                break; // a member: its source is set
            }
            if (at.tag == tag && name(at.entry - 1) == name(entry)) {
                entries_[entry].source = entries_[at.entry - 1].source;
                break;
            }
        }
    }
}

} // namespace yrt
