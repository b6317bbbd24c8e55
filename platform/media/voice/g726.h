// ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s in 16-bit linear mode:
// samples enter as 16-bit values (taken to the coder's 14-bit range by an
// arithmetic shift of 2) and leave as the reconstructed 14-bit signal shifted
// back up by 2.
//
// Packing ("word packing"): samples are coded in groups whose codes fill one
// 32-bit big-endian word, first code most significant, right-aligned: 16
// codes of 2 bits, 10 of 3 (the top two bits of the word are 0), 8 of 4 or
// 6 of 5 (top two bits 0). At 16 and 32 kbit/s this is the plain
// most-significant-first bit stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/media/voice/codec_id.h"

namespace platform::voice {

// The rate index of the coder state (0 = 16, 1 = 24, 2 = 32, 3 = 40 kbit/s).
enum class G726Rate : uint8_t { k16 = 0, k24 = 1, k32 = 2, k40 = 3 };

int g726_bits_per_code(G726Rate rate);
// Codes (samples) in one 32-bit word: 16, 10, 8 or 6.
int g726_codes_per_word(G726Rate rate);
std::optional<G726Rate> g726_rate_of(CodecId codec);

// Coder state of one encoder or one decoder (trivially copyable, so it can
// live in caller-provided storage). Reset before use.
struct G726State {
    int32_t yl;     // slow step-size average
    int16_t yu;     // fast step-size average
    int16_t dms;    // short-term average of F
    int16_t dml;    // long-term average of F
    int16_t ap;     // speed control
    int16_t a[2];   // pole predictor coefficients
    int16_t b[6];   // zero predictor coefficients
    int16_t pk[2];  // signs of previous dq + sez
    int16_t dq[6];  // past quantized differences, floating form
    int16_t sr[2];  // past reconstructed signal, floating form
    int16_t td;     // tone detected
    uint8_t rate;   // G726Rate
};

void g726_reset(G726State& state, G726Rate rate);
G726Rate g726_rate(const G726State& state);

// One sample to one code (the low bits of the result) and back.
uint8_t g726_encode(G726State& state, int16_t sample);
int16_t g726_decode(G726State& state, uint8_t code);

// Encodes whole groups of `count` samples (a trailing partial group is not
// coded) into at most `capacity` bytes, 4 bytes per group; returns the bytes
// written.
size_t g726_encode_packed(G726State& state, const int16_t* samples, size_t count, uint8_t* out,
                          size_t capacity);

// Decodes word-packed codes into at most `capacity` samples; returns the
// samples written. At 16 and 32 kbit/s every byte holds whole codes and is
// decoded; at 24 and 40 kbit/s only whole 4-byte words are.
size_t g726_decode_packed(G726State& state, const uint8_t* data, size_t bytes, int16_t* out,
                          size_t capacity);

}  // namespace platform::voice
