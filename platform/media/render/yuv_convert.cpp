#include "platform/media/render/yuv_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define CORVANE_YUV_AVX2 1
#endif

#include "platform/media/render/yuv_tables.h"

namespace platform::render {

static_assert(std::endian::native == std::endian::little,
              "RGB 32 words are stored in little-endian order");

namespace {

// The full-range samples the tables take: a limited-range sample goes
// through its expansion table, a full-range one is itself.
struct RangeLookups {
    const int16_t* luma = nullptr;  // null: full range
    const uint8_t* chroma = nullptr;

    explicit RangeLookups(YuvRange range) {
        if (range != YuvRange::kLimited) return;
        const YuvToRgbTables& t = yuv_to_rgb_tables();
        luma = t.luma_from_limited.data();
        chroma = t.chroma_from_limited.data();
    }
    int32_t Luma(uint8_t y) const { return luma ? luma[y] : y; }
    uint8_t Chroma(uint8_t c) const { return chroma ? chroma[c] : c; }
};

}  // namespace

void convert_i420_to_rgb32_by_lookup(const YuvPlanes& in, uint8_t* out, uint32_t out_stride,
                                     YuvRange range) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    const RangeLookups expand(range);
    const uint8_t* clamp = t.clamp.data() + YuvToRgbTables::kClampOffset;
    for (uint32_t row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + static_cast<size_t>(row) * in.y_stride;
        const uint8_t* u = in.u + static_cast<size_t>(row / 2) * in.uv_stride;
        const uint8_t* v = in.v + static_cast<size_t>(row / 2) * in.uv_stride;
        uint8_t* o = out + static_cast<size_t>(row) * out_stride;
        // One chroma sample serves two pixels of the row: its three sums
        // are looked up once per pair. Pixels are stored as 32-bit words
        // B | G << 8 | R << 16, which this little-endian platform lays out
        // as the bytes B, G, R, 0.
        const uint32_t pairs = in.width / 2;
        for (uint32_t p = 0; p < pairs; ++p) {
            const uint8_t cu = expand.Chroma(u[p]);
            const uint8_t cv = expand.Chroma(v[p]);
            const int32_t blue = t.blue_from_u[cu];
            const int32_t green = t.green_from_u[cu] + t.green_from_v[cv];
            const int32_t red = t.red_from_v[cv];
            const int32_t y0 = expand.Luma(y[2 * p]);
            const int32_t y1 = expand.Luma(y[2 * p + 1]);
            const uint32_t words[2] = {
                uint32_t{clamp[y0 + blue]} | uint32_t{clamp[y0 - green]} << 8 |
                    uint32_t{clamp[y0 + red]} << 16,
                uint32_t{clamp[y1 + blue]} | uint32_t{clamp[y1 - green]} << 8 |
                    uint32_t{clamp[y1 + red]} << 16};
            std::memcpy(o + 8 * static_cast<size_t>(p), words, sizeof words);
        }
        if (in.width % 2 != 0) {
            const uint32_t x = in.width - 1;
            const uint8_t cu = expand.Chroma(u[x / 2]);
            const uint8_t cv = expand.Chroma(v[x / 2]);
            const int32_t luma = expand.Luma(y[x]);
            uint8_t* last = o + 4 * static_cast<size_t>(x);
            last[0] = clamp[luma + t.blue_from_u[cu]];
            last[1] = clamp[luma - t.green_from_u[cu] - t.green_from_v[cv]];
            last[2] = clamp[luma + t.red_from_v[cv]];
            last[3] = 0;
        }
    }
}

#if defined(__SSE2__)
namespace {

// The tables' chroma terms by 16-bit arithmetic: trunc((c - 128) x k) is
// sign(d) x ((|d| << kShift) x kMul >> 16) for every chroma value, d = c -
// 128 (checked against the tables for all 256 values by the tests, through
// the conversion over every Y, U, V). No lookups, so eight chroma samples
// take a few vector operations.
template <int kShift, uint16_t kMul>
inline __m128i chroma_term(__m128i d, __m128i sign) {
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, sign), sign);
    const __m128i product = _mm_mulhi_epu16(_mm_slli_epi16(magnitude, kShift),
                                            _mm_set1_epi16(static_cast<int16_t>(kMul)));
    return _mm_sub_epi16(_mm_xor_si128(product, sign), sign);
}

