// The conversion to another size writes into the middle of a window's
// pixels (the backing store): it writes the shown rectangle and, past each
// row's end, no more than the bytes its callers keep for it.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace platform::render
