/*
 * Turns 16-bit samples into 4-bit codes and back by tracking a predicted value and an index into a
 * step table. The encoder picks a code from the distance between sample and prediction, then runs
 * it through `apply` as the decoder does, so both ends reach the same state. The buffer functions
 * must take samples and codes in stream order, since a code has meaning only against the state
 * left by the one before.
 */
#include "platform/media/voice/ima_adpcm.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace platform::voice {
namespace {

constexpr std::array<int16_t, kImaStepCount> kSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int, 8> kIndexChange = {-1, -1, -1, -1, 2, 4, 6, 8};

// Applies one code to the state; shared by the decoder and the encoder so
// both track the same prediction.
int16_t apply(ImaState& state, uint8_t code) {
    // The lookup is unchecked, so the state must come in with an index of 0..88; the clamp below
    // keeps it there for the next code.
    const int step = kSteps[state.index];
    const int magnitude = code & 7;
    const int diff = step * magnitude / 4 + step / 8;
    const int predicted = (code & 8) ? state.predicted - diff : state.predicted + diff;
    state.predicted = std::clamp(predicted, -32768, 32767);
    state.index = std::clamp(state.index + kIndexChange[magnitude], 0, kImaStepCount - 1);
    return static_cast<int16_t>(state.predicted);
}

}  // namespace

int ima_step(int index) {
    return kSteps[std::clamp(index, 0, kImaStepCount - 1)];
}

int16_t ima_decode_code(ImaState& state, uint8_t code) {
    return apply(state, code & 0x0F);
}

uint8_t ima_encode_sample(ImaState& state, int16_t sample) {
    const int step = kSteps[state.index];
    const int delta = sample - state.predicted;
    const uint8_t sign = delta < 0 ? 8 : 0;
    // From a fresh state, sample 10 gives 10 * 4 / 7 = 5; `apply` then moves the prediction by 7 *
    // 5 / 4 + 7 / 8 = 8 and the index to 4.
    const int magnitude = std::min(7, std::abs(delta) * 4 / step);
    const auto code = static_cast<uint8_t>(sign | magnitude);
    apply(state, code);
    return code;
}

size_t ima_decode(ImaState& state, const uint8_t* data, size_t bytes, int16_t* out,
                  size_t capacity) {
    size_t written = 0;
    for (size_t i = 0; i < bytes && written < capacity; ++i) {
        out[written++] = apply(state, data[i] >> 4);
        // With an odd capacity the last byte's low code is neither decoded nor applied to the
        // state.
        if (written == capacity) break;
        out[written++] = apply(state, data[i] & 0x0F);
    }
    return written;
}

size_t ima_encode(ImaState& state, const int16_t* samples, size_t count, uint8_t* out,
                  size_t capacity) {
    size_t written = 0;
    // Written as `i + 1 < count` because `count - 1` would wrap for a count of 0.
    for (size_t i = 0; i + 1 < count && written < capacity; i += 2) {
        const uint8_t high = ima_encode_sample(state, samples[i]);
        const uint8_t low = ima_encode_sample(state, samples[i + 1]);
        out[written++] = static_cast<uint8_t>(high << 4 | low);
    }
    return written;
}

}  // namespace platform::voice
