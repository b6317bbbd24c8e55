// The two layouts in which a device sends media packets.
//
// Stream (TCP media connection), big-endian fields:
//   0 u8 0xAA, 1 u8 0x55, 2 u16 (not read), 4 u16 sequence number,
//   6 u16 payload length, 8 u32 time stamp, 12 payload.
// Datagram (UDP and multicast): an RTP packet without contributing sources:
//   2 u16 sequence number, 4 u32 time stamp, 12 payload.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zandor {

inline constexpr size_t kMediaHeaderBytes = 12;
inline constexpr uint8_t kStreamMagic0 = 0xAA;
inline constexpr uint8_t kStreamMagic1 = 0x55;

enum class MediaPacketLayout { kStream, kDatagram };

struct MediaPacket {
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    const uint8_t* payload = nullptr;
    uint32_t payload_length = 0;
};

inline uint16_t GetBe16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t GetBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void PutBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Reads the fields of one whole packet of `length` bytes. False when it is
// shorter than its header or, in the stream layout, than its length field
// says.
inline bool ParseMediaPacket(const uint8_t* data, size_t length, MediaPacketLayout layout,
                             MediaPacket* out) {
    if (!data || length < kMediaHeaderBytes) return false;
    if (layout == MediaPacketLayout::kStream) {
        const uint16_t payload = GetBe16(data + 6);
        if (length < kMediaHeaderBytes + payload) return false;
        out->sequence = GetBe16(data + 4);
        out->timestamp = GetBe32(data + 8);
        out->payload_length = payload;
    } else {
        out->sequence = GetBe16(data + 2);
        out->timestamp = GetBe32(data + 4);
        out->payload_length = static_cast<uint32_t>(length - kMediaHeaderBytes);
    }
    out->payload = data + kMediaHeaderBytes;
    return true;
}

}  // namespace zandor
