// The "playaudio" message that carries one encoded talk block to a device:
// a CTP/1.0 request line and a Content-Length header, then the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zandor {

// Room for the header with any 32-bit length.
inline constexpr size_t kPlayAudioHeaderCapacity = 64;

// Writes the header for a block of `length` bytes into `out`
// (kPlayAudioHeaderCapacity bytes); returns its length.
size_t FormatPlayAudioHeader(uint32_t length, char* out);

// Header and block as one message.
std::vector<uint8_t> BuildPlayAudioMessage(const uint8_t* data, uint32_t length);

}  // namespace zandor
