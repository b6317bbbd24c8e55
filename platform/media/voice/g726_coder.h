// The G.726 coder, written after the block structure of the standard's
// computational details (the names in comments are its blocks). Values the
// standard keeps in 16 bits are wrapped to 16 bits here as well.
//
// The coder is a template over `Arithmetic`, which supplies the few points in
// which G.726 coders in the field differ: how 16-bit samples enter and leave,
// the rounding of MIX, and the quantizer's decision levels and the zero
// predictor's leak. The codec uses `ItuArithmetic`; tests instantiate other
// choices to compare with other coders bit for bit.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/media/voice/g726.h"

namespace platform::voice::g726_detail {

struct RateTables {
    int bits;
    std::span<const int16_t> quant;  // QUAN: decision levels of the normalized log
    std::span<const int16_t> dqln;   // RECONST: log of |dq| by |I|
    std::span<const int16_t> w;      // FUNCTW: scale factor multiplier by |I| (x 16)
    std::span<const int16_t> f;      // FUNCTF: by |I|
    bool zero_code_all_ones;         // a positive |I| = 0 is sent as all ones
};

inline constexpr int16_t kQuant16[] = {261};
inline constexpr int16_t kDqln16[] = {116, 365};
inline constexpr int16_t kW16[] = {-22, 439};
inline constexpr int16_t kF16[] = {0, 7};

inline constexpr int16_t kQuant24[] = {8, 218, 331};
inline constexpr int16_t kDqln24[] = {-2048, 135, 273, 373};
inline constexpr int16_t kW24[] = {-4, 30, 137, 582};
inline constexpr int16_t kF24[] = {0, 1, 2, 7};

inline constexpr int16_t kQuant32[] = {-124, 80, 178, 246, 300, 349, 400};
inline constexpr int16_t kDqln32[] = {-2048, 4, 135, 213, 273, 323, 373, 425};
inline constexpr int16_t kW32[] = {-12, 18, 41, 64, 112, 198, 355, 1122};
inline constexpr int16_t kF32[] = {0, 0, 0, 1, 1, 1, 3, 7};

inline constexpr int16_t kQuant40[] = {-122, -16, 68,  139, 198, 250, 298, 339,
                                       378,  413, 445, 475, 502, 528, 553};
inline constexpr int16_t kDqln40[] = {-2048, -66, 28,  104, 169, 224, 274, 318,
                                      358,   395, 429, 459, 488, 514, 539, 566};
inline constexpr int16_t kW40[] = {14,  14,  24,  39,  40,  41,  58,  100,
                                   141, 179, 219, 280, 358, 440, 529, 696};
inline constexpr int16_t kF40[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6};

inline constexpr std::array<RateTables, 4> kRates = {{
    {2, kQuant16, kDqln16, kW16, kF16, false},
    {3, kQuant24, kDqln24, kW24, kF24, true},
    {4, kQuant32, kDqln32, kW32, kF32, true},
    {5, kQuant40, kDqln40, kW40, kF40, true},
}};

inline const RateTables& tables_of(const G726State& s) {
    return kRates[s.rate & 3];
}

inline constexpr int16_t wrap16(int v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// Bits needed for `v` (0 for 0 and below): the exponent of the floating
// forms. Values here stay below 2^16.
inline int bit_length(int v) {
    return v > 0 ? static_cast<int>(std::bit_width(static_cast<uint32_t>(v))) : 0;
}

// The standard's choices.
struct ItuArithmetic {
    // 16-bit sample to the coder's 14-bit range.
    static int input(int16_t sample) { return sample >> 2; }
    // Reconstructed 14-bit signal to a 16-bit sample.
    static int16_t output(int sr) {
        return static_cast<int16_t>(std::clamp(sr * 4, -32768, 32767));
    }
    // MIX: y = yl + (yu - yl) * al, the product rounded on its magnitude.
    static int mix(int yl, int yu, int ap) {
        if (ap >= 256) return yu;
        int y = yl >> 6;
        const int dif = yu - y;
        const int al = ap >> 2;
        if (dif > 0) {
            y += (dif * al) >> 6;
        } else if (dif < 0) {
            y += (dif * al + 0x3F) >> 6;
        }
        return y;
    }
    // UPB: leak of the zero predictor, 2^-9 at 40 kbit/s, else 2^-8.
    static int b_leak_shift(int bits) { return bits == 5 ? 9 : 8; }
    static std::span<const int16_t> quant(const RateTables& t) { return t.quant; }
};

// FMULT: a predictor coefficient (already >> 2) times a value in the
// floating form (sign, 4-bit exponent, 6-bit mantissa).
inline int fmult(int an, int srn) {
    const int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    const int anexp = bit_length(anmag) - 6;
    const int anmant = anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp);
    const int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
    const int wanmag = (anmant * (srn & 0x3F) + 0x30) >> 4;
    const int retval = wanexp >= 0 ? ((wanmag << wanexp) & 0x7FFF) : (wanmag >> -wanexp);
    return ((an ^ srn) < 0) ? -retval : retval;
}

// FLOAT A / FLOAT B: a sign and magnitude to the floating form; a negative
// value carries its sign as -0x400, so the stored 16-bit value is negative.
inline int16_t to_float(int magnitude, bool negative) {
    int value = 0x20;
    if (magnitude != 0) {
        const int exp = bit_length(magnitude);
        value = (exp << 6) + ((magnitude << 6) >> exp);
    }
    return static_cast<int16_t>(negative ? value - 0x400 : value);
}

struct Estimate {
    int se;   // signal estimate
    int sez;  // its zero-predictor part
};

// ACCUM over both predictors.
inline Estimate estimate(const G726State& s) {
    int sezi = 0;
    for (int i = 0; i < 6; ++i)
        sezi += fmult(s.b[i] >> 2, s.dq[i]);
    sezi = wrap16(sezi);
    const int sei = wrap16(sezi + fmult(s.a[1] >> 2, s.sr[1]) + fmult(s.a[0] >> 2, s.sr[0]));
    return {sei >> 1, sezi >> 1};
}

struct Difference {
    bool negative;
    int magnitude;  // 15 bits
};

// ADDA + ANTILOG: the quantized difference.
inline Difference reconstruct(bool negative, int dqln, int y) {
    const int dql = dqln + (y >> 2);
    if (dql < 0) return {negative, 0};
    const int dex = (dql >> 7) & 15;
    const int dqt = 128 + (dql & 127);
    return {negative, ((dqt << 7) >> (14 - dex)) & 0x7FFF};
}

// Everything after the quantizer: ADDB, ADDC, step-size adaptation, predictor
// update, tone and transition detection, speed control. Returns SR.
template <class Arithmetic>
int update(G726State& s, const RateTables& t, int y, int magnitude_index, Difference dq,
           Estimate est) {
    const int dq_tc = dq.negative ? -dq.magnitude : dq.magnitude;
    const int sr = wrap16(est.se + dq_tc);
    const int dqsez = wrap16(dq_tc + est.sez);
    const int pk0 = dqsez < 0 ? 1 : 0;
    const int wi = t.w[magnitude_index] << 5;
    const int fi = t.f[magnitude_index] << 9;
    const int mag = dq.magnitude;

    // TRANS: a large difference while a tone is detected marks a transition.
    const int ylint = s.yl >> 15;
    const int ylfrac = (s.yl >> 10) & 0x1F;
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = ylint > 9 ? 31 << 10 : thr1;
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool tr = s.td != 0 && mag > dqthr;

    // FUNCTW, FILTD, LIMB, FILTE.
    s.yu = static_cast<int16_t>(std::clamp(y + ((wi - y) >> 5), 544, 5120));
    s.yl += s.yu + ((-s.yl) >> 6);

    int a2p = 0;
    if (tr) {
        s.a[0] = s.a[1] = 0;
        std::fill(std::begin(s.b), std::end(s.b), int16_t{0});
    } else {
        const int pks1 = pk0 ^ s.pk[0];
        // UPA2, LIMC.
        a2p = s.a[1] - (s.a[1] >> 7);
        if (dqsez != 0) {
            const int fa1 = pks1 ? s.a[0] : -s.a[0];
            if (fa1 < -8191) {
                a2p -= 0x100;
            } else if (fa1 > 8191) {
                a2p += 0xFF;
            } else {
                a2p += fa1 >> 5;
            }
            a2p += (pk0 ^ s.pk[1]) ? -0x80 : 0x80;
            a2p = std::clamp(a2p, -12288, 12288);
        }
        s.a[1] = static_cast<int16_t>(a2p);
        // UPA1, LIMD.
        int a1 = s.a[0] - (s.a[0] >> 8);
        if (dqsez != 0) a1 += pks1 == 0 ? 192 : -192;
        const int a1ul = 15360 - a2p;
        s.a[0] = static_cast<int16_t>(std::clamp(a1, -a1ul, a1ul));
        // UPB: sign agreement of the new difference with each past one.
        const int leak = Arithmetic::b_leak_shift(t.bits);
        for (int i = 0; i < 6; ++i) {
            int b = s.b[i] - (s.b[i] >> leak);
            if (mag != 0) b += (dq.negative == (s.dq[i] < 0)) ? 128 : -128;
            s.b[i] = wrap16(b);
        }
    }

    for (int i = 5; i > 0; --i)
        s.dq[i] = s.dq[i - 1];
    s.dq[0] = to_float(mag, dq.negative);
    s.sr[1] = s.sr[0];
    s.sr[0] = sr < 0 ? to_float((-sr) & 0x7FFF, true) : to_float(sr, false);
    s.pk[1] = s.pk[0];
    s.pk[0] = static_cast<int16_t>(pk0);

    // TONE.
    s.td = (!tr && a2p < -11776) ? 1 : 0;

    // FILTA, FILTB, SUBTC, FILTC, TRIGA.
    s.dms = wrap16(s.dms + ((fi - s.dms) >> 5));
    s.dml = wrap16(s.dml + (((fi << 2) - s.dml) >> 7));
    if (tr) {
        s.ap = 256;
    } else if (y < 1536 || s.td == 1 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3)) {
        s.ap = wrap16(s.ap + ((0x200 - s.ap) >> 4));
    } else {
        s.ap = wrap16(s.ap + ((-s.ap) >> 4));
    }
    return sr;
}

