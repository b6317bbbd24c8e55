// The conversion tables against ffmpeg's BT.601 conversion of a whole
// testsrc picture, its bytes read as full-range and as limited-range YUV.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/media/render/yuv_convert.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace platform::render {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
// Rounding differs: ffmpeg rounds where the tables truncate; the expansion
// of a limited-range picture rounds once more, and ffmpeg's own limited
// conversion is up to three levels off the exact one.
constexpr int kToleranceLevels = 4;
// A limited-range chroma sample beyond the range (testsrc's strong colours
// reach 245) stops at the tables' end, where ffmpeg goes on.
constexpr int kOutOfRangeChromaLevels = 6;

struct RangeCase {
    const char* name;
    YuvRange range;
    const char* ffmpeg_format;  // how ffmpeg reads the same bytes
};

class YuvAgainstFfmpeg : public ::testing::TestWithParam<RangeCase> {};
INSTANTIATE_TEST_SUITE_P(Ranges, YuvAgainstFfmpeg,
                         ::testing::Values(RangeCase{"Full", YuvRange::kFull, "yuvj420p"},
                                           RangeCase{"Limited", YuvRange::kLimited, "yuv420p"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(YuvAgainstFfmpeg, TestsrcFrameMatchesTheConversion) {
    test_support::TempDir dir;
    const std::string yuv = (dir / "testsrc.yuv").string();
    const std::string bgr = (dir / "testsrc.bgr0").string();
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    ASSERT_EQ(
        test_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                   "-i", "testsrc=size=" + size + ":rate=25", "-frames:v", "1",
                                   "-pix_fmt", "yuv420p", "-f", "rawvideo", yuv})
            .status,
        0);
    // The same bytes read in the range under test.
    ASSERT_EQ(
        test_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f",
                                   "rawvideo", "-pix_fmt", GetParam().ffmpeg_format, "-s", size,
                                   "-i", yuv, "-pix_fmt", "bgr0", "-f", "rawvideo", bgr})
            .status,
        0);
    const std::vector<uint8_t> in = test_support::read_file(yuv);
    const std::vector<uint8_t> expected = test_support::read_file(bgr);
    const size_t luma = size_t{kWidth} * kHeight;
    ASSERT_EQ(in.size(), luma * 3 / 2);
    ASSERT_EQ(expected.size(), luma * 4);

    std::vector<uint8_t> out(luma * 4);
    convert_i420_to_rgb32({in.data(), in.data() + luma, in.data() + luma + luma / 4, kWidth,
                           kWidth / 2, kWidth, kHeight},
                          out.data(), kWidth * 4, GetParam().range);
    const auto out_of_range = [&](size_t pixel) {
        if (GetParam().range != YuvRange::kLimited) return false;
        const size_t row = pixel / kWidth;
        const size_t chroma = (row / 2) * (kWidth / 2) + pixel % kWidth / 2;
        const auto beyond = [](uint8_t c) { return c < 16 || c > 240; };
        return beyond(in[luma + chroma]) || beyond(in[luma + luma / 4 + chroma]);
    };
    int worst = 0;
    size_t worst_at = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i % 4 == 3) continue;  // the unused fourth byte
        const int d = std::abs(int{out[i]} - int{expected[i]});
        if (out_of_range(i / 4)) {
            EXPECT_LE(d, kOutOfRangeChromaLevels) << "at pixel " << i / 4;
        } else if (d > worst) {
            worst = d;
            worst_at = i;
        }
    }
    EXPECT_LE(worst, kToleranceLevels)
        << "at pixel " << worst_at / 4 << " channel " << worst_at % 4;
}

}  // namespace
}  // namespace platform::render
