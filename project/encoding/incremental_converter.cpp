#include "incremental_converter.h"

#include "builtin_converters.h"
#include "icu_adapter.h"
#include "page_moves.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace yrt {

namespace {

// The converters of one parse, one per encoding met, kept until it ends.
struct PoolEntry {
    const char* icuName;
    ConversionPath path;
    const SingleByteTable* table;
    Converter icu; // opened when first needed
};

} // namespace

struct IncrementalConverter::State {
    std::vector<PoolEntry> pool;
    std::size_t current = 0;
    Encoding encoding;
    std::string_view bytes;
    std::size_t consumed = 0;
    std::size_t produced = 0; // UTF-8 bytes appended since start()
    bool finished = true;

    WideDecoder wide;
    IcuConversion icuConversion;

    // Where the last piece began: the input offset, and the output so far
    // with the input offset its first character began at.
    std::size_t pieceStart = 0;
    std::size_t producedAtPieceStart = 0;
    std::size_t pieceOutputSource = 0;

    OutputPages pages;

    State() { pool.reserve(declaredEncodings().size() + 2); }

    PoolEntry& entry() { return pool[current]; }
    [[nodiscard]] const PoolEntry& entry() const { return pool[current]; }

    std::size_t entryFor(const char* icuName) {
        for (std::size_t i = 0; i < pool.size(); ++i) {
            if (pool[i].icuName == icuName || std::strcmp(pool[i].icuName, icuName) == 0) {
                return i;
            }
        }
        const SingleByteTable* table = nullptr;
        const ConversionPath path = pathFor(icuName, table);
        pool.push_back({icuName, path, table, nullptr});
        return pool.size() - 1;
    }

    UConverter* icu() {
        PoolEntry& e = entry();
        if (!e.icu) {
            e.icu = openSubstitutingConverter(e.icuName);
        }
        return e.icu.get();
    }
};

IncrementalConverter::IncrementalConverter() = default;

IncrementalConverter::IncrementalConverter(std::string_view bytes, const Encoding& encoding) {
    start(bytes, encoding);
}

// The input's pages that nothing reads any more go back with the state.
IncrementalConverter::~IncrementalConverter() = default;

void IncrementalConverter::start(std::string_view bytes, const Encoding& encoding,
                                 bool mayReuseInput) {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    State& state = *state_;
    state.current = state.entryFor(encoding.icuName);
    state.encoding = encoding;
    state.bytes = bytes;
    state.consumed = 0;
    state.produced = 0;
    state.finished = false;
    state.wide.reset();
    state.pieceStart = 0;
    state.producedAtPieceStart = 0;
    state.pieceOutputSource = 0;
    const bool throughIcu = state.entry().path == ConversionPath::Icu;
    // ICU's path reads the bytes again from their start to find where a
    // declaration ended; ours count characters of the output instead.
    state.pages.start(bytes, mayReuseInput && !throughIcu);
    if (throughIcu) {
        state.icuConversion.start(state.icu());
    }
}

bool IncrementalConverter::finished() const {
    return !state_ || state_->finished;
}

std::size_t IncrementalConverter::consumed() const {
    return state_ ? state_->consumed : 0;
}

void IncrementalConverter::convert(std::size_t rawBytes, ByteBuffer& out) {
    if (finished()) {
        return;
    }
    State& state = *state_;
    const std::size_t take = std::min(rawBytes, state.bytes.size() - state.consumed);
    const bool last = state.consumed + take == state.bytes.size();
    if (out.capacity() - out.size() < outputRoom(take)) {
        throw std::length_error("converted text outgrew its buffer");
    }
    state.pieceStart = state.consumed;
    state.producedAtPieceStart = state.produced;
    // A character cut by the last piece began before this one.
    state.pieceOutputSource = state.consumed - state.wide.heldBytes();
    // In steps, so that the output's pages are asked for just ahead of it.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const std::size_t end = state.consumed + take;
    while (state.consumed < end || (last && !state.finished)) {
        const std::size_t step = std::min(kStep, end - state.consumed);
        const bool lastStep = last && state.consumed + step == end;
        state.pages.prepare(out, outputRoom(step), state.pieceStart);
        const char* source = state.bytes.data() + state.consumed;
        const auto* s = reinterpret_cast<const unsigned char*>(source);
        char* const first = out.data() + out.size();
        char* o = first;
        switch (state.entry().path) {
        case ConversionPath::SingleByte:
            o = decodeSingleByte(*state.entry().table, s, s + step, o);
            break;
        case ConversionPath::Utf16Le:
        case ConversionPath::Utf16Be:
            o = state.wide.utf16(s, s + step, o, state.entry().path == ConversionPath::Utf16Be,
                                 lastStep);
            break;
        case ConversionPath::Utf32Le:
            o = state.wide.utf32le(s, s + step, o, lastStep);
            break;
        case ConversionPath::Icu:
            o = state.icuConversion.convert(state.icu(), state.bytes, source, source + step, o,
                                            out.data() + out.capacity(), lastStep);
            break;
        }
        const auto written = static_cast<std::size_t>(o - first);
        state.consumed += step;
        state.produced += written;
        state.finished = lastStep;
        if (lastStep) {
            state.pages.setDoneUpTo(state.bytes.size());
        }
        out.setSize(out.size() + written);
    }
}