// The expansion of limited-range samples without lookups: n + ((n x kGain +
// 2^14) >> 15) is round(n x 255 / 219) for every luma n = Y - 16 with
// kLumaGain, and round(d x 255 / 224) for every chroma d = c - 128 with
// kChromaGain (within the clamp to -128..127); the tests hold both to the
// tables over every sample value.
constexpr int16_t kLumaGain = 5387;
constexpr int16_t kChromaGain = 4534;
constexpr int16_t kLimitedBlack = 16;

// (a x m + 2^14) >> 15 in each 16-bit lane, for products below 2^29: the
// rounding high multiply, with SSE2 alone.
inline __m128i mul_round_shift15(__m128i a, int16_t m) {
    const __m128i factor = _mm_set1_epi16(m);
    const __m128i low = _mm_mullo_epi16(a, factor);
    const __m128i high = _mm_mulhi_epi16(a, factor);
    const __m128i shifted14 = _mm_or_si128(_mm_slli_epi16(high, 2), _mm_srli_epi16(low, 14));
    return _mm_srai_epi16(_mm_add_epi16(shifted14, _mm_set1_epi16(1)), 1);
}

inline __m128i expand_luma(__m128i y) {
    const __m128i n = _mm_sub_epi16(y, _mm_set1_epi16(kLimitedBlack));
    return _mm_add_epi16(n, mul_round_shift15(n, kLumaGain));
}

inline __m128i expand_chroma(__m128i d) {
    const __m128i wide = _mm_add_epi16(d, mul_round_shift15(d, kChromaGain));
    return _mm_min_epi16(_mm_max_epi16(wide, _mm_set1_epi16(-128)), _mm_set1_epi16(127));
}

// Eight chroma samples (bytes) as signed 16-bit d = c - 128, expanded for a
// limited-range picture.
template <bool kLimited>
inline __m128i centred(const uint8_t* c) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    const __m128i d =
        _mm_sub_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_set1_epi16(128));
    if constexpr (kLimited) return expand_chroma(d);
    return d;
}

// Sixteen pixels of one row from their eight chroma terms (each serving two
// pixels): B, G, R, 0 bytes. The luma sums fit 16-bit lanes (-256..511) and
// the saturating pack to bytes is the clamp table's 0..255.
template <bool kStream, bool kLimited>
inline void store_sixteen(const uint8_t* y, __m128i blue, __m128i green, __m128i red,
                          uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i y_lo = _mm_unpacklo_epi8(luma, zero);
    __m128i y_hi = _mm_unpackhi_epi8(luma, zero);
    if constexpr (kLimited) {
        y_lo = expand_luma(y_lo);
        y_hi = expand_luma(y_hi);
    }
    const __m128i b_lo = _mm_unpacklo_epi16(blue, blue);
    const __m128i b_hi = _mm_unpackhi_epi16(blue, blue);
    const __m128i g_lo = _mm_unpacklo_epi16(green, green);
    const __m128i g_hi = _mm_unpackhi_epi16(green, green);
    const __m128i r_lo = _mm_unpacklo_epi16(red, red);
    const __m128i r_hi = _mm_unpackhi_epi16(red, red);
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(y_lo, b_lo), _mm_add_epi16(y_hi, b_hi));
    const __m128i g = _mm_packus_epi16(_mm_sub_epi16(y_lo, g_lo), _mm_sub_epi16(y_hi, g_hi));
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(y_lo, r_lo), _mm_add_epi16(y_hi, r_hi));
    const __m128i bg_lo = _mm_unpacklo_epi8(b, g);
    const __m128i bg_hi = _mm_unpackhi_epi8(b, g);
    const __m128i r0_lo = _mm_unpacklo_epi8(r, zero);
    const __m128i r0_hi = _mm_unpackhi_epi8(r, zero);
    auto* dst = reinterpret_cast<__m128i*>(out);
    if constexpr (kStream) {
        _mm_stream_si128(dst, _mm_unpacklo_epi16(bg_lo, r0_lo));
        _mm_stream_si128(dst + 1, _mm_unpackhi_epi16(bg_lo, r0_lo));
        _mm_stream_si128(dst + 2, _mm_unpacklo_epi16(bg_hi, r0_hi));
        _mm_stream_si128(dst + 3, _mm_unpackhi_epi16(bg_hi, r0_hi));
    } else {
        _mm_storeu_si128(dst, _mm_unpacklo_epi16(bg_lo, r0_lo));
        _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(bg_lo, r0_lo));
        _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(bg_hi, r0_hi));
        _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(bg_hi, r0_hi));
    }
}

