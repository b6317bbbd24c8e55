/*
 * Runs the G.726 coder on single samples and on packed 32-bit words, with the coding history held
 * by the caller. A state must be reset first and then see its samples or codes in stream order,
 * since each one adapts the predictors and step size used for the next. The rate stored at reset
 * picks the tables and the packing.
 */
#include "platform/media/voice/g726.h"

#include "platform/media/voice/g726_coder.h"

namespace platform::voice {

using g726_detail::ItuArithmetic;
using g726_detail::kRates;
using g726_detail::tables_of;

int g726_bits_per_code(G726Rate rate) {
    // The mask keeps the index inside the four-entry table.
    return kRates[static_cast<int>(rate) & 3].bits;
}

int g726_codes_per_word(G726Rate rate) {
    return 32 / g726_bits_per_code(rate);
}

std::optional<G726Rate> g726_rate_of(CodecId codec) {
    switch (codec) {
        case CodecId::kG726_16:
            return G726Rate::k16;
        case CodecId::kG726_24:
            return G726Rate::k24;
        case CodecId::kG726_32:
            return G726Rate::k32;
        case CodecId::kG726_40:
            return G726Rate::k40;
        default:
            return std::nullopt;
    }
}

void g726_reset(G726State& s, G726Rate rate) {
    s = G726State{};
    // Both step-size averages start at 544, the lower limit update() clamps yu to; yl carries six
    // more fraction bits, so 544 * 64 = 34816.
    s.yl = 34816;
    s.yu = 544;
    // 32 (0x20) is what to_float() returns for zero, so the empty history reads as stored zeros.
    std::fill(std::begin(s.dq), std::end(s.dq), int16_t{32});
    std::fill(std::begin(s.sr), std::end(s.sr), int16_t{32});
    s.rate = static_cast<uint8_t>(rate);
}

G726Rate g726_rate(const G726State& s) {
    return static_cast<G726Rate>(s.rate & 3);
}

uint8_t g726_encode(G726State& s, int16_t sample) {
    return g726_detail::encode<ItuArithmetic>(s, sample);
}

int16_t g726_decode(G726State& s, uint8_t code) {
    return g726_detail::decode<ItuArithmetic>(s, code);
}

size_t g726_encode_packed(G726State& s, const int16_t* samples, size_t count, uint8_t* out,
                          size_t capacity) {
    const int bits = tables_of(s).bits;
    const size_t per_word = static_cast<size_t>(32 / bits);
    size_t written = 0;
    // Tests for a full group and four free bytes before coding, so the state never advances over
    // samples whose codes are not written: 25 samples at 24 kbit/s give at most two words and
    // leave five uncoded.
    for (size_t i = 0; i + per_word <= count && written + 4 <= capacity; i += per_word) {
        uint32_t word = 0;
        for (size_t k = 0; k < per_word; ++k)
            word = word << bits | g726_encode(s, samples[i + k]);
        out[written++] = static_cast<uint8_t>(word >> 24);
        out[written++] = static_cast<uint8_t>(word >> 16);
        out[written++] = static_cast<uint8_t>(word >> 8);
        out[written++] = static_cast<uint8_t>(word);
    }
    return written;
}

size_t g726_decode_packed(G726State& s, const uint8_t* data, size_t bytes, int16_t* out,
                          size_t capacity) {
    const int bits = tables_of(s).bits;
    const int mask = (1 << bits) - 1;
    size_t written = 0;
    if (8 % bits == 0) {
        // Whole codes in every byte, most significant first.
        for (size_t i = 0; i < bytes; ++i) {
            for (int shift = 8 - bits; shift >= 0 && written < capacity; shift -= bits) {
                out[written++] = g726_decode(s, static_cast<uint8_t>((data[i] >> shift) & mask));
            }
        }
        return written;
    }
    const int per_word = 32 / bits;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        const uint32_t word = uint32_t{data[i]} << 24 | uint32_t{data[i + 1]} << 16 |
                              uint32_t{data[i + 2]} << 8 | data[i + 3];
        // At 3 bits k runs from 9 to 0, so the shifts go from 27 to 0 and pass over the two top
        // bits.
        for (int k = per_word - 1; k >= 0 && written < capacity; --k) {
            out[written++] = g726_decode(s, static_cast<uint8_t>((word >> (k * bits)) & mask));
        }
    }
    return written;
}

}  // namespace platform::voice
