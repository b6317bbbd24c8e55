/*
 * Cuts packets out of one linear buffer. Bytes enter through free_space() and commit(), or through
 * append(), and next() moves begin_ past each packet or run of junk it consumes. The bytes from
 * begin_ to end_ are held but unparsed, and free_space() slides them to the front, so the spans
 * handed out in a packet must be used before more bytes are received. A length too large for the
 * buffer sets failed_, which next() reports until reset().
 */
#include "halvex/wire/stream_framer.h"

#include <algorithm>
#include <cstring>

namespace halvex::wire {

namespace {

enum class Start : uint8_t { kNone, kUndecided, kMedia, kControl };

// What the bytes at `p` may begin, from as many bytes as are held.
Start classify(const uint8_t* p, size_t n) {
    if (p[0] == kMediaMarker0) {
        if (n < 2) return Start::kUndecided;
        return p[1] == kMediaMarker1 ? Start::kMedia : Start::kNone;
    }
    if (p[0] == kControlMagic[0]) {
        // Seven magic bytes are compared exactly, or fewer when fewer are held. The eighth is
        // judged by its upper four bits alone: 0x05 passes there, 0x15 does not.
        const size_t fixed = std::min<size_t>(n, 7);
        if (std::memcmp(p, kControlMagic.data(), fixed) != 0) return Start::kNone;
        if (n < kControlMagic.size()) return Start::kUndecided;
        return (p[7] & 0xF0) == 0 ? Start::kControl : Start::kNone;
    }
    return Start::kNone;
}

bool may_start_packet(uint8_t b) {
    return b == kMediaMarker0 || b == kControlMagic[0];
}

}  // namespace

StreamFramer::StreamFramer(size_t capacity)
    : buffer_(std::make_unique<uint8_t[]>(capacity)), capacity_(capacity) {}

std::span<uint8_t> StreamFramer::free_space() {
    // The old and new ranges may overlap, hence memmove. Spans from an earlier packet no longer
    // show that packet afterwards.
    if (begin_ > 0) {
        const size_t n = held();
        if (n > 0) std::memmove(buffer_.get(), buffer_.get() + begin_, n);
        begin_ = 0;
        end_ = n;
    }
    return {buffer_.get() + end_, capacity_ - end_};
}

void StreamFramer::commit(size_t count) {
    end_ = std::min(capacity_, end_ + count);
}

size_t StreamFramer::append(std::span<const uint8_t> bytes) {
    const auto room = free_space();
    const size_t n = std::min(room.size(), bytes.size());
    if (n > 0) std::memcpy(room.data(), bytes.data(), n);
    commit(n);
    return n;
}

StreamFramer::Status StreamFramer::next(FramedPacket& out) {
    if (failed_) return Status::kFramingError;
    while (begin_ < end_) {
        const uint8_t* p = buffer_.get() + begin_;
        const size_t n = end_ - begin_;
        switch (classify(p, n)) {
            case Start::kUndecided:
                return Status::kNeedMore;
            case Start::kNone: {
                // Skip this byte and everything up to the next byte that may
                // begin a packet.
                size_t skip = 1;
                // A stop here is only a first-byte match; classify() judges the rest on the next
                // round and may skip again.
                while (skip < n && !may_start_packet(p[skip]))
                    ++skip;
                begin_ += skip;
                skipped_ += skip;
                break;
            }
            case Start::kMedia: {
                if (n < kMediaHeaderSize) return Status::kNeedMore;
                const auto header = decode_media_header({p, n});
                // The sum is 64-bit so that a huge length cannot wrap to a small total and pass
                // the capacity check. With the default 8192 bytes the longest media payload is
                // 8180.
                const uint64_t total = uint64_t{kMediaHeaderSize} + header->length;
                if (total > capacity_) {
                    failed_ = true;
                    return Status::kFramingError;
                }
                if (n < total) return Status::kNeedMore;
                out.kind = PacketKind::kMedia;
                out.media = *header;
                out.bytes = {p, static_cast<size_t>(total)};
                out.payload = out.bytes.subspan(kMediaHeaderSize);
                begin_ += static_cast<size_t>(total);
                return Status::kPacket;
            }
            case Start::kControl: {
                if (n < kControlHeaderSize) return Status::kNeedMore;
                const auto header = decode_control_header({p, n});
                const uint64_t total = uint64_t{kControlHeaderSize} + header->length;
                if (total > capacity_) {
                    failed_ = true;
                    return Status::kFramingError;
                }
                if (n < total) return Status::kNeedMore;
                out.kind = PacketKind::kControl;
                out.control = *header;
                out.bytes = {p, static_cast<size_t>(total)};
                out.payload = out.bytes.subspan(kControlHeaderSize);
                begin_ += static_cast<size_t>(total);
                return Status::kPacket;
            }
        }
    }
    // Nothing is left to parse, so rewinding spares the next free_space() a move.
    begin_ = end_ = 0;
    return Status::kNeedMore;
}

// Held bytes are dropped too, while the count of skipped bytes runs on.
void StreamFramer::reset() {
    begin_ = end_ = 0;
    failed_ = false;
}

}  // namespace halvex::wire
