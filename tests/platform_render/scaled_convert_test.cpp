// The conversion to another size writes into the middle of a window's
// pixels (the backing store): it writes the shown rectangle and, past each
// row's end, no more than the bytes its callers keep for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/render/scaled_convert.h"

namespace platform::render {
namespace {

TEST(ScaledConvert, WritesTheShownRectangleAndNoMoreThanItsOverrun) {
    constexpr uint8_t kGuard = 0x5A;
    constexpr uint32_t kMargin = 2 * kScaledOverrunBytes;  // left and right of each row
    struct Case {
        uint32_t in_width, in_height, out_width, out_height;
        RgbLayout layout;
    };
    const Case cases[] = {
        {704, 576, 1320, 1080, RgbLayout::kRgb32},
        {704, 576, 1321, 1079, RgbLayout::kRgb32},
        {1920, 1080, 317, 179, RgbLayout::kRgb32},
        {1920, 1080, 475, 267, RgbLayout::kRgb32},
        {1280, 720, 33, 17, RgbLayout::kRgb32},
        {704, 576, 1321, 1079, RgbLayout::kRgb565},
        {1920, 1080, 317, 179, RgbLayout::kRgb565},
        // Whole groups of pixels: nothing past the row at all.
        {1280, 720, 1920, 1080, RgbLayout::kRgb32},
        {704, 576, 480, 270, RgbLayout::kRgb32},
        {1920, 1080, 320, 180, RgbLayout::kRgb565},
        {704, 576, 1328, 1080, RgbLayout::kRgb32},
    };
    ScaledConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in_width) + "x" + std::to_string(c.in_height) + " -> " +
                     std::to_string(c.out_width) + "x" + std::to_string(c.out_height));
        std::vector<uint8_t> y(size_t{c.in_width} * c.in_height, 120);
        std::vector<uint8_t> chroma(size_t{(c.in_width + 1) / 2} * ((c.in_height + 1) / 2), 100);
        const YuvPlanes in{y.data(),   chroma.data(),        chroma.data(),
                           c.in_width, (c.in_width + 1) / 2, c.in_width,
                           c.in_height};
        const uint32_t pixel_bytes = c.layout == RgbLayout::kRgb32 ? 4 : 2;
        const uint32_t row_bytes = c.out_width * pixel_bytes;
        const uint32_t stride = row_bytes + 2 * kMargin;
        std::vector<uint8_t> window(size_t{stride} * (c.out_height + 4), kGuard);
        ASSERT_TRUE(converter.Convert(in, c.layout, window.data() + kMargin, stride, c.out_width,
                                      c.out_height));
        size_t outside_written = 0;
        size_t inside_untouched = 0;
        for (size_t i = 0; i < window.size(); ++i) {
            const size_t row = i / stride;
            const size_t column = i % stride;
            const bool inside =
                row < c.out_height && column >= kMargin && column < kMargin + row_bytes;
            const bool overrun = row < c.out_height && column >= kMargin + row_bytes &&
                                 column < kMargin + row_bytes + scaled_overrun_bytes(c.out_width);
            if (!inside && !overrun && window[i] != kGuard) ++outside_written;
            // Grey-green: no byte of a pixel equals the guard in every
            // channel; count whole pixels left as the guard.
            if (inside && (column - kMargin) % pixel_bytes == 0 &&
                std::all_of(&window[i], &window[i] + pixel_bytes,
                            [&](uint8_t b) { return b == kGuard; })) {
                ++inside_untouched;
            }
        }
        EXPECT_EQ(outside_written, 0u);
        EXPECT_EQ(inside_untouched, 0u);
    }
}

// Scaled into planes (a picture that waits at the shown size): each plane
// is written whole and nothing beyond the overrun after its last row.
TEST(ScaledConvert, ScalesIntoPlanesWithinTheirOverrun) {
    constexpr uint8_t kGuard = 0x5A;
    ScaledConverter converter;
    for (const auto [in_width, in_height, out_width, out_height] :
         {std::array<uint32_t, 4>{1920, 1080, 317, 179},
          {1280, 720, 320, 180},
          {704, 576, 481, 271},
          {1920, 1080, 640, 360}}) {
        SCOPED_TRACE(std::to_string(out_width) + "x" + std::to_string(out_height));
        std::vector<uint8_t> y(size_t{in_width} * in_height, 120);
        std::vector<uint8_t> chroma(size_t{(in_width + 1) / 2} * ((in_height + 1) / 2), 100);
        const YuvPlanes in{y.data(),           chroma.data(), chroma.data(), in_width,
                           (in_width + 1) / 2, in_width,      in_height};
        const uint32_t cw = (out_width + 1) / 2;
        const size_t sizes[3] = {size_t{out_width} * out_height,
                                 size_t{cw} * ((out_height + 1) / 2),
                                 size_t{cw} * ((out_height + 1) / 2)};
        // Each plane, then the overrun it may write, then guard bytes that
        // must stay.
        std::vector<std::vector<uint8_t>> planes;
        for (const size_t size : sizes)
            planes.emplace_back(size + 2 * kScaledOverrunBytes, kGuard);
        ASSERT_TRUE(converter.ScaleI420(in, planes[0].data(), planes[1].data(), planes[2].data(),
                                        out_width, cw, out_width, out_height));
        for (int p = 0; p < 3; ++p) {
            const uint8_t expected = p == 0 ? 120 : 100;
            EXPECT_EQ(std::count(planes[p].begin(), planes[p].begin() + sizes[p], expected),
                      static_cast<long>(sizes[p]))
                << "plane " << p;
            EXPECT_TRUE(std::all_of(planes[p].begin() + sizes[p] + kScaledOverrunBytes,
                                    planes[p].end(), [](uint8_t b) { return b == kGuard; }))
                << "plane " << p;
        }
    }
}

// A flat grey picture scaled to RGB: a limited-range one is expanded (16 is
// black, 235 white, within the fast filter's two levels), a full-range one
// shown as it is; one converter takes both ranges in turn at the same sizes.
TEST(ScaledConvert, ExpandsALimitedRangePicture) {
    struct Case {
        YuvRange range;
        uint8_t luma;
        uint8_t shown;
    };
    const Case cases[] = {
        {YuvRange::kLimited, 16, 0}, {YuvRange::kLimited, 235, 255}, {YuvRange::kFull, 16, 16},
        {YuvRange::kFull, 235, 235}, {YuvRange::kLimited, 16, 0},
    };
    constexpr uint32_t kIn = 64;
    constexpr uint32_t kOut = 48;
    ScaledConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.luma) + (c.range == YuvRange::kFull ? " full" : " limited"));
        std::vector<uint8_t> y(kIn * kIn, c.luma);
        std::vector<uint8_t> chroma(kIn / 2 * kIn / 2, 128);
        const YuvPlanes in{y.data(), chroma.data(), chroma.data(), kIn, kIn / 2, kIn, kIn};
        std::vector<uint8_t> out(kOut * 4 * kOut + kScaledOverrunBytes);
        ASSERT_TRUE(
            converter.Convert(in, RgbLayout::kRgb32, out.data(), kOut * 4, kOut, kOut, c.range));
        for (uint32_t i = 0; i < kOut * kOut; ++i) {
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_NEAR(out[i * 4 + channel], c.shown, 2) << "pixel " << i;
        }
    }
}

}  // namespace
}  // namespace platform::render
