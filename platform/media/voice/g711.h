// G.711 A-law and mu-law.
//
// The encoders follow the device firmware's rule, which devices and peers
// rely on byte for byte: A-law takes the 13-bit value (sample >> 3), maps a
// negative value v to -v - 1, searches the segment ends 31, 63, ... 4095 and
// XORs with 0xD5 (non-negative) or 0x55 (negative); mu-law takes the 14-bit
// value (sample >> 2), clips the magnitude at 8159, adds a bias of 33,
// searches the segment ends 63, ... 8191 and complements with 0xFF or 0x7F.
// A value beyond the last segment gives 0x7F ^ mask.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::voice {

uint8_t alaw_encode(int16_t sample);
int16_t alaw_decode(uint8_t code);
uint8_t ulaw_encode(int16_t sample);
int16_t ulaw_decode(uint8_t code);

// Buffer forms: one code per sample, `count` items each way.
void alaw_encode(const int16_t* samples, size_t count, uint8_t* codes);
void alaw_decode(const uint8_t* codes, size_t count, int16_t* samples);
void ulaw_encode(const int16_t* samples, size_t count, uint8_t* codes);
void ulaw_decode(const uint8_t* codes, size_t count, int16_t* samples);

}  // namespace platform::voice
