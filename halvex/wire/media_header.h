// The 12-byte header of a media packet.
//
//   0  1  0xAA
//   1  1  0x55
//   2  1  frame type (copied unchanged into the frame record)
//   3  1  flags: bit 0 end of frame, bits 1-6 media channel, bit 7 start of frame
//   4  2  sequence, big-endian, per media channel; 0 means "do not check"
//   6  2  data length, big-endian
//   8  4  info (timestamp or the like), big-endian
//
// Shared by the link library and by anything else that reads the device's
// media stream (the video control, the device simulator).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace halvex::wire {

inline constexpr size_t kMediaHeaderSize = 12;
inline constexpr uint8_t kMediaMarker0 = 0xAA;
inline constexpr uint8_t kMediaMarker1 = 0x55;
// Channels the flags byte can name; only the first kMediaChannels are served.
inline constexpr uint8_t kMediaChannelField = 64;

namespace media_flag {
inline constexpr uint8_t kEnd = 0x01;
inline constexpr uint8_t kStart = 0x80;
inline constexpr int kChannelShift = 1;
inline constexpr uint8_t kChannelMask = 0x3F;
}  // namespace media_flag

struct MediaHeader {
    uint8_t frame_type = 0;
    uint8_t flags = 0;
    uint16_t sequence = 0;
    uint16_t length = 0;
    uint32_t info = 0;

    bool is_start() const { return (flags & media_flag::kStart) != 0; }
    bool is_end() const { return (flags & media_flag::kEnd) != 0; }
    uint8_t channel() const {
        return (flags >> media_flag::kChannelShift) & media_flag::kChannelMask;
    }

    friend bool operator==(const MediaHeader&, const MediaHeader&) = default;
};

enum class FramePosition : uint8_t {
    kMiddle = 0,
    kStart = media_flag::kStart,
    kEnd = media_flag::kEnd,
    kWhole = media_flag::kStart | media_flag::kEnd,
};

MediaHeader make_media_header(uint8_t channel, FramePosition position, uint8_t frame_type,
                              uint16_t sequence, uint16_t length, uint32_t info);

std::array<uint8_t, kMediaHeaderSize> encode_media_header(const MediaHeader& header);

// True when `bytes` start with AA 55.
bool has_media_marker(std::span<const uint8_t> bytes);

// The header at the start of `bytes`; nothing when fewer than 12 bytes are
// given or the marker is missing.
std::optional<MediaHeader> decode_media_header(std::span<const uint8_t> bytes);

}  // namespace halvex::wire
