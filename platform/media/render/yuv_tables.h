// BT.601 tables that turn YUV 4:2:0 pictures into RGB with lookups and
// integer additions only.
//
// The chroma tables hold the truncated integer part of (c - 128) times
// 1.772 (blue from U), 0.34414 (green from U), 0.71414 (green from V) and
// 1.402 (red from V), so B = Y + 1.772 (U - 128), G = Y - 0.34414 (U - 128)
// - 0.71414 (V - 128), R = Y + 1.402 (V - 128) on full-range Y. The 5-6-5
// tables pack one channel value from -256 to 511 into its field: 0 below the
// range, the full field above it.
//
// A limited-range picture (Y 16..235, chroma 16..240) is first expanded to
// the full range, then goes through the same tables: Y' = round((Y - 16) x
// 255 / 219), kept unclamped (-19..279) so that the sums clamp once, and
// c' = 128 + round((c - 128) x 255 / 224) clamped to 0..255; halves round up.
#pragma once

#include <array>
#include <cstdint>

namespace platform::render {

struct YuvToRgbTables {
    std::array<int32_t, 256> blue_from_u;
    std::array<int32_t, 256> green_from_u;
    std::array<int32_t, 256> green_from_v;
    std::array<int32_t, 256> red_from_v;

    // Indexed by value + kPackOffset.
    static constexpr int32_t kPackOffset = 256;
    std::array<uint16_t, 768> red565;
    std::array<uint16_t, 768> green565;
    std::array<uint16_t, 768> blue565;

    // Clamps a channel value from -512 to 511 to 0..255, indexed by value +
    // kClampOffset: the conversion's clamp as one lookup.
    static constexpr int32_t kClampOffset = 512;
    std::array<uint8_t, 1024> clamp;

    // The expansion of limited-range samples, indexed by the sample.
    std::array<int16_t, 256> luma_from_limited;
    std::array<uint8_t, 256> chroma_from_limited;
};

// Fills a table set; the process keeps one (yuv_to_rgb_tables()).
void build_yuv_to_rgb_tables(YuvToRgbTables* tables);

// The process's tables, built on first use.
const YuvToRgbTables& yuv_to_rgb_tables();

}  // namespace platform::render
