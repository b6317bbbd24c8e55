// A real H.264 stream (libx264 through ffmpeg) recorded as .v264 and read
// back: the extracted video is what went in, and ffprobe counts every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tools/media/annexb/annexb.h"
#include "zandor/recfile/zandor_files.h"

namespace {

using test_support::read_file;
using test_support::TempDir;

constexpr int kFrames = 60;

// An access unit can open with parameter sets or SEI before its slices, so every NAL type in it is
// searched for 5, the slice of an IDR picture.
bool HasIdr(std::span<const uint8_t> unit) {
    const std::vector<uint8_t> types = annexb::nal_types(unit);
    return std::find(types.begin(), types.end(), 5) != types.end();
}

TEST(V264FfprobeTest, RecordedX264VideoReadsBackFrameExact) {
    TempDir dir;
    // Key frames every 20 frames.
    const std::string source = test_support::h264_clip(
        {.width = 176, .height = 144, .frames = kFrames, .key_interval = 20});
    const std::vector<uint8_t> stream = read_file(source);
    const auto units = annexb::split_access_units(stream);
    ASSERT_EQ(units.size(), size_t(kFrames));

    const FileWriterOps* w = ZKF_GetDefaultWriter();
    const std::string recording = dir / "clip.v264";
    void* h = nullptr;
    // The writer calls return 1 for success, while the reader's open and read_frame return 0, so
    // the expected values differ between the two halves of the test.
    ASSERT_EQ(w->create(recording.c_str(), 1, &h), 1);
    const uint8_t audio[160] = {0xD5};
    for (size_t i = 0; i < units.size(); ++i) {
        // Stamps go in from 90000 but are expected back from 0, because the recording counts time
        // from its first video frame.
        const uint32_t ts = 90000 + uint32_t(i) * 40;
        ASSERT_EQ(w->write_frame(1, ts, units[i].data(), uint32_t(units[i].size()),
                                 HasIdr(units[i]) ? 1 : 0, h),
                  1);
        ASSERT_EQ(w->write_frame(2, ts + 20, audio, sizeof audio, 1, h), 1);
    }
    ASSERT_EQ(w->close(h), 1);

    const FileReaderOps* r = ZKF_GetDefaultReader();
    ASSERT_EQ(r->open(recording.c_str(), &h), 0);
    std::vector<uint8_t> video;
    std::vector<uint8_t> buffer(1 << 20);
    int frames = 0;
    for (;;) {
        // On entry length is the room in the buffer and on return the size of the frame, so it is
        // set afresh before each read.
        uint32_t kind, ts, flags, length = uint32_t(buffer.size());
        const int rc = r->read_frame(&kind, &ts, buffer.data(), &length, &flags, h);
        if (rc == ZKF_ERR_END_OF_FILE) break;
        ASSERT_EQ(rc, 0);
        if (kind != 1) continue;
        // Only video is counted here, so the third video frame, written at 90080, must come back
        // as 80.
        EXPECT_EQ(ts, uint32_t(frames) * 40);
        video.insert(video.end(), buffer.begin(), buffer.begin() + length);
        ++frames;
    }
    // Seeking lands on key frames, which decode from there.
    EXPECT_EQ(r->seek(1000, h), 800u);  // key frames every 20 frames: 0, 800, 1600
    r->close(h);
    EXPECT_EQ(frames, kFrames);
    // The units joined in order must equal the source bytes, so this also fails if
    // split_access_units loses a byte.
    EXPECT_TRUE(video == stream);

    const std::string extracted = dir / "extracted.h264";
    test_support::write_file(extracted, video);
    EXPECT_EQ(test_support::probe_video(extracted).frames, kFrames);
}

}  // namespace