// Two rows (or the last one) of pixels from one chroma row, from column x
// on in steps of sixteen; returns the first column left for the tail.
template <bool kStream, bool kLimited>
uint32_t convert_rows(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                      uint8_t* o0, uint8_t* o1, uint32_t width, bool two_rows, uint32_t x) {
    for (; x + 16 <= width; x += 16) {
        const __m128i du = centred<kLimited>(u + x / 2);
        const __m128i dv = centred<kLimited>(v + x / 2);
        const __m128i su = _mm_srai_epi16(du, 15);
        const __m128i sv = _mm_srai_epi16(dv, 15);
        const __m128i blue = chroma_term<3, 14516>(du, su);
        const __m128i green =
            _mm_add_epi16(chroma_term<4, 1410>(du, su), chroma_term<4, 2923>(dv, sv));
        const __m128i red = chroma_term<2, 22970>(dv, sv);
        store_sixteen<kStream, kLimited>(y0 + x, blue, green, red, o0 + 4 * static_cast<size_t>(x));
        if (two_rows)
            store_sixteen<kStream, kLimited>(y1 + x, blue, green, red,
                                             o1 + 4 * static_cast<size_t>(x));
    }
    return x;
}

#if defined(CORVANE_YUV_AVX2)
// The same arithmetic on 256-bit vectors where the processor has AVX2:
// thirty-two pixels a step, each 128-bit half doing what the 128-bit path
// does for sixteen (the unpacks work within halves), the halves put back in
// pixel order before the stores.
#define CORVANE_AVX2 __attribute__((target("avx2")))

template <int kShift, uint16_t kMul>
CORVANE_AVX2 inline __m256i chroma_term_avx2(__m256i d, __m256i sign) {
    const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(d, sign), sign);
    const __m256i product = _mm256_mulhi_epu16(_mm256_slli_epi16(magnitude, kShift),
                                               _mm256_set1_epi16(static_cast<int16_t>(kMul)));
    return _mm256_sub_epi16(_mm256_xor_si256(product, sign), sign);
}

// mul_round_shift15 is what AVX2's rounding high multiply does.
CORVANE_AVX2 inline __m256i expand_luma_avx2(__m256i y) {
    const __m256i n = _mm256_sub_epi16(y, _mm256_set1_epi16(kLimitedBlack));
    return _mm256_add_epi16(n, _mm256_mulhrs_epi16(n, _mm256_set1_epi16(kLumaGain)));
}

CORVANE_AVX2 inline __m256i expand_chroma_avx2(__m256i d) {
    const __m256i wide =
        _mm256_add_epi16(d, _mm256_mulhrs_epi16(d, _mm256_set1_epi16(kChromaGain)));
    return _mm256_min_epi16(_mm256_max_epi16(wide, _mm256_set1_epi16(-128)),
                            _mm256_set1_epi16(127));
}

// Sixteen chroma samples: the first eight in the low half, the next eight
// in the high half.
template <bool kLimited>
CORVANE_AVX2 inline __m256i centred_avx2(const uint8_t* c) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(bytes), _mm256_set1_epi16(128));
    if constexpr (kLimited) return expand_chroma_avx2(d);
    return d;
}

