/*
 * Builds, writes and parses the media header. make_media_header folds channel and frame position
 * into the flags byte, which encoding and decoding then carry unchanged; MediaHeader's accessors
 * take it apart again.
 */
#include "halvex/wire/media_header.h"

#include "platform/base/byte_order.h"

namespace halvex::wire {

using platform::load_be16;
using platform::load_be32;
using platform::store_be16;
using platform::store_be32;

MediaHeader make_media_header(uint8_t channel, FramePosition position, uint8_t frame_type,
                              uint16_t sequence, uint16_t length, uint32_t info) {
    MediaHeader h;
    h.frame_type = frame_type;
    // Position uses bits 7 and 0, the channel the six between. Channel 3 with kWhole gives 0x81 |
    // 3 << 1 = 0x87. The mask comes before the shift so that a large channel cannot reach the
    // start bit; channel 64 becomes 0.
    h.flags =
        static_cast<uint8_t>(static_cast<uint8_t>(position) |
                             ((channel & media_flag::kChannelMask) << media_flag::kChannelShift));
    h.sequence = sequence;
    h.length = length;
    h.info = info;
    return h;
}

std::array<uint8_t, kMediaHeaderSize> encode_media_header(const MediaHeader& header) {
    std::array<uint8_t, kMediaHeaderSize> out{};
    out[0] = kMediaMarker0;
    out[1] = kMediaMarker1;
    out[2] = header.frame_type;
    out[3] = header.flags;
    store_be16(&out[4], header.sequence);
    store_be16(&out[6], header.length);
    store_be32(&out[8], header.info);
    return out;
}

bool has_media_marker(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == kMediaMarker0 && bytes[1] == kMediaMarker1;
}

std::optional<MediaHeader> decode_media_header(std::span<const uint8_t> bytes) {
    // The length field is returned as sent, without being compared with the bytes that follow.
    if (bytes.size() < kMediaHeaderSize || !has_media_marker(bytes)) return std::nullopt;
    MediaHeader h;
    h.frame_type = bytes[2];
    h.flags = bytes[3];
    h.sequence = load_be16(&bytes[4]);
    h.length = load_be16(&bytes[6]);
    h.info = load_be32(&bytes[8]);
    return h;
}

}  // namespace halvex::wire
