/*
 * Builds the byte layouts that the simulated device sends. A NAL unit is first cut into payloads,
 * and each payload then gets either a stream header or an RTP header; file records have a layout
 * of their own. The functions keep no state, so sequence numbers and time stamps come from the
 * caller. Network headers are big-endian, file records little-endian.
 */
#include "tools/devsim/media_packets.h"

#include <algorithm>

namespace devsim {

namespace {

constexpr uint8_t kFuA = 28;

void put_be16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_be32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_le32(Bytes& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

std::vector<Bytes> packetize_nal(std::span<const uint8_t> nal, size_t max_payload) {
    std::vector<Bytes> out;
    if (nal.empty()) return out;
    // Below 3 bytes a fragment has no room for data after its two header bytes, so the unit is
    // sent whole.
    if (nal.size() <= max_payload || max_payload < 3) {
        out.emplace_back(nal.begin(), nal.end());
        return out;
    }
    const uint8_t header = nal[0];
    // The upper three bits of the NAL header are kept and the type becomes 28: 0x65 gives 0x7C.
    const uint8_t indicator = static_cast<uint8_t>((header & 0xE0) | kFuA);
    const size_t chunk = max_payload - 2;
    // Starts at 1 because the two fragment bytes carry the NAL header's content. A 3000-byte unit
    // with a limit of 1400 gives packets of 1400, 1400 and 205 bytes.
    for (size_t at = 1; at < nal.size(); at += chunk) {
        const size_t n = std::min(chunk, nal.size() - at);
        uint8_t fu = header & 0x1F;
        // 0x80 marks the first fragment and 0x40 the last. A unit that gets here needs at least
        // two, so no fragment carries both.
        if (at == 1) fu |= 0x80;
        if (at + n == nal.size()) fu |= 0x40;
        Bytes p{indicator, fu};
        p.insert(p.end(), nal.begin() + static_cast<std::ptrdiff_t>(at),
                 nal.begin() + static_cast<std::ptrdiff_t>(at + n));
        out.push_back(std::move(p));
    }
    return out;
}

Bytes stream_packet(uint16_t sequence, uint32_t timestamp, std::span<const uint8_t> payload) {
    Bytes p{0xAA, 0x55, 0, 0};
    put_be16(p, sequence);
    // The length field has 16 bits, so a payload may have at most 65535 bytes.
    put_be16(p, static_cast<uint16_t>(payload.size()));
    put_be32(p, timestamp);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes rtp_packet(uint16_t sequence, uint32_t timestamp, bool marker, uint8_t payload_type,
                 uint32_t ssrc, std::span<const uint8_t> payload) {
    Bytes p{0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | (payload_type & 0x7F))};
    put_be16(p, sequence);
    put_be32(p, timestamp);
    put_be32(p, ssrc);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

Bytes file_record_packet(uint32_t kind, uint32_t timestamp, uint32_t flags,
                         std::span<const uint8_t> data) {
    Bytes p;
    const uint32_t size = static_cast<uint32_t>(data.size());
    put_le32(p, 0);
    // L leaves out its own 8 bytes: 100 data bytes give L = 116 and a packet of 124 bytes.
    put_le32(p, 16 + size);
    put_le32(p, kind);
    put_le32(p, size);
    put_le32(p, timestamp);
    put_le32(p, flags);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

}  // namespace devsim
