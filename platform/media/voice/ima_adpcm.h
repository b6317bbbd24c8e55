// IMA ADPCM, 4 bits per sample, two codes per byte with the first in the
// high nibble.
//
// The arithmetic is the device firmware's, not the textbook's shift chain:
// difference = step * (code & 7) / 4 + step / 8 (integer division), and the
// encoder picks code = min(7, |sample - predicted| * 4 / step). Devices and
// peers decode our bytes with that rule, so it is kept exactly.
//
// The state belongs to one coder object (an encoder or a decoder of one
// stream); nothing is shared between objects.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::voice {

struct ImaState {
    int32_t predicted = 0;  // -32768..32767
    int32_t index = 0;      // 0..88
};

inline constexpr int kImaStepCount = 89;

// Step size for a step index (0..88).
int ima_step(int index);

int16_t ima_decode_code(ImaState& state, uint8_t code);
uint8_t ima_encode_sample(ImaState& state, int16_t sample);

// Decodes `bytes` bytes (two samples each, high nibble first) into at most
// `capacity` samples; returns the samples written. Stops when the output is
// full, leaving the state after the last decoded code.
size_t ima_decode(ImaState& state, const uint8_t* data, size_t bytes, int16_t* out,
                  size_t capacity);

// Encodes `count` samples (pairs; an odd last sample is not encoded) into at
// most `capacity` bytes; returns the bytes written.
size_t ima_encode(ImaState& state, const int16_t* samples, size_t count, uint8_t* out,
                  size_t capacity);

}  // namespace platform::voice
