// Pictures look as the device sent them, through the real decode and render
// path and through a snapshot: a limited-range stream (also one that does
// not say its range) is expanded, black 16 to 0 and white 235 to 255; a
// full-range stream keeps the tables' values (its 16 and 235 stay). The
// clips are libx264's, half black and half white, with the same samples in
// both ranges; the snapshots are read back by ffmpeg.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/programs.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace veltro {
namespace {

constexpr int kClipWidth = 320;
constexpr int kClipHeight = 240;
// libx264 keeps flat areas within a level or two; JPEG adds a little.
constexpr int kShownTolerance = 2;
constexpr int kJpegTolerance = 3;

struct RangeCase {
    const char* name;
    const char* color_range;  // the stream's word ("" says nothing)
    int black;                // what its 16 shows as
    int white;                // what its 235 shows as
};

// Three pane sizes: the picture's own (the tables), smaller (scaled while
// it waits, then the tables) and larger (scaled as it is converted).
struct PaneCase {
    const char* name;
    int width, height;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const PaneCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class PictureRangeTest : public ::testing::TestWithParam<std::tuple<RangeCase, PaneCase>> {
protected:
    PictureRangeTest() : ring(runtime::kLiveVideoRing) {}

    std::vector<std::vector<uint8_t>> Clip() const {
        test_support::ClipOptions options;
        options.width = kClipWidth;
        options.height = kClipHeight;
        options.frames = 2;
        options.key_interval = 2;
        options.x264_params = "repeat-headers=1";
        options.source = "color=c=black";
        options.filter = "drawbox=x=" + std::to_string(kClipWidth / 2) +
                         ":y=0:w=" + std::to_string(kClipWidth / 2) +
                         ":h=" + std::to_string(kClipHeight) + ":color=white:t=fill";
        options.color_range = std::get<0>(GetParam()).color_range;
        return test_support::access_units(test_support::h264_clip(options));
    }

    veltro_test::ManualPresent present;
    runtime::CFrameRing ring;
};

void expect_grey(QRgb pixel, int level, int tolerance, const char* where) {
    EXPECT_NEAR(qRed(pixel), level, tolerance) << where;
    EXPECT_NEAR(qGreen(pixel), level, tolerance) << where;
    EXPECT_NEAR(qBlue(pixel), level, tolerance) << where;
}

TEST_P(PictureRangeTest, PaneAndSnapshotShowTheStreamsBlackAndWhite) {
    const RangeCase& range = std::get<0>(GetParam());
    const PaneCase& size = std::get<1>(GetParam());
    const auto units = Clip();
    QWidget pane;
    pane.resize(size.width, size.height);
    pane.show();
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    test_support::TempDir dir;
    const std::string snapshot = (dir / "snap.jpg").string();
    ASSERT_EQ(thread.RequestSnapshot(snapshot), 1);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    ASSERT_EQ(thread.GetStats().pictures, 1u);
    ASSERT_EQ(thread.GetSnapshotState(), kSnapshotWritten);
    ASSERT_TRUE(present.Tick());
    auto target = thread.Targets().at(0);
    ASSERT_TRUE(veltro_test::pump_until([&] { return target->GetCounters().presented == 1; }));

    // The middle of each half, away from the edge between them.
    const QImage shown = pane.grab().toImage();
    const int y = size.height / 2;
    expect_grey(shown.pixel(size.width / 4, y), range.black, kShownTolerance, "black on the pane");
    expect_grey(shown.pixel(size.width * 3 / 4, y), range.white, kShownTolerance,
                "white on the pane");

    // The snapshot at the picture's size, as ffmpeg reads it.
    const std::string rgb = (dir / "snap.rgb").string();
    ASSERT_EQ(test_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
                                         snapshot, "-f", "rawvideo", "-pix_fmt", "rgb24", rgb})
                  .status,
              0);
    const std::vector<uint8_t> pixels = test_support::read_file(rgb);
    ASSERT_EQ(pixels.size(), size_t{kClipWidth} * kClipHeight * 3);
    const auto at = [&](int x) {
        const size_t i = (size_t{kClipHeight / 2} * kClipWidth + static_cast<size_t>(x)) * 3;
        return qRgb(pixels[i], pixels[i + 1], pixels[i + 2]);
    };
    expect_grey(at(kClipWidth / 4), range.black, kJpegTolerance, "black in the snapshot");
    expect_grey(at(kClipWidth * 3 / 4), range.white, kJpegTolerance, "white in the snapshot");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PictureRangeTest,
    ::testing::Combine(::testing::Values(RangeCase{"Unsaid", "", 0, 255},
                                         RangeCase{"Limited", "tv", 0, 255},
                                         RangeCase{"Full", "pc", 16, 235}),
                       ::testing::Values(PaneCase{"OwnSize", kClipWidth, kClipHeight},
                                         PaneCase{"Smaller", 160, 120},
                                         PaneCase{"Larger", 640, 480})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace veltro