template <bool kStream, bool kLimited>
CORVANE_AVX2 inline void store_thirty_two(const uint8_t* y, __m256i blue, __m256i green,
                                          __m256i red, uint8_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    __m256i y_lo = _mm256_unpacklo_epi8(luma, zero);
    __m256i y_hi = _mm256_unpackhi_epi8(luma, zero);
    if constexpr (kLimited) {
        y_lo = expand_luma_avx2(y_lo);
        y_hi = expand_luma_avx2(y_hi);
    }
    const __m256i b_lo = _mm256_unpacklo_epi16(blue, blue);
    const __m256i b_hi = _mm256_unpackhi_epi16(blue, blue);
    const __m256i g_lo = _mm256_unpacklo_epi16(green, green);
    const __m256i g_hi = _mm256_unpackhi_epi16(green, green);
    const __m256i r_lo = _mm256_unpacklo_epi16(red, red);
    const __m256i r_hi = _mm256_unpackhi_epi16(red, red);
    const __m256i b =
        _mm256_packus_epi16(_mm256_add_epi16(y_lo, b_lo), _mm256_add_epi16(y_hi, b_hi));
    const __m256i g =
        _mm256_packus_epi16(_mm256_sub_epi16(y_lo, g_lo), _mm256_sub_epi16(y_hi, g_hi));
    const __m256i r =
        _mm256_packus_epi16(_mm256_add_epi16(y_lo, r_lo), _mm256_add_epi16(y_hi, r_hi));
    const __m256i bg_lo = _mm256_unpacklo_epi8(b, g);
    const __m256i bg_hi = _mm256_unpackhi_epi8(b, g);
    const __m256i r0_lo = _mm256_unpacklo_epi8(r, zero);
    const __m256i r0_hi = _mm256_unpackhi_epi8(r, zero);
    // Low halves: pixels 0-3, 4-7, 8-11, 12-15; high halves: 16-19 ... 28-31.
    const __m256i w0 = _mm256_unpacklo_epi16(bg_lo, r0_lo);
    const __m256i w1 = _mm256_unpackhi_epi16(bg_lo, r0_lo);
    const __m256i w2 = _mm256_unpacklo_epi16(bg_hi, r0_hi);
    const __m256i w3 = _mm256_unpackhi_epi16(bg_hi, r0_hi);
    if constexpr (kStream) {
        // The rows are 16-byte aligned, not always 32: 128-bit stores.
        auto* dst = reinterpret_cast<__m128i*>(out);
        _mm_stream_si128(dst, _mm256_castsi256_si128(w0));
        _mm_stream_si128(dst + 1, _mm256_castsi256_si128(w1));
        _mm_stream_si128(dst + 2, _mm256_castsi256_si128(w2));
        _mm_stream_si128(dst + 3, _mm256_castsi256_si128(w3));
        _mm_stream_si128(dst + 4, _mm256_extracti128_si256(w0, 1));
        _mm_stream_si128(dst + 5, _mm256_extracti128_si256(w1, 1));
        _mm_stream_si128(dst + 6, _mm256_extracti128_si256(w2, 1));
        _mm_stream_si128(dst + 7, _mm256_extracti128_si256(w3, 1));
    } else {
        auto* dst = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(dst, _mm256_permute2x128_si256(w0, w1, 0x20));
        _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(w2, w3, 0x20));
        _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(w0, w1, 0x31));
        _mm256_storeu_si256(dst + 3, _mm256_permute2x128_si256(w2, w3, 0x31));
    }
}

