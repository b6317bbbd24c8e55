// The null backend keeps the driver contract of sound.h.
#include <gtest/gtest.h>

#include <vector>

#include "platform/media/sound/sound_null.h"

namespace {

using namespace platform::sound;

// Follows one stream through its life: opened, started, stopped, restarted, failed and destroyed,
// checking the backend's counters along the way.
TEST(NullSound, CaptureRecordsOnlyWhileStarted) {
    NullSoundBackend backend;
    auto capture = backend.open_capture({});
    ASSERT_TRUE(capture);
    EXPECT_EQ(backend.capture_streams_open(), 1);
    std::vector<uint8_t> block(960);
    // Before start() a read reports kStopped; once started, an empty ring gives kTimeout instead.
    EXPECT_EQ(capture->read_block(block.data(), 0), ReadResult::kStopped);
    const std::vector<uint8_t> sound(960, 0x42);
    EXPECT_EQ(backend.feed_capture(sound.data(), sound.size()), 0) << "nothing records yet";

    ASSERT_TRUE(capture->start());
    EXPECT_EQ(backend.capture_streams_started(), 1);
    EXPECT_EQ(backend.feed_capture(sound.data(), sound.size()), 1);
    ASSERT_EQ(capture->read_block(block.data(), 0), ReadResult::kBlock);
    EXPECT_EQ(block, sound);
    // The one block fed was used up by the read before, so nothing is left.
    EXPECT_EQ(capture->read_block(block.data(), 0), ReadResult::kTimeout);

    // Stopping empties the ring; a restart records afresh.
    backend.feed_capture(sound.data(), sound.size());
    capture->stop();
    EXPECT_EQ(backend.capture_streams_started(), 0);
    ASSERT_TRUE(capture->start());
    EXPECT_EQ(capture->read_block(block.data(), 0), ReadResult::kTimeout);
    // Starts add up over the stream's life, unlike the count of started streams, which fell back
    // to 0 on stop.
    EXPECT_EQ(backend.capture_starts(), 2);

    backend.fail_capture();
    EXPECT_EQ(capture->read_block(block.data(), 0), ReadResult::kFailed);
    // Destroying the stream is what lowers the open count; the failure alone is not shown to do
    // so.
    capture.reset();
    EXPECT_EQ(backend.capture_streams_open(), 0);
}

TEST(NullSound, RefusesWithoutDeviceOrWithABadFormat) {
    NullSoundBackend backend;
    CaptureOptions bad;
    // The values are rate, bits and channels: here 24 bits is refused, and below it 3 channels.
    bad.format = {8000, 24, 1};
    EXPECT_FALSE(backend.open_capture(bad));
    bad.format = {8000, 16, 3};
    EXPECT_FALSE(backend.open_playback({bad.format, 1000, {}}));
    backend.set_no_device(true);
    EXPECT_FALSE(backend.open_capture({}));
    EXPECT_FALSE(backend.open_playback({}));
    backend.set_no_device(false);
    auto capture = backend.open_capture({});
    ASSERT_TRUE(capture);
    // The device disappears after a successful open, so the refusal has to come from start().
    backend.set_no_device(true);
    EXPECT_FALSE(capture->start());
}

// The ring holds 100 bytes, so of the 150 written before play() the call takes 100 and counts 50
// as dropped.
TEST(NullSound, PlaybackKeepsWhatIsWritten) {
    NullSoundBackend backend;
    auto playback = backend.open_playback({PcmFormat{}, 100, {}});
    ASSERT_TRUE(playback);
    EXPECT_FALSE(backend.playing());
    const std::vector<uint8_t> data(150, 9);
    EXPECT_EQ(playback->write(data.data(), data.size()), 100u);
    EXPECT_EQ(playback->dropped_bytes(), 50u);
    EXPECT_TRUE(playback->play());
    EXPECT_TRUE(backend.playing());
    playback->pause();
    EXPECT_FALSE(backend.playing());
    // Pausing does not discard the record of what was played.
    EXPECT_EQ(backend.played_bytes(), std::vector<uint8_t>(100, 9));
}

// Probes the edges of the accepted range: 384000 passes while 0 and 384001 fail, and 12 bits or 0
// channels are refused. The last check works out as 8000 samples of 2 bytes on 1 channel, 16000
// bytes a second.
TEST(PcmFormat, SupportedFormats) {
    EXPECT_TRUE(format_supported({8000, 16, 1}));
    EXPECT_TRUE(format_supported({44100, 8, 2}));
    EXPECT_FALSE(format_supported({8000, 12, 1}));
    EXPECT_FALSE(format_supported({8000, 16, 0}));
    EXPECT_TRUE(format_supported({480, 16, 1})) << "the sound server takes any rate above 0";
    EXPECT_TRUE(format_supported({384000, 16, 2}));
    EXPECT_FALSE(format_supported({0, 16, 1}));
    EXPECT_FALSE(format_supported({384001, 16, 1}));
    EXPECT_EQ((PcmFormat{8000, 16, 1}.bytes_per_second()), 16000u);
}

}  // namespace
