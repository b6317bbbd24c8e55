// The voice kit's 4-byte frame header.
//
// Layout: byte 0 = 0x00, byte 1 = 0x01 (a voice frame), bytes 2..3 = the
// payload length in 16-bit words, little-endian; the payload follows. So a
// frame of 324 bytes has 160 in byte 2 and one of 484 bytes has 240.
//
// Devices send frames with or without this header; receivers recognise it
// only on frames of 324 or 484 bytes whose byte 2 x 2 + 4 equals the length
// (`device_frame_payload`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::voice {

inline constexpr size_t kFrameHeaderBytes = 4;
inline constexpr uint8_t kFrameKindVoice = 0x01;
// The payload length field counts 16-bit words.
inline constexpr size_t kMaxFramePayloadBytes = 0xFFFF * 2;

// Writes the header for an even payload of at most kMaxFramePayloadBytes.
void write_frame_header(uint8_t* out, size_t payload_bytes);

// The payload of a kit frame; nothing when the frame is shorter than its
// header says. Bytes after the payload are ignored.
std::optional<std::span<const uint8_t>> frame_payload(std::span<const uint8_t> frame);

// What a receiver decodes of a device frame: the payload behind the header
// for the two headed frame sizes, else the whole frame.
std::span<const uint8_t> device_frame_payload(std::span<const uint8_t> frame);

}  // namespace platform::voice