template <bool kStream, bool kLimited>
CORVANE_AVX2 uint32_t convert_rows_avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                        const uint8_t* v, uint8_t* o0, uint8_t* o1, uint32_t width,
                                        bool two_rows) {
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i du = centred_avx2<kLimited>(u + x / 2);
        const __m256i dv = centred_avx2<kLimited>(v + x / 2);
        const __m256i su = _mm256_srai_epi16(du, 15);
        const __m256i sv = _mm256_srai_epi16(dv, 15);
        const __m256i blue = chroma_term_avx2<3, 14516>(du, su);
        const __m256i green =
            _mm256_add_epi16(chroma_term_avx2<4, 1410>(du, su), chroma_term_avx2<4, 2923>(dv, sv));
        const __m256i red = chroma_term_avx2<2, 22970>(dv, sv);
        store_thirty_two<kStream, kLimited>(y0 + x, blue, green, red,
                                            o0 + 4 * static_cast<size_t>(x));
        if (two_rows)
            store_thirty_two<kStream, kLimited>(y1 + x, blue, green, red,
                                                o1 + 4 * static_cast<size_t>(x));
    }
    return x;
}

bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Pictures larger than this are written past the caches: nobody reads
// them back soon on this processor (the window system, or a paint on
// another thread), and a normal store would first read every line it
// writes.
constexpr size_t kStreamedBytes = size_t{2} << 20;

// The vector steps of one row pair for one range and store kind: the
// 256-bit steps where the processor has them, then the 128-bit ones.
template <bool kStream, bool kLimited>
uint32_t convert_vector_part(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                             const uint8_t* v, uint8_t* o0, uint8_t* o1, uint32_t width,
                             bool two_rows, bool wide) {
    uint32_t x = 0;
#if defined(CORVANE_YUV_AVX2)
    if (wide) x = convert_rows_avx2<kStream, kLimited>(y0, y1, u, v, o0, o1, width, two_rows);
#else
    (void)wide;
#endif
    return convert_rows<kStream, kLimited>(y0, y1, u, v, o0, o1, width, two_rows, x);
}

}  // namespace

// The same sums as the lookups, sixteen (or thirty-two) pixels of the two
// rows a chroma row serves at a time.
void convert_i420_to_rgb32(const YuvPlanes& in, uint8_t* out, uint32_t out_stride, YuvRange range) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    const RangeLookups expand(range);
    const bool limited = range == YuvRange::kLimited;
    const uint8_t* clamp = t.clamp.data() + YuvToRgbTables::kClampOffset;
    const bool stream = static_cast<size_t>(in.width) * in.height * 4 > kStreamedBytes;
#if defined(CORVANE_YUV_AVX2)
    const bool wide = has_avx2();
#else
    const bool wide = false;
#endif
    for (uint32_t row = 0; row < in.height; row += 2) {
        const uint32_t rows = std::min<uint32_t>(2, in.height - row);
        const uint8_t* y0 = in.y + static_cast<size_t>(row) * in.y_stride;
        const uint8_t* y1 = rows == 2 ? y0 + in.y_stride : y0;
        const uint8_t* u = in.u + static_cast<size_t>(row / 2) * in.uv_stride;
        const uint8_t* v = in.v + static_cast<size_t>(row / 2) * in.uv_stride;
        uint8_t* o0 = out + static_cast<size_t>(row) * out_stride;
        uint8_t* o1 = rows == 2 ? o0 + out_stride : o0;
        const bool two_rows = rows == 2;
        const bool aligned =
            reinterpret_cast<uintptr_t>(o0) % 16 == 0 && reinterpret_cast<uintptr_t>(o1) % 16 == 0;
        const bool streamed = stream && aligned;
        uint32_t x = 0;
        if (streamed) {
            x = limited ? convert_vector_part<true, true>(y0, y1, u, v, o0, o1, in.width, two_rows,
                                                          wide)
                        : convert_vector_part<true, false>(y0, y1, u, v, o0, o1, in.width, two_rows,
                                                           wide);
        } else {
            x = limited ? convert_vector_part<false, true>(y0, y1, u, v, o0, o1, in.width, two_rows,
                                                           wide)
                        : convert_vector_part<false, false>(y0, y1, u, v, o0, o1, in.width,
                                                            two_rows, wide);
        }
        for (; x < in.width; ++x) {
            const uint8_t cu = expand.Chroma(u[x / 2]);
            const uint8_t cv = expand.Chroma(v[x / 2]);
            const int32_t blue = t.blue_from_u[cu];
            const int32_t green = t.green_from_u[cu] + t.green_from_v[cv];
            const int32_t red = t.red_from_v[cv];
            for (uint32_t r = 0; r < rows; ++r) {
                const int32_t luma = expand.Luma((r == 0 ? y0 : y1)[x]);
                uint8_t* pixel = (r == 0 ? o0 : o1) + 4 * static_cast<size_t>(x);
                pixel[0] = clamp[luma + blue];
                pixel[1] = clamp[luma - green];
                pixel[2] = clamp[luma + red];
                pixel[3] = 0;
            }
        }
    }
    if (stream) _mm_sfence();  // the streamed stores are seen before the picture is used
}
#else
void convert_i420_to_rgb32(const YuvPlanes& in, uint8_t* out, uint32_t out_stride, YuvRange range) {
    convert_i420_to_rgb32_by_lookup(in, out, out_stride, range);
}
#endif