std::size_t IncrementalConverter::bytesThroughDeclarationEnd(std::size_t rawBytes) const {
    if (finished()) {
        return rawBytes;
    }
    const State& state = *state_;
    const std::size_t width = state.encoding.unitWidth;
    const bool bigEndian = state.entry().path == ConversionPath::Utf16Be;
    const std::string_view bytes = state.bytes;
    const std::size_t limit = state.consumed + std::min(rawBytes, bytes.size() - state.consumed);
    // The '?' may end the last piece (unless its bytes were handed over).
    std::size_t at = state.consumed >= width ? state.consumed - width : 0;
    if (at < state.pages.reusedUpTo()) {
        at = state.consumed;
    }
    // Where the ASCII byte of a character stands in its code unit, and
    // whether the unit at u (a unit's first byte) is that character.
    const std::size_t lane = bigEndian ? width - 1 : 0;
    const auto isUnit = [&](std::size_t u, char c) {
        if (u + width > limit || bytes[u + lane] != c) {
            return false;
        }
        for (std::size_t i = 0; i < width; ++i) {
            if (i != lane && bytes[u + i] != '\0') {
                return false;
            }
        }
        return true;
    };
    while (at < limit) {
        const auto* hit = static_cast<const char*>(std::memchr(bytes.data() + at, '?', limit - at));
        if (hit == nullptr) {
            break;
        }
        const auto q = static_cast<std::size_t>(hit - bytes.data());
        at = q + 1;
        if (q < lane || (q - lane) % width != 0) {
            continue;
        }
        std::size_t next = q - lane + width;
        if (state.encoding.stateful) {
            // Escape sequences: ESC, intermediate bytes, a final byte.
            while (next < limit && bytes[next] == '\x1B') {
                std::size_t e = next + 1;
                while (e < limit && bytes[e] >= 0x20 && bytes[e] <= 0x2F) {
                    ++e;
                }
                if (e >= limit || bytes[e] < 0x30 || bytes[e] > 0x7E) {
                    break;
                }
                next = e + 1;
            }
        }
        if (isUnit(q - lane, '?') && isUnit(next, '>') && next + width > state.consumed) {
            return next + width - state.consumed;
        }
    }
    return rawBytes;
}

std::size_t IncrementalConverter::sourceLengthOf(std::string_view converted) {
    State& state = *state_;
    state.finished = true;
    const std::size_t utf8Length = converted.size();
    const ConversionPath path = state.entry().path;
    if (path == ConversionPath::Icu) {
        return state.icuConversion.sourceLengthOf(state.icu(), state.bytes, utf8Length,
                                                  state.produced, state.encoding.unitWidth);
    }
    const std::size_t source =
        utf8Length >= state.producedAtPieceStart
            ? state.pieceOutputSource +
                  sourceBytesOf(converted.substr(state.producedAtPieceStart), path)
            : sourceBytesOf(converted, path);
    if (source < state.pages.reusedUpTo()) {
        // A declaration is found in the piece it ends in, after which
        // nothing was handed over; anything else is a fault of ours.
        throw std::logic_error("bytes after an encoding switch were reused");
    }
    state.pages.setDoneUpTo(source);
    return source;
}

} // namespace yrt
