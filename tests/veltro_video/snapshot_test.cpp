// A pending snapshot is written from the next decoded picture. The JPEG
// encoder of the tests is ffmpeg itself, so the file is checked end to end:
// ffprobe reads it and it matches the decoded picture.
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/programs.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace veltro {
namespace {

int ffmpeg_jpeg(FILE* file, const uint8_t* base, uint32_t width, uint32_t height, int /*quality*/) {
    const std::string raw = test_support::scratch_path("snapshot-in.yuv");
    const std::string jpeg = test_support::scratch_path("snapshot-encoded.jpg");
    const size_t bytes = size_t{width} * height * 3 / 2;
    test_support::write_file(raw, std::span<const uint8_t>(base, bytes));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (test_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f",
                                   "rawvideo", "-pix_fmt", "yuvj420p", "-s", size, "-i", raw,
                                   "-frames:v", "1", "-q:v", "4", jpeg})
            .status != 0) {
        return -1;
    }
    const std::vector<uint8_t> out = test_support::read_file(jpeg);
    return !out.empty() && std::fwrite(out.data(), 1, out.size(), file) == out.size() ? 0 : -1;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(Snapshot, NextPictureIsWrittenAsJpegAt1080p) {
    veltro_test::ManualPresent present;
    QWidget pane;
    pane.resize(480, 270);
    pane.show();
    runtime::CFrameRing ring(runtime::kLiveVideoRing);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    thread.SetSnapshotEncoder(ffmpeg_jpeg);
    test_support::TempDir dir;
    const std::string path = (dir / "snap.jpg").string();
    EXPECT_EQ(thread.RequestSnapshot((dir / "missing" / "x.jpg").string()), 0);
    ASSERT_EQ(thread.RequestSnapshot(path), 1);
    EXPECT_EQ(thread.RequestSnapshot(path), 0);  // one is pending
    EXPECT_EQ(thread.GetSnapshotState(), kSnapshotPending);

    const auto units = veltro_test::clip_units(1920, 1080, 2, 2);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    ASSERT_EQ(thread.GetSnapshotState(), kSnapshotWritten);

    const test_support::VideoProbe probe = test_support::probe_video(path);
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.codec_name, "mjpeg");
    EXPECT_EQ(probe.width, 1920);
    EXPECT_EQ(probe.height, 1080);

    // The JPEG's pixels against ffmpeg's own picture of the unit, in the
    // full range a JPEG holds (the clip's are limited).
    const std::string unit = (dir / "unit.264").string();
    const std::string reference = (dir / "unit.yuv").string();
    test_support::write_file(unit, units[0]);
    ASSERT_EQ(test_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
                                         unit, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                         "yuvj420p", reference})
                  .status,
              0);
    const std::vector<uint8_t> source = test_support::read_file(reference);
    ASSERT_EQ(source.size(), size_t{1920} * 1080 * 3 / 2);
    const std::string decoded = (dir / "snap.yuv").string();
    ASSERT_EQ(test_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
                                         path, "-f", "rawvideo", "-pix_fmt", "yuvj420p", decoded})
                  .status,
              0);
    const std::vector<uint8_t> shown = test_support::read_file(decoded);
    ASSERT_EQ(shown.size(), source.size());
    EXPECT_GT(psnr(shown, source), 30.0);

    // A new request after the written one is taken.
    EXPECT_EQ(thread.RequestSnapshot(path), 1);
}

// A stream the decoder refuses never gives a picture: the snapshot expires,
// its empty file goes, and the next one is taken. One whose encoder fails
// leaves no file either.
TEST(Snapshot, APendingSnapshotWithoutAPictureExpiresAndItsFileGoes) {
    veltro_test::ManualPresent present;
    QWidget pane;
    pane.resize(320, 180);
    runtime::CFrameRing ring(runtime::kLiveVideoRing);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    platform::ManualClock clock(1000);
    thread.SetTiming(&clock, [](uint32_t) {});
    test_support::TempDir dir;
    const std::string first = (dir / "first.jpg").string();
    const std::string second = (dir / "second.jpg").string();
    ASSERT_EQ(thread.RequestSnapshot(first), 1);
    // Bytes the decoder cannot use.
    const std::vector<uint8_t> junk = {0, 0, 0, 1, 0x67, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(veltro_test::push_unit(ring, junk, 0));
    thread.DecodeStep();
    clock.advance(kSnapshotPendingLimitMs - 1);
    thread.DecodeStep();
    EXPECT_EQ(thread.GetSnapshotState(), kSnapshotPending);
    EXPECT_EQ(thread.RequestSnapshot(second), 0);
    clock.advance(1);
    EXPECT_EQ(thread.GetSnapshotState(), kSnapshotFailed);
    thread.DecodeStep();
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(thread.RequestSnapshot(second), 1);

    thread.SetSnapshotEncoder([](FILE*, const uint8_t*, uint32_t, uint32_t, int) { return -1; });
    const auto units = veltro_test::clip_units(320, 180, 1, 1);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 40));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetSnapshotState(), kSnapshotFailed);
    EXPECT_FALSE(std::filesystem::exists(second));
}

}  // namespace
}  // namespace veltro
