#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/render/yuv_convert.h"
#include "platform/media/render/yuv_tables.h"

namespace platform::render {
namespace {

constexpr YuvRange kFull = YuvRange::kFull;
constexpr YuvRange kLimited = YuvRange::kLimited;

struct ColourCase {
    YuvRange range;
    uint8_t y, u, v;
    std::array<uint8_t, 4> rgb32;  // bytes B, G, R, 0
    uint16_t rgb565;
};

// Values worked out by hand from the tables' definition (and, for limited
// range, the expansion before it).
const ColourCase kColours[] = {
    {kFull, 81, 90, 240, {0x0E, 0x0F, 0xEE, 0x00}, 0xE861},
    {kFull, 100, 128, 128, {0x64, 0x64, 0x64, 0x00}, 0x632C},
    {kFull, 0, 128, 128, {0x00, 0x00, 0x00, 0x00}, 0x0000},
    {kFull, 255, 128, 128, {0xFF, 0xFF, 0xFF, 0x00}, 0xFFFF},
    // Red and blue above 255 and green below 0 take the full or empty field.
    {kFull, 255, 255, 255, {0xFF, 0x7A, 0xFF, 0x00}, 0xFBDF},
    {kFull, 0, 0, 0, {0x00, 0x87, 0x00, 0x00}, 0x0420},
    // Limited range: black 16 and white 235 reach 0 and 255; grey 126 is
    // 110 x 255 / 219 = 128.08.
    {kLimited, 16, 128, 128, {0x00, 0x00, 0x00, 0x00}, 0x0000},
    {kLimited, 235, 128, 128, {0xFF, 0xFF, 0xFF, 0x00}, 0xFFFF},
    {kLimited, 126, 128, 128, {0x80, 0x80, 0x80, 0x00}, 0x8410},
    {kLimited, 0, 128, 128, {0x00, 0x00, 0x00, 0x00}, 0x0000},
    // Limited red (81, 90, 240): Y' = 76, U' = 85, V' = 255 (240 is the
    // chroma's top): B = 76 - 76, G = 76 + 14 - 90, R = 76 + 178.
    {kLimited, 81, 90, 240, {0x00, 0x00, 0xFE, 0x00}, 0xF800},
};

class ColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTest, TablesGiveTheseBytes) {
    const ColourCase& c = GetParam();
    // A 2 x 2 picture: one chroma sample serves all four pixels.
    const uint8_t y[4] = {c.y, c.y, c.y, c.y};
    const YuvPlanes in{y, &c.u, &c.v, 2, 1, 2, 2};
    uint8_t rgb32[16] = {};
    convert_i420_to_rgb32(in, rgb32, 8, c.range);
    for (int pixel = 0; pixel < 4; ++pixel) {
        for (int byte = 0; byte < 4; ++byte)
            EXPECT_EQ(rgb32[pixel * 4 + byte], c.rgb32[byte]) << pixel << " " << byte;
    }
    uint16_t rgb565[4] = {};
    convert_i420_to_rgb565(in, reinterpret_cast<uint8_t*>(rgb565), 4, c.range);
    for (uint16_t pixel : rgb565)
        EXPECT_EQ(pixel, c.rgb565);
    // Two pixels read as one word: the left pixel in the low half.
    uint32_t word = 0;
    static_assert(sizeof word == 2 * sizeof(uint16_t));
    word = static_cast<uint32_t>(rgb565[0]) | (static_cast<uint32_t>(rgb565[1]) << 16);
    uint8_t bytes[4];
    std::memcpy(bytes, rgb565, 4);
    EXPECT_EQ(static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                    static_cast<uint32_t>(bytes[3]) << 24),
              word);
}

INSTANTIATE_TEST_SUITE_P(Colours, ColourTest, ::testing::ValuesIn(kColours));

TEST(YuvTables, ChromaEntriesAreTruncatedProducts) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    EXPECT_EQ(t.blue_from_u[90], -67);  // -38 x 1.772 = -67.336
    EXPECT_EQ(t.green_from_u[90], -13);
    EXPECT_EQ(t.green_from_v[240], 79);  // 112 x 0.71414 = 79.98
    EXPECT_EQ(t.red_from_v[240], 157);
    EXPECT_EQ(t.red_from_v[128], 0);
    EXPECT_EQ(t.red_from_v[0], -179);
    EXPECT_EQ(t.blue_from_u[255], 225);
}

TEST(YuvTables, PackingTablesCoverTheirRange) {
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    constexpr int o = YuvToRgbTables::kPackOffset;
    EXPECT_EQ(t.red565[o - 256], 0);
    EXPECT_EQ(t.green565[o - 1], 0);
    EXPECT_EQ(t.red565[o + 255], 0xF800);
    EXPECT_EQ(t.green565[o + 255], 0x07E0);
    EXPECT_EQ(t.blue565[o + 255], 0x001F);
    EXPECT_EQ(t.red565[o + 511], 0xF800);
    EXPECT_EQ(t.green565[o + 6], 0x0020);
    EXPECT_EQ(t.blue565[o + 8], 0x0001);
}

