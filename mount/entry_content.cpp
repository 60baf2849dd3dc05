/*
 * Turns an entry's Base64 text into byte ranges on demand. A read first gets the entry's layout,
 * whose marks tell where the pieces start in the text and in the decoded bytes, then takes the
 * pieces it covers from the cache or decodes them and offers them to it. Sizes are remembered in
 * one atomic number an entry, layouts in a map under its own mutex, so several threads can scan
 * and decode at once.
 */
#include "entry_content.h"

#include "base64.h"
#include "element_text.h"

#include <algorithm>
#include <cstring>

namespace yrt {

EntryContent::EntryContent(const ProjectIndex& entries, std::size_t cacheBytes)
    : entries_(entries), sizes_(std::make_unique<std::atomic<std::uint64_t>[]>(entries.size())),
      cache_(cacheBytes) {}

std::shared_ptr<const EntryContent::Layout> EntryContent::layout(std::size_t entry) {
    {
        const std::lock_guard lock(layoutsMutex_);
        if (const auto found = layouts_.find(entry); found != layouts_.end()) {
            return found->second;
        }
    }
    auto layout = std::make_shared<Layout>();
    const XmlElement* source = entries_.source(entry);
    const std::uint64_t known = sizes_[entry].load(std::memory_order_relaxed);
    if (known != kUndecodable && (known & kOnePiece) != 0) {
        // Told before: one piece of the file's own text, nothing to scan.
        layout->text = source != nullptr && source->hasText() ? source->rawText() : "";
        layout->size = static_cast<std::size_t>((known & ~kOnePiece) - 1);
        return layout;
    }
    if (source != nullptr && source->hasText()) {
        if (source->rawTextHasReferences()) {
            // The element text, line feeds removed, as the decoder is fed.
            layout->built = GetNodeText(source);
            std::erase(layout->built, '\n');
            // text is a view into built, so the Layout must stay where make_shared put it; later
            // steps move only the pointer to it.
            layout->text = layout->built;
            layout->skipLineEnds = false;
        } else {
            layout->text = source->rawText();
        }
    }
    layout->size =
        decodedSize(layout->text, layout->skipLineEnds, kPieceCharacters,
                    [&layout](const PayloadMark& mark) { layout->marks.push_back(mark); });
    // One is added so that an empty payload, stored as 1, differs from kUnknown, which is 0.
    sizes_[entry].store(layout->size ? *layout->size + 1 : kUndecodable, std::memory_order_relaxed);
    if (!layout->size) {
        layout->marks.clear();
        layout->built.clear();
        layout->text = {};
    }
    if (!layout->marks.empty() || !layout->built.empty()) {
        const std::lock_guard lock(layoutsMutex_);
        // The scan ran without the lock, so another thread may have stored this entry's layout
        // meanwhile; try_emplace keeps the first one, and both threads return that.
        return layouts_.try_emplace(entry, std::move(layout)).first->second;
    }
    return layout;
}

std::optional<std::size_t> EntryContent::size(std::size_t entry) {
    const std::uint64_t known = sizes_[entry].load(std::memory_order_relaxed);
    if (known == kUndecodable) {
        return std::nullopt;
    }
    if (known != kUnknown) {
        return static_cast<std::size_t>((known & ~kOnePiece) - 1);
    }
    return layout(entry)->size;
}

std::string EntryContent::decodePiece(const Layout& layout, std::size_t piece) {
    // Marks hold the starts of the pieces after the first, so two marks make three pieces: piece 1
    // runs from marks[0] to marks[1], piece 2 from marks[1] to the end of the text.
    const std::size_t begin = piece == 0 ? 0 : layout.marks[piece - 1].textOffset;
    const std::size_t end =
        piece < layout.marks.size() ? layout.marks[piece].textOffset : layout.text.size();
    // The decoder itself, as every other reader of a payload decodes it:
    // its line ends passed over as it passes them.
    std::string bytes;
    // Four characters give three bytes: 65,536 characters reserve 49,152. Line ends in the span
    // only make the reservation larger.
    bytes.reserve((end - begin) / 4 * 3);
    Base64Decoder decoder([&bytes](std::span<const unsigned char> block) {
        bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    // The size was told by the same rules: every piece decodes.
    if (!decoder.feed(layout.text.substr(begin, end - begin), layout.skipLineEnds) ||
        !decoder.finish()) {
        bytes.clear();
    }
    return bytes;
}

std::optional<std::size_t> EntryContent::read(std::size_t entry, std::size_t offset,
                                              std::span<char> out) {
    const std::shared_ptr<const Layout> layout = this->layout(entry);
    if (!layout->size) {
        return std::nullopt;
    }
    const std::size_t size = *layout->size;
    if (offset >= size) {
        return 0;
    }
    // The piece that holds offset: the last whose start is not past it.
    const auto after = std::upper_bound(
        layout->marks.begin(), layout->marks.end(), offset,
        [](std::size_t at, const PayloadMark& mark) { return at < mark.decodedOffset; });
    std::size_t piece = static_cast<std::size_t>(after - layout->marks.begin());
    std::size_t pieceStart = piece == 0 ? 0 : layout->marks[piece - 1].decodedOffset;
    std::size_t written = 0;
    const std::size_t wanted = std::min(out.size(), size - offset);
    while (written < wanted) {
        ChunkCache::Piece bytes = cache_.find(entry, piece);
        if (bytes == nullptr) {
            // Decoded outside the cache's lock: two threads may both decode a piece, and keep
            // drops the later one. The pointer held here serves this read even when the cache
            // keeps nothing.
            bytes = std::make_shared<const std::string>(decodePiece(*layout, piece));
            cache_.keep(entry, piece, bytes);
        }
        // Not 0 only in the first piece: offset 60,000 in the piece from 49,152 gives 10,848; the
        // next piece is read from its start.
        const std::size_t from = offset + written - pieceStart;
        if (from >= bytes->size()) {
            break; // cannot be: the marks and the pieces agree
        }
        const std::size_t count = std::min(wanted - written, bytes->size() - from);
        std::memcpy(out.data() + written, bytes->data() + from, count);
        written += count;
        pieceStart += bytes->size();
        ++piece;
    }
    return written;
}

} // namespace yrt