void convert_i420_to_rgb565(const YuvPlanes& in, uint8_t* out, uint32_t out_stride,
                            YuvRange range) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    const RangeLookups expand(range);
    constexpr int32_t kOffset = YuvToRgbTables::kPackOffset;
    for (uint32_t row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + static_cast<size_t>(row) * in.y_stride;
        const uint8_t* u = in.u + static_cast<size_t>(row / 2) * in.uv_stride;
        const uint8_t* v = in.v + static_cast<size_t>(row / 2) * in.uv_stride;
        auto* o = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(row) * out_stride);
        for (uint32_t x = 0; x < in.width; ++x) {
            const uint8_t cu = expand.Chroma(u[x / 2]);
            const uint8_t cv = expand.Chroma(v[x / 2]);
            const int32_t luma = expand.Luma(y[x]);
            // Red and blue cannot fall below -256 nor green rise above 511
            // (an expanded luma stays within -19..279); the other ends are
            // clamped before the lookup.
            const int32_t r = std::min(luma + t.red_from_v[cv], 255);
            const int32_t g = std::max(luma - t.green_from_u[cu] - t.green_from_v[cv], 0);
            const int32_t b = std::min(luma + t.blue_from_u[cu], 255);
            o[x] = static_cast<uint16_t>(t.red565[r + kOffset] | t.green565[g + kOffset] |
                                         t.blue565[b + kOffset]);
        }
    }
}

void copy_i420_to_full_range(const YuvPlanes& in, YuvRange range, uint8_t* y, uint32_t y_stride,
                             uint8_t* u, uint8_t* v, uint32_t uv_stride) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    const bool limited = range == YuvRange::kLimited;
    const uint8_t* clamp = t.clamp.data() + YuvToRgbTables::kClampOffset;
    const auto copy_row = [&](const uint8_t* from, uint8_t* to, uint32_t samples, bool luma) {
        if (!limited) {
            std::memcpy(to, from, samples);
        } else if (luma) {
            for (uint32_t i = 0; i < samples; ++i)
                to[i] = clamp[t.luma_from_limited[from[i]]];
        } else {
            for (uint32_t i = 0; i < samples; ++i)
                to[i] = t.chroma_from_limited[from[i]];
        }
    };
    for (uint32_t row = 0; row < in.height; ++row)
        copy_row(in.y + static_cast<size_t>(row) * in.y_stride,
                 y + static_cast<size_t>(row) * y_stride, in.width, true);
    const uint32_t chroma_width = (in.width + 1) / 2;
    for (uint32_t row = 0; row < (in.height + 1) / 2; ++row) {
        copy_row(in.u + static_cast<size_t>(row) * in.uv_stride,
                 u + static_cast<size_t>(row) * uv_stride, chroma_width, false);
        copy_row(in.v + static_cast<size_t>(row) * in.uv_stride,
                 v + static_cast<size_t>(row) * uv_stride, chroma_width, false);
    }
}

}  // namespace platform::render