TEST(YuvConvert, ChromaServesTwoRowsAndTwoColumnsOfOddSizes) {
    // 3 x 3: chroma 2 x 2; the third row and column use the second sample.
    const uint8_t y[9] = {100, 100, 100, 100, 100, 100, 100, 100, 100};
    const uint8_t u[4] = {128, 90, 128, 90};
    const uint8_t v[4] = {128, 240, 128, 240};
    uint8_t out[3 * 12] = {};
    convert_i420_to_rgb32({y, u, v, 3, 2, 3, 3}, out, 12);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(out[row * 12 + 0], 100) << row;      // column 0: grey
        EXPECT_EQ(out[row * 12 + 8 + 2], 255) << row;  // column 2: red 100 + 157 clamped
    }
}

// The reference formula, in doubles: the full-range samples (a limited-range
// sample expanded: Y' = round((Y - 16) x 255 / 219), unclamped; c' = 128 +
// round((c - 128) x 255 / 224) within 0..255), then the tables' truncated
// products, each channel clamped once at the end.
std::array<uint8_t, 3> reference_bgr(int32_t luma, int32_t cu, int32_t cv, YuvRange range) {
    if (range == kLimited) {
        luma = static_cast<int32_t>(std::floor((luma - 16) * 255.0 / 219.0 + 0.5));
        const auto chroma = [](int32_t c) {
            const auto d = static_cast<int32_t>(std::floor((c - 128) * 255.0 / 224.0 + 0.5));
            return std::clamp(d, -128, 127) + 128;
        };
        cu = chroma(cu);
        cv = chroma(cv);
    }
    const auto term = [](int32_t c, double k) { return static_cast<int32_t>((c - 128) * k); };
    const auto clamp = [](int32_t c) { return static_cast<uint8_t>(std::clamp(c, 0, 255)); };
    return {clamp(luma + term(cu, 1.772)), clamp(luma - term(cu, 0.34414) - term(cv, 0.71414)),
            clamp(luma + term(cv, 1.402))};
}

uint16_t pack565(const uint8_t* bgr) {
    return static_cast<uint16_t>((bgr[2] & 0xF8) << 8 | (bgr[1] & 0xFC) << 3 | bgr[0] >> 3);
}

class RangeTest : public ::testing::TestWithParam<YuvRange> {};
INSTANTIATE_TEST_SUITE_P(Ranges, RangeTest, ::testing::Values(kFull, kLimited),
                         [](const auto& info) {
                             return std::string(info.param == kFull ? "Full" : "Limited");
                         });

struct TripleCase {
    YuvRange range;
    uint32_t width;  // 512: the widest vector steps; 16: the 128-bit ones alone
    const char* name;
};

