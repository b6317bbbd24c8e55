/*
 * Builds, serializes and recognizes the 20-byte header. Requests start in make_request_header,
 * which fixes the bits every client packet shares, and reach bytes through encode_control_header,
 * directly or with a payload behind them. Received bytes go through has_control_magic before
 * decode_control_header reads a field.
 */
#include "halvex/wire/control_header.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace halvex::wire {

using platform::load_be32;
using platform::load_le16;
using platform::store_be32;
using platform::store_le16;

ControlHeader make_request_header(PacketClass cls, uint16_t command, uint32_t sequence,
                                  uint32_t length, uint8_t channel) {
    ControlHeader h;
    h.version = kProtocolVersion;
    // A kClient request gets 1 << 6 | 0x10 = 0x50 before the channel is merged in.
    h.flags = static_cast<uint8_t>((static_cast<uint8_t>(cls) << control_flag::kClassShift) |
                                   control_flag::kClientOrLast);
    // Must follow the assignment to flags, which would otherwise erase the channel bits. Only the
    // low four bits of the channel are kept.
    h.set_channel(channel);
    h.status = 0;
    h.command = command;
    h.sequence = sequence;
    h.length = length;
    return h;
}

std::array<uint8_t, kControlHeaderSize> encode_control_header(const ControlHeader& header) {
    std::array<uint8_t, kControlHeaderSize> out{};
    for (size_t i = 0; i < kControlMagic.size(); ++i)
        out[i] = kControlMagic[i];
    // Replaces the last magic byte. The mask keeps the high nibble zero, without which
    // has_control_magic would refuse the packet.
    out[7] = static_cast<uint8_t>(header.version & 0x0F);
    out[8] = header.flags;
    out[9] = header.status;
    store_le16(&out[10], header.command);
    store_be32(&out[12], header.sequence);
    store_be32(&out[16], header.length);
    return out;
}

std::vector<uint8_t> encode_control_packet(const ControlHeader& header,
                                           std::span<const uint8_t> payload) {
    std::vector<uint8_t> packet(kControlHeaderSize + payload.size());
    const auto head = encode_control_header(header);
    std::copy(head.begin(), head.end(), packet.begin());
    std::copy(payload.begin(), payload.end(), packet.begin() + kControlHeaderSize);
    return packet;
}

bool has_control_magic(std::span<const uint8_t> bytes) {
    if (bytes.size() < kControlMagic.size()) return false;
    // Stops before byte 7, which holds the version and so cannot be compared whole.
    for (size_t i = 0; i < 7; ++i) {
        if (bytes[i] != kControlMagic[i]) return false;
    }
    return (bytes[7] & 0xF0) == 0;
}

std::optional<ControlHeader> decode_control_header(std::span<const uint8_t> bytes) {
    // The size test comes first because the magic check vouches for just 8 bytes, while the loads
    // below reach byte 19.
    if (bytes.size() < kControlHeaderSize || !has_control_magic(bytes)) return std::nullopt;
    ControlHeader h;
    h.version = bytes[7] & 0x0F;
    h.flags = bytes[8];
    h.status = bytes[9];
    h.command = load_le16(&bytes[10]);
    h.sequence = load_be32(&bytes[12]);
    h.length = load_be32(&bytes[16]);
    return h;
}

}  // namespace halvex::wire