template <class Arithmetic>
uint8_t encode(G726State& s, int16_t sample) {
    const RateTables& t = tables_of(s);
    const Estimate est = estimate(s);
    const int d = Arithmetic::input(sample) - est.se;  // SUBTA
    const int y = Arithmetic::mix(s.yl, s.yu, s.ap);

    // LOG, SUBTB, QUAN.
    const int dqm = std::abs(d);
    const int exp = bit_length(dqm >> 1);
    const int mant = ((dqm << 7) >> exp) & 0x7F;
    const int dln = (exp << 7) + mant - (y >> 2);
    const std::span<const int16_t> levels = Arithmetic::quant(t);
    int index = 0;
    while (index < static_cast<int>(levels.size()) && dln >= levels[index])
        ++index;

    const int all_ones = (1 << t.bits) - 1;
    int code = index;
    if (d < 0) {
        code = all_ones - index;
    } else if (index == 0 && t.zero_code_all_ones) {
        code = all_ones;
    }
    const bool negative = (code >> (t.bits - 1)) != 0;
    const int magnitude_index = negative ? all_ones - code : code;
    const Difference dq = reconstruct(negative, t.dqln[magnitude_index], y);
    update<Arithmetic>(s, t, y, magnitude_index, dq, est);
    return static_cast<uint8_t>(code);
}

template <class Arithmetic>
int16_t decode(G726State& s, uint8_t code) {
    const RateTables& t = tables_of(s);
    const int all_ones = (1 << t.bits) - 1;
    const int c = code & all_ones;
    const bool negative = (c >> (t.bits - 1)) != 0;
    const int magnitude_index = negative ? all_ones - c : c;
    const Estimate est = estimate(s);
    const int y = Arithmetic::mix(s.yl, s.yu, s.ap);
    const Difference dq = reconstruct(negative, t.dqln[magnitude_index], y);
    return Arithmetic::output(update<Arithmetic>(s, t, y, magnitude_index, dq, est));
}

}  // namespace platform::voice::g726_detail