class EveryTripleTest : public ::testing::TestWithParam<TripleCase> {};
INSTANTIATE_TEST_SUITE_P(Paths, EveryTripleTest,
                         ::testing::Values(TripleCase{kFull, 512, "FullWide"},
                                           TripleCase{kLimited, 512, "LimitedWide"},
                                           TripleCase{kFull, 16, "FullNarrow"},
                                           TripleCase{kLimited, 16, "LimitedNarrow"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every (Y, U, V) triple through the fast conversion, the lookups and the
// 5-6-5 path against the reference formula: per U, a picture of 65536
// pixels whose chroma samples run through every V, 256 at a time, each
// 2 x 2 block holding four consecutive Y values, so that the blocks of each
// V cover every Y.
TEST_P(EveryTripleTest, ConversionsEqualTheFormula) {
    const YuvRange range = GetParam().range;
    const uint32_t width = GetParam().width;
    const uint32_t height = 65536 / width;
    const uint32_t chroma_width = width / 2;
    std::vector<uint8_t> y(size_t{width} * height);
    std::vector<uint8_t> u(size_t{chroma_width} * height / 2);
    std::vector<uint8_t> v(u.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i % 256);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t chroma = size_t{row / 2} * chroma_width + x / 2;
            y[size_t{row} * width + x] =
                static_cast<uint8_t>(4 * (chroma / 256) + 2 * (row % 2) + x % 2);
        }
    }
    std::vector<uint8_t> fast(y.size() * 4);
    std::vector<uint8_t> lookup(fast.size());
    std::vector<uint16_t> rgb565(y.size());
    for (int cu = 0; cu < 256; ++cu) {
        std::fill(u.begin(), u.end(), static_cast<uint8_t>(cu));
        const YuvPlanes in{y.data(), u.data(), v.data(), width, chroma_width, width, height};
        convert_i420_to_rgb32(in, fast.data(), width * 4, range);
        convert_i420_to_rgb32_by_lookup(in, lookup.data(), width * 4, range);
        convert_i420_to_rgb565(in, reinterpret_cast<uint8_t*>(rgb565.data()), width * 2, range);
        ASSERT_EQ(fast, lookup) << "U " << cu;
        for (size_t pixel = 0; pixel < y.size(); ++pixel) {
            const size_t row = pixel / width;
            const size_t x = pixel % width;
            const int32_t luma = y[pixel];
            const uint8_t cv = v[(row / 2) * chroma_width + x / 2];
            const uint8_t* p = &lookup[pixel * 4];
            const std::array<uint8_t, 3> bgr = reference_bgr(luma, cu, cv, range);
            ASSERT_EQ(p[0], bgr[0]) << luma << " " << cu << " " << +cv;
            ASSERT_EQ(p[1], bgr[1]) << luma << " " << cu << " " << +cv;
            ASSERT_EQ(p[2], bgr[2]) << luma << " " << cu << " " << +cv;
            ASSERT_EQ(p[3], 0);
            ASSERT_EQ(rgb565[pixel], pack565(bgr.data())) << luma << " " << cu << " " << +cv;
        }
    }
}

// The expansion for full-range formats: every sample value of a limited
// picture (odd size, padded strides) as the formula expands it, luma
// clamped; a full-range picture copied as it is.
TEST_P(RangeTest, CopyToFullRangeExpandsEverySample) {
    const YuvRange range = GetParam();
    constexpr uint32_t kWidth = 33;
    constexpr uint32_t kHeight = 17;
    constexpr uint32_t kChromaWidth = 17;
    constexpr uint32_t kChromaHeight = 9;
    std::vector<uint8_t> y(40 * kHeight);
    std::vector<uint8_t> u(20 * kChromaHeight);
    std::vector<uint8_t> v(u.size());
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = static_cast<uint8_t>(i + 100);
        v[i] = static_cast<uint8_t>(255 - i);
    }
    std::vector<uint8_t> oy(kWidth * kHeight, 0xAA);
    std::vector<uint8_t> ou(kChromaWidth * kChromaHeight, 0xAA);
    std::vector<uint8_t> ov(ou.size(), 0xAA);
    copy_i420_to_full_range({y.data(), u.data(), v.data(), 40, 20, kWidth, kHeight}, range,
                            oy.data(), kWidth, ou.data(), ov.data(), kChromaWidth);
    const auto luma = [&](uint8_t sample) {
        if (range == kFull) return sample;
        const auto e = static_cast<int32_t>(std::floor((sample - 16) * 255.0 / 219.0 + 0.5));
        return static_cast<uint8_t>(std::clamp(e, 0, 255));
    };
    const auto chroma = [&](uint8_t sample) {
        if (range == kFull) return sample;
        const auto d = static_cast<int32_t>(std::floor((sample - 128) * 255.0 / 224.0 + 0.5));
        return static_cast<uint8_t>(std::clamp(d, -128, 127) + 128);
    };
    for (uint32_t row = 0; row < kHeight; ++row)
        for (uint32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(oy[row * kWidth + x], luma(y[row * 40 + x])) << row << " " << x;
    for (uint32_t row = 0; row < kChromaHeight; ++row) {
        for (uint32_t x = 0; x < kChromaWidth; ++x) {
            ASSERT_EQ(ou[row * kChromaWidth + x], chroma(u[row * 20 + x])) << row << " " << x;
            ASSERT_EQ(ov[row * kChromaWidth + x], chroma(v[row * 20 + x])) << row << " " << x;
        }
    }
}

// Widths around the vector steps, odd heights and padded strides: the tails
// and the rows of the last chroma row.
TEST_P(RangeTest, FastConversionEqualsTheTablesAtAwkwardSizes) {
    const YuvRange range = GetParam();
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    struct Size {
        uint32_t width, height;
    };
    std::vector<Size> sizes;
    for (uint32_t width : {1u, 2u, 3u, 15u, 16u, 17u, 31u, 33u, 47u, 704u, 719u})
        for (uint32_t height : {1u, 2u, 5u})
            sizes.push_back({width, height});
    // Large pictures are written past the caches, aligned or not.
    sizes.push_back({1920, 1081});
    sizes.push_back({1921, 1080});
    for (const auto [width, height] : sizes) {
        // Rows 16-byte aligned in the large pictures of even width.
        const uint32_t out_stride = width * 4 + (width > 1000 ? 16 : 8);
        const uint32_t y_stride = width + 5;
        const uint32_t uv_stride = (width + 1) / 2 + 3;
        std::vector<uint8_t> y(y_stride * height);
        std::vector<uint8_t> u(uv_stride * ((height + 1) / 2));
        std::vector<uint8_t> v(u.size());
        for (auto* plane : {&y, &u, &v})
            for (uint8_t& b : *plane)
                b = next();
        std::vector<uint8_t> fast(out_stride * height, 0xAA);
        std::vector<uint8_t> lookup(fast.size(), 0xAA);
        const YuvPlanes in{y.data(), u.data(), v.data(), y_stride, uv_stride, width, height};
        convert_i420_to_rgb32(in, fast.data(), out_stride, range);
        convert_i420_to_rgb32_by_lookup(in, lookup.data(), out_stride, range);
        EXPECT_EQ(fast, lookup) << width << " x " << height;
    }
}

}  // namespace
}  // namespace platform::render
