// Splits the byte stream of a link (TCP or reliable UDP) into packets.
//
// A block that starts with AA 55 is a media packet of 12 + length bytes; one
// that starts with the two control magics is a control packet of 20 + length
// bytes; any other byte is skipped, one at a time, until one of the two starts
// is found, so the stream resynchronises after garbage without losing the
// packet that follows it.
//
// The framer owns its receive buffer: the caller receives into `free_space()`,
// reports the bytes with `commit()`, then calls `next()` until it asks for
// more. A packet's length is read only once its whole header is held, and a
// packet that could never fit in the buffer is a framing error (the stream
// cannot be trusted any more); the framer then refuses everything until
// `reset()`. No I/O and no threads: the receive thread and the device
// simulator drive it alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "halvex/wire/control_header.h"
#include "halvex/wire/media_header.h"

namespace halvex::wire {

inline constexpr size_t kReceiveBufferSize = 8192;

enum class PacketKind : uint8_t { kNone = 0, kControl, kMedia };

// A packet inside the framer's buffer; valid until the next call on the
// framer.
struct FramedPacket {
    PacketKind kind = PacketKind::kNone;
    ControlHeader control;  // when kind == kControl
    MediaHeader media;      // when kind == kMedia
    std::span<const uint8_t> payload;
    std::span<const uint8_t> bytes;  // header and payload
};

class StreamFramer {
public:
    enum class Status : uint8_t { kPacket, kNeedMore, kFramingError };

    explicit StreamFramer(size_t capacity = kReceiveBufferSize);

    // Room behind the bytes held; moves the unparsed rest to the start of the
    // buffer first. Empty when the buffer is full.
    std::span<uint8_t> free_space();
    // `count` bytes were written at the start of `free_space()`.
    void commit(size_t count);
    // Copies as much of `bytes` as fits; returns the count taken.
    size_t append(std::span<const uint8_t> bytes);

    // The next complete packet, or kNeedMore, or kFramingError.
    Status next(FramedPacket& out);

    size_t capacity() const { return capacity_; }
    size_t held() const { return end_ - begin_; }
    uint64_t skipped_bytes() const { return skipped_; }
    void reset();

private:
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_;
    size_t begin_ = 0;  // parse position
    size_t end_ = 0;    // bytes held end here
    uint64_t skipped_ = 0;
    bool failed_ = false;
};

}  // namespace halvex::wire
