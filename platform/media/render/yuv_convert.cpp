#include "platform/media/render/yuv_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/media/render/yuv_tables.h"

namespace platform::render {

static_assert(std::endian::native == std::endian::little,
              "RGB 32 words are stored in little-endian order");

void convert_i420_to_rgb32_by_lookup(const YuvPlanes& in, uint8_t* out, uint32_t out_stride) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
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
            const uint8_t cu = u[p];
            const uint8_t cv = v[p];
            const int32_t blue = t.blue_from_u[cu];
            const int32_t green = t.green_from_u[cu] + t.green_from_v[cv];
            const int32_t red = t.red_from_v[cv];
            const int32_t y0 = y[2 * p];
            const int32_t y1 = y[2 * p + 1];
            const uint32_t words[2] = {
                uint32_t{clamp[y0 + blue]} | uint32_t{clamp[y0 - green]} << 8 |
                    uint32_t{clamp[y0 + red]} << 16,
                uint32_t{clamp[y1 + blue]} | uint32_t{clamp[y1 - green]} << 8 |
                    uint32_t{clamp[y1 + red]} << 16};
            std::memcpy(o + 8 * static_cast<size_t>(p), words, sizeof words);
        }
        if (in.width % 2 != 0) {
            const uint32_t x = in.width - 1;
            const uint8_t cu = u[x / 2];
            const uint8_t cv = v[x / 2];
            const int32_t luma = y[x];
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

// The tables' chroma terms of one chroma row, as 16-bit lanes: looked up
// once for the two rows the chroma row serves.
struct ChromaRow {
    std::vector<int16_t> blue;
    std::vector<int16_t> green;  // green_from_u + green_from_v
    std::vector<int16_t> red;
    void Fill(const YuvToRgbTables& t, const uint8_t* u, const uint8_t* v, uint32_t count) {
        if (blue.size() < count) {
            blue.resize(count);
            green.resize(count);
            red.resize(count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            blue[i] = static_cast<int16_t>(t.blue_from_u[u[i]]);
            green[i] = static_cast<int16_t>(t.green_from_u[u[i]] + t.green_from_v[v[i]]);
            red[i] = static_cast<int16_t>(t.red_from_v[v[i]]);
        }
    }
};

}  // namespace

// The same sums as the lookups, 16 pixels at a time: the chroma terms are
// the tables' own values, the luma sums fit 16-bit lanes (-256..511), and
// the saturating pack to bytes is the clamp table's 0..255.
void convert_i420_to_rgb32(const YuvPlanes& in, uint8_t* out, uint32_t out_stride) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    const uint8_t* clamp = t.clamp.data() + YuvToRgbTables::kClampOffset;
    thread_local ChromaRow chroma;
    const uint32_t chroma_width = (in.width + 1) / 2;
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + static_cast<size_t>(row) * in.y_stride;
        if (row % 2 == 0) {
            chroma.Fill(t, in.u + static_cast<size_t>(row / 2) * in.uv_stride,
                        in.v + static_cast<size_t>(row / 2) * in.uv_stride, chroma_width);
        }
        uint8_t* o = out + static_cast<size_t>(row) * out_stride;
        uint32_t x = 0;
        for (; x + 16 <= in.width; x += 16) {
            const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
            const __m128i y_lo = _mm_unpacklo_epi8(luma, zero);
            const __m128i y_hi = _mm_unpackhi_epi8(luma, zero);
            const auto terms = [&](const std::vector<int16_t>& c, __m128i* lo, __m128i* hi) {
                const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[x / 2]));
                *lo = _mm_unpacklo_epi16(eight, eight);  // each term serves two pixels
                *hi = _mm_unpackhi_epi16(eight, eight);
            };
            __m128i b_lo, b_hi, g_lo, g_hi, r_lo, r_hi;
            terms(chroma.blue, &b_lo, &b_hi);
            terms(chroma.green, &g_lo, &g_hi);
            terms(chroma.red, &r_lo, &r_hi);
            const __m128i b =
                _mm_packus_epi16(_mm_add_epi16(y_lo, b_lo), _mm_add_epi16(y_hi, b_hi));
            const __m128i g =
                _mm_packus_epi16(_mm_sub_epi16(y_lo, g_lo), _mm_sub_epi16(y_hi, g_hi));
            const __m128i r =
                _mm_packus_epi16(_mm_add_epi16(y_lo, r_lo), _mm_add_epi16(y_hi, r_hi));
            const __m128i bg_lo = _mm_unpacklo_epi8(b, g);
            const __m128i bg_hi = _mm_unpackhi_epi8(b, g);
            const __m128i r0_lo = _mm_unpacklo_epi8(r, zero);
            const __m128i r0_hi = _mm_unpackhi_epi8(r, zero);
            auto* dst = reinterpret_cast<__m128i*>(o + 4 * static_cast<size_t>(x));
            _mm_storeu_si128(dst, _mm_unpacklo_epi16(bg_lo, r0_lo));
            _mm_storeu_si128(dst + 1, _mm_unpackhi_epi16(bg_lo, r0_lo));
            _mm_storeu_si128(dst + 2, _mm_unpacklo_epi16(bg_hi, r0_hi));
            _mm_storeu_si128(dst + 3, _mm_unpackhi_epi16(bg_hi, r0_hi));
        }
        for (; x < in.width; ++x) {
            const int32_t luma = y[x];
            uint8_t* pixel = o + 4 * static_cast<size_t>(x);
            pixel[0] = clamp[luma + chroma.blue[x / 2]];
            pixel[1] = clamp[luma - chroma.green[x / 2]];
            pixel[2] = clamp[luma + chroma.red[x / 2]];
            pixel[3] = 0;
        }
    }
}
#else
void convert_i420_to_rgb32(const YuvPlanes& in, uint8_t* out, uint32_t out_stride) {
    convert_i420_to_rgb32_by_lookup(in, out, out_stride);
}
#endif

void convert_i420_to_rgb565(const YuvPlanes& in, uint8_t* out, uint32_t out_stride) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    constexpr int32_t kOffset = YuvToRgbTables::kPackOffset;
    for (uint32_t row = 0; row < in.height; ++row) {
        const uint8_t* y = in.y + static_cast<size_t>(row) * in.y_stride;
        const uint8_t* u = in.u + static_cast<size_t>(row / 2) * in.uv_stride;
        const uint8_t* v = in.v + static_cast<size_t>(row / 2) * in.uv_stride;
        auto* o = reinterpret_cast<uint16_t*>(out + static_cast<size_t>(row) * out_stride);
        for (uint32_t x = 0; x < in.width; ++x) {
            const uint8_t cu = u[x / 2];
            const uint8_t cv = v[x / 2];
            const int32_t luma = y[x];
            // Red and blue cannot fall below -256 nor green rise above 511;
            // the other ends are clamped before the lookup.
            const int32_t r = std::min(luma + t.red_from_v[cv], 255);
            const int32_t g = std::max(luma - t.green_from_u[cu] - t.green_from_v[cv], 0);
            const int32_t b = std::min(luma + t.blue_from_u[cu], 255);
            o[x] = static_cast<uint16_t>(t.red565[r + kOffset] | t.green565[g + kOffset] |
                                         t.blue565[b + kOffset]);
        }
    }
}

}  // namespace platform::render
