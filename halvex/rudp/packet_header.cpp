/*
 * Turns packet headers into wire bytes and back, and sorts control bytes into packet kinds.
 * Sequence and acknowledgement are written byte by byte, so the result does not depend on the
 * machine's byte order or alignment.
 */
#include "halvex/rudp/packet_header.h"

namespace halvex::rudp {
namespace {

void put_be32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
}

uint32_t get_be32(const uint8_t* in) {
    // Widen before shifting: a plain uint8_t becomes a signed int, and a top byte of 0x80 or more
    // would reach its sign bit.
    return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) |
           uint32_t{in[3]};
}

}  // namespace

PacketKind classify(uint8_t control) {
    switch (control) {
        case kControlConnect:
            return PacketKind::kConnect;
        case kControlConnectReply:
            return PacketKind::kConnectReply;
        case kControlClose:
            return PacketKind::kClose;
        case kControlReset:
            return PacketKind::kReset;
        default:
            break;
    }
    // Data and acknowledgements use only bit 4 and the hole bits.
    if ((control & ~(kControlAck | kHoleMask)) == 0) return PacketKind::kData;
    return PacketKind::kInvalid;
}

void encode_header(const PacketHeader& header, std::span<uint8_t, kHeaderSize> out) {
    out[0] = kMarker;
    out[1] = header.control;
    out[2] = header.window;
    out[3] = header.stream;
    put_be32(out.data() + 4, header.sequence);
    put_be32(out.data() + 8, header.ack);
}

std::optional<PacketHeader> decode_header(std::span<const uint8_t> datagram) {
    // The size test must come first, as an empty datagram has no byte 0.
    if (datagram.size() < kHeaderSize || (datagram[0] & kMarker) == 0) return std::nullopt;
    PacketHeader h;
    h.control = datagram[1];
    h.window = datagram[2];
    h.stream = datagram[3];
    h.sequence = get_be32(datagram.data() + 4);
    h.ack = get_be32(datagram.data() + 8);
    return h;
}

}  // namespace halvex::rudp
