#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/media/render/yuv_convert.h"
#include "platform/media/render/yuv_tables.h"

namespace platform::render {
namespace {

struct ColourCase {
    uint8_t y, u, v;
    std::array<uint8_t, 4> rgb32;  // bytes B, G, R, 0
    uint16_t rgb565;
};

// Values worked out by hand from the tables' definition.
const ColourCase kColours[] = {
    {81, 90, 240, {0x0E, 0x0F, 0xEE, 0x00}, 0xE861},
    {100, 128, 128, {0x64, 0x64, 0x64, 0x00}, 0x632C},
    {0, 128, 128, {0x00, 0x00, 0x00, 0x00}, 0x0000},
    {255, 128, 128, {0xFF, 0xFF, 0xFF, 0x00}, 0xFFFF},
    // Red and blue above 255 and green below 0 take the full or empty field.
    {255, 255, 255, {0xFF, 0x7A, 0xFF, 0x00}, 0xFBDF},
    {0, 0, 0, {0x00, 0x87, 0x00, 0x00}, 0x0420},
};

class ColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTest, TablesGiveTheseBytes) {
    const ColourCase& c = GetParam();
    // A 2 x 2 picture: one chroma sample serves all four pixels.
    const uint8_t y[4] = {c.y, c.y, c.y, c.y};
    const YuvPlanes in{y, &c.u, &c.v, 2, 1, 2, 2};
    uint8_t rgb32[16] = {};
    convert_i420_to_rgb32(in, rgb32, 8);
    for (int pixel = 0; pixel < 4; ++pixel) {
        for (int byte = 0; byte < 4; ++byte)
            EXPECT_EQ(rgb32[pixel * 4 + byte], c.rgb32[byte]) << pixel << " " << byte;
    }
    uint16_t rgb565[4] = {};
    convert_i420_to_rgb565(in, reinterpret_cast<uint8_t*>(rgb565), 4);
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

// Every (Y, U, V) triple through the fast conversion against the lookups:
// per U, a 512 x 128 picture whose chroma column is V and whose 2 x 2 blocks
// hold four consecutive Y values, so the 64 block rows cover every Y.
TEST(YuvConvert, FastConversionEqualsTheTablesForEveryTriple) {
    constexpr uint32_t kWidth = 512;
    constexpr uint32_t kHeight = 128;
    std::vector<uint8_t> y(kWidth * kHeight);
    for (uint32_t row = 0; row < kHeight; ++row) {
        for (uint32_t x = 0; x < kWidth; ++x)
            y[row * kWidth + x] = static_cast<uint8_t>(4 * (row / 2) + 2 * (row % 2) + x % 2);
    }
    std::vector<uint8_t> u(kWidth / 2 * kHeight / 2);
    std::vector<uint8_t> v(u.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i % (kWidth / 2));
    std::vector<uint8_t> fast(kWidth * 4 * kHeight);
    std::vector<uint8_t> lookup(fast.size());
    const YuvToRgbTables& t = yuv_to_rgb_tables();
    for (int cu = 0; cu < 256; ++cu) {
        std::fill(u.begin(), u.end(), static_cast<uint8_t>(cu));
        const YuvPlanes in{y.data(), u.data(), v.data(), kWidth, kWidth / 2, kWidth, kHeight};
        convert_i420_to_rgb32(in, fast.data(), kWidth * 4);
        convert_i420_to_rgb32_by_lookup(in, lookup.data(), kWidth * 4);
        ASSERT_EQ(fast, lookup) << "U " << cu;
        // The lookups themselves are the tables' sums, clamped.
        const auto clamp = [](int32_t c) { return static_cast<uint8_t>(std::clamp(c, 0, 255)); };
        for (size_t pixel = 0; pixel < y.size(); ++pixel) {
            const uint32_t row = static_cast<uint32_t>(pixel / kWidth);
            const uint32_t x = static_cast<uint32_t>(pixel % kWidth);
            const int32_t luma = y[pixel];
            const uint8_t cv = v[(row / 2) * (kWidth / 2) + x / 2];
            const uint8_t* p = &lookup[pixel * 4];
            ASSERT_EQ(p[0], clamp(luma + t.blue_from_u[cu])) << luma << " " << cu << " " << +cv;
            ASSERT_EQ(p[1], clamp(luma - t.green_from_u[cu] - t.green_from_v[cv]));
            ASSERT_EQ(p[2], clamp(luma + t.red_from_v[cv]));
            ASSERT_EQ(p[3], 0);
        }
    }
}

// Widths around the vector step, odd heights and padded strides: the tails
// and the rows of the last chroma row.
TEST(YuvConvert, FastConversionEqualsTheTablesAtAwkwardSizes) {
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
        convert_i420_to_rgb32(in, fast.data(), out_stride);
        convert_i420_to_rgb32_by_lookup(in, lookup.data(), out_stride);
        EXPECT_EQ(fast, lookup) << width << " x " << height;
    }
}

}  // namespace
}  // namespace platform::render
