// The live pump on a real link: devsim's P2P side sends a libx264 clip and
// its A-law tone over loopback TCP; the channel takes them from the link
// library, queues the video and records both. ffprobe and ffmpeg judge the
// recording.
#include <gtest/gtest.h>

#include "tests/halvex_commands/devsim_fixture.h"
#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/media_referees.h"
#include "tests/support/wait.h"
#include "tests/veltro_channel/channel_fixture.h"

namespace {

using channel_test::FakeOwner;

constexpr uint32_t kClipFrames = 50;
// More than the 50 frames of the clip, so the target is reached only once the sender has started
// it over. At 25 frames per second this is about 2.4 s of video.
constexpr uint64_t kRecordedFrames = 60;  // the clip loops
constexpr int kVideoRing = 0x200000;
constexpr int kVideoRecord = 307200;
constexpr int kSoundRing = 6000;
constexpr int kSoundRecord = 1500;
constexpr uint32_t kWaitMs = 60000;

TEST(DevsimLink, LiveVideoAndSoundAreRecordedFromTheLink) {
    const std::string clip = test_support::h264_clip({.frames = kClipFrames});
    devsim::P2pAnswerConfig config;
    config.live_clip = clip;
    config.fps = 25;
    halvex_test::SimulatedDevice device(config);
    std::string error;
    ASSERT_TRUE(device.load(&error)) << error;
    P2pConnection* conn = device.connect();
    ASSERT_NE(conn, nullptr);

    FakeOwner owner;
    // Set before the pump starts, since the pump takes sound only while the owner reports it on.
    owner.audio_on = true;
    veltro::CP2pMediaChannel channel(&owner);
    test_support::TempDir dir;
    const std::string recording = (dir / "rec.mp4").string();
    ASSERT_EQ(KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, 0, kVideoRing, kVideoRecord), 1);
    ASSERT_EQ(KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, 1, kSoundRing, kSoundRecord), 1);
    channel.SetConnection(conn);
    channel.SetLive(true);
    // The pump must run before the recording starts, because a start without live video is
    // refused.
    ASSERT_TRUE(channel.StartLivePump());
    // Without pre-record the file begins at the next key frame. Starting before video is requested
    // lets the clip's first frame open it.
    ASSERT_EQ(channel.MediaChannelStartRecord(recording, false), 1);
    const CmdStartVideoReq video{0, 2, 101, 0, 0};
    ASSERT_EQ(KVP2pCmdStartLiveVideo(conn, &video), 0);
    const CmdStartAudioReq sound{1};
    ASSERT_EQ(KVP2pCmdStartLiveAudio(conn, &sound), 0);

    // EXPECT rather than ASSERT, so the teardown below still runs after a time-out.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return channel.GetStats().queued >= kRecordedFrames; }, kWaitMs));
    channel.StopRecord();
    // The pump is stopped before its channels are closed and the connection destroyed, as its
    // thread reads from them.
    channel.StopLivePump();
    KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, 0);
    KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, 1);
    KVP2pConnDestroy(conn);
    device.stop();

    const auto samples = channel_test::ReadRecording(recording);
    const auto recorded_video = channel_test::VideoSamples(samples).size();
    // At least, not exactly: the pump may queue more frames between the end of the wait and
    // StopRecord.
    EXPECT_GE(recorded_video, kRecordedFrames);
    const auto probe = test_support::probe_video(recording);
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    // ffprobe must count as many frames as our own reader, so a fault in the reader cannot hide
    // one in the file.
    EXPECT_EQ(probe.frames, int(recorded_video));
    EXPECT_EQ(test_support::stream_field(recording, "a:0", "sample_rate"), "8000");
    EXPECT_NE(test_support::stream_field(recording, "a:0", "nb_read_frames"), "0");
    // Decodes the whole file and discards the result; at this log level ffmpeg prints only errors.
    EXPECT_EQ(test_support::ffmpeg_says(
                  {"ffmpeg", "-nostdin", "-v", "error", "-i", recording, "-f", "null", "-"}),
              "");
}

}  // namespace
