// The conversion tables against ffmpeg's full-range BT.601 conversion of a
// whole testsrc picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/media/render/yuv_convert.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace platform::render {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
// Rounding differs: ffmpeg rounds where the tables truncate.
constexpr int kToleranceLevels = 2;

TEST(YuvAgainstFfmpeg, TestsrcFrameMatchesFullRangeConversion) {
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
    // The same bytes read as full-range (JPEG) YUV, as the decoder's
    // pictures are shown.
    ASSERT_EQ(test_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f",
                                         "rawvideo", "-pix_fmt", "yuvj420p", "-s", size, "-i", yuv,
                                         "-pix_fmt", "bgr0", "-f", "rawvideo", bgr})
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
                          out.data(), kWidth * 4);
    int worst = 0;
    size_t worst_at = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i % 4 == 3) continue;  // the unused fourth byte
        const int d = std::abs(int{out[i]} - int{expected[i]});
        if (d > worst) {
            worst = d;
            worst_at = i;
        }
    }
    EXPECT_LE(worst, kToleranceLevels)
        << "at pixel " << worst_at / 4 << " channel " << worst_at % 4;
}

}  // namespace
}  // namespace platform::render
