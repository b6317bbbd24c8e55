/*
 * Converts between 16-bit linear samples and 8-bit logarithmic codes. Encoding scales the sample
 * down, moves its sign into an XOR mask, searches for the segment and keeps four bits of position
 * within it. Decoding is a lookup in tables that the expand functions fill at compile time, so the
 * single-sample and buffer forms agree. Nothing is kept between samples.
 */
#include "platform/media/voice/g711.h"

#include <array>

namespace platform::voice {
namespace {

constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kQuantMask = 0x0F;
constexpr int kSegShift = 4;
constexpr uint8_t kSegMask = 0x70;
constexpr int kMuLawBias = 0x84;  // 33 in the 14-bit domain
constexpr int kMuLawClip = 8159;

constexpr std::array<int, 8> kALawSegmentEnds = {0x1F,  0x3F,  0x7F,  0xFF,
                                                 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr std::array<int, 8> kMuLawSegmentEnds = {0x3F,  0x7F,  0xFF,  0x1FF,
                                                  0x3FF, 0x7FF, 0xFFF, 0x1FFF};

// Index of the first segment whose end is not below `value`; 8 beyond the last.
constexpr int segment_of(int value, const std::array<int, 8>& ends) {
    int seg = 0;
    while (seg < 8 && value > ends[seg])
        ++seg;
    return seg;
}

constexpr int16_t alaw_expand(uint8_t code) {
    // Undoes the encoder's XOR, which leaves the sign bit set for non-negative samples: 0xFA
    // becomes 0xAF, segment 2 with position 15, and expands to (240 + 264) << 1 = 1008.
    const int a = code ^ 0x55;
    int t = (a & kQuantMask) << 4;
    const int seg = (a & kSegMask) >> kSegShift;
    switch (seg) {
        case 0:
            t += 8;
            break;
        case 1:
            t += 0x108;
            break;
        default:
            t += 0x108;
            t <<= seg - 1;
    }
    return static_cast<int16_t>((a & kSignBit) ? t : -t);
}

constexpr int16_t ulaw_expand(uint8_t code) {
    const int u = static_cast<uint8_t>(~code);
    // The bias goes in before the shift and comes off after it: 0xCE (u = 0x31) gives (8 + 132) <<
    // 3 = 1120, then 988.
    int t = ((u & kQuantMask) << 3) + kMuLawBias;
    t <<= (u & kSegMask) >> kSegShift;
    return static_cast<int16_t>((u & kSignBit) ? kMuLawBias - t : t - kMuLawBias);
}

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> make_table() {
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = Expand(static_cast<uint8_t>(i));
    return table;
}

constexpr auto kALawTable = make_table<alaw_expand>();
constexpr auto kMuLawTable = make_table<ulaw_expand>();

}  // namespace

uint8_t alaw_encode(int16_t sample) {
    int value = sample >> 3;
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // Maps -1 to 0 and -4096 to 4095, so both signs share one range.
        value = -value - 1;
    }
    const int seg = segment_of(value, kALawSegmentEnds);
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int code = seg << kSegShift;
    // Segments 0 and 1 have the same step of 2, hence the shared shift. Sample 1000 gives value
    // 125, segment 2, position 15 and code 0xFA.
    code |= (seg < 2 ? value >> 1 : value >> seg) & kQuantMask;
    return static_cast<uint8_t>(code ^ mask);
}

int16_t alaw_decode(uint8_t code) {
    return kALawTable[code];
}

uint8_t ulaw_encode(int16_t sample) {
    int value = sample >> 2;
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    if (value > kMuLawClip) value = kMuLawClip;
    value += kMuLawBias >> 2;
    const int seg = segment_of(value, kMuLawSegmentEnds);
    // A clipped magnitude reaches 8159 + 33 = 8192, one past the last end, and gets the top code
    // here: 0x80 for sample 32767.
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    const int code = (seg << kSegShift) | ((value >> (seg + 1)) & kQuantMask);
    return static_cast<uint8_t>(code ^ mask);
}

int16_t ulaw_decode(uint8_t code) {
    return kMuLawTable[code];
}

void alaw_encode(const int16_t* samples, size_t count, uint8_t* codes) {
    for (size_t i = 0; i < count; ++i)
        codes[i] = alaw_encode(samples[i]);
}

void alaw_decode(const uint8_t* codes, size_t count, int16_t* samples) {
    for (size_t i = 0; i < count; ++i)
        samples[i] = kALawTable[codes[i]];
}

void ulaw_encode(const int16_t* samples, size_t count, uint8_t* codes) {
    for (size_t i = 0; i < count; ++i)
        codes[i] = ulaw_encode(samples[i]);
}

void ulaw_decode(const uint8_t* codes, size_t count, int16_t* samples) {
    for (size_t i = 0; i < count; ++i)
        samples[i] = kMuLawTable[codes[i]];
}

}  // namespace platform::voice
