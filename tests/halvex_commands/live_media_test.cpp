// Live video, live sound and playback from devsim, in this process over
// loopback TCP: the frames that the link library hands out are the clip's
// access units byte for byte, and ffprobe reads them back as H.264.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/clock.h"
#include "platform/media/voice/g711.h"
#include "platform/media/voice/voice_frame.h"
#include "tests/halvex_commands/command_fixture.h"
#include "tests/halvex_commands/devsim_fixture.h"
#include "tests/support/h264_clips.h"

namespace halvex_test {
namespace {

constexpr int kClipFrames = 50;
constexpr int kVideoRing = 0x200000;
constexpr int kVideoRecord = 307200;
// Generous: only a stalled machine takes long.
constexpr uint32_t kMediaWaitMs = 60000;

struct Frame {
    int type;
    int info;
    int start;
    ByteVec data;
};

// Takes one frame of `channel` within a few seconds.
std::optional<Frame> take_frame(P2pConnection* conn, int channel, uint32_t timeout_ms = 5000) {
    P2pFrameInfo info{};
    if (KVP2pConnGetFrame(conn, channel, &info, timeout_ms) != 1) return std::nullopt;
    Frame f{info.frame_type, info.info, info.start, ByteVec(info.data, info.data + info.length)};
    EXPECT_EQ(KVP2pConnReleaseFrame(conn, channel, &info), 1);
    return f;
}

class LiveMedia : public ::testing::Test {
protected:
    // `fps` 0: frames as fast as the link takes them. A channel that is not
    // read keeps what it has room for and drops the rest; the answers to
    // commands sent meanwhile come all the same.
    void start_device(devsim::P2pAnswerConfig config = {}, uint32_t fps = 0) {
        clip_ = test_support::h264_clip({.frames = kClipFrames});
        units_ = test_support::access_units(clip_);
        ASSERT_EQ(units_.size(), size_t(kClipFrames));
        config.live_clip = clip_;
        config.fps = fps;
        device_ = std::make_unique<SimulatedDevice>(config);
        std::string error;
        ASSERT_TRUE(device_->load(&error)) << error;
        conn_ = device_->connect();
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override {
        if (conn_) KVP2pConnDestroy(conn_);
        if (device_) device_->stop();
        std::error_code ignored;
        if (!out_.empty()) std::filesystem::remove(out_, ignored);
    }
    void start_live_video() {
        ASSERT_EQ(KVP2pConnOpenChannel(conn_, KVP2P_MEDIA_CHANNEL, 0, kVideoRing, kVideoRecord), 1);
        const CmdStartVideoReq start{0, 2, 101, 0, 0};
        ASSERT_EQ(KVP2pCmdStartLiveVideo(conn_, &start), 0);
    }
    std::string out_path() {
        out_ = ::testing::TempDir() + "pulled-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".264";
        return out_;
    }

    std::string clip_;
    std::vector<ByteVec> units_;
    std::unique_ptr<SimulatedDevice> device_;
    P2pConnection* conn_ = nullptr;
    std::string out_;
};

TEST_F(LiveMedia, FramesAreTheClipsAccessUnitsAndFfprobeReadsThem) {
    start_device();
    start_live_video();
    const int count = kClipFrames + 10;  // the clip loops
    std::ofstream out(out_path(), std::ios::binary);
    for (int i = 0; i < count; ++i) {
        const auto f = take_frame(conn_, 0);
        ASSERT_TRUE(f) << "frame " << i;
        EXPECT_EQ(f->type, 1);
        EXPECT_EQ(f->start, 1);
        EXPECT_EQ(f->info, i * 40);
        ASSERT_EQ(f->data, units_[i % kClipFrames]) << "frame " << i;
        out.write(reinterpret_cast<const char*>(f->data.data()),
                  static_cast<std::streamsize>(f->data.size()));
    }
    out.close();
    ASSERT_EQ(KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, 0), 1);
    EXPECT_EQ(KVP2pCmdStopLiveVideo(conn_), 0);

    const test_support::VideoProbe probe = test_support::probe_video(out_);
    EXPECT_EQ(probe.codec_name, "h264") << probe.output;
    EXPECT_EQ(probe.width, 320) << probe.output;
    EXPECT_EQ(probe.frames, count) << probe.output;
}

TEST_F(LiveMedia, RequestedKeyFrameComesBeforeItsTime) {
    start_device({}, 100);
    start_live_video();
    // Take a few frames, ask for a key frame, then look for the jump.
    auto index_of = [&](const Frame& f) {
        return static_cast<int>(std::find(units_.begin(), units_.end(), f.data) - units_.begin());
    };
    int previous = -1;
    for (int i = 0; i < 3; ++i) {
        const auto f = take_frame(conn_, 0);
        ASSERT_TRUE(f);
        previous = index_of(*f);
    }
    ASSERT_EQ(previous, 2);
    const kcs_chnvideo which{0, 0};
    ASSERT_EQ(KVP2pCmdRequestIFrame(conn_, &which), 0);
    bool jumped = false;
    for (int i = 0; i < kClipFrames && !jumped; ++i) {
        const auto f = take_frame(conn_, 0);
        ASSERT_TRUE(f);
        const int at = index_of(*f);
        // The key frames of the clip are 0 and 25; the jump skips ahead.
        jumped = at == 25 && previous < 24;
        previous = at;
    }
    EXPECT_TRUE(jumped);
}

TEST_F(LiveMedia, SoundIsAToneInKitFrames) {
    start_device({}, 25);
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, KVP2P_MEDIA_CHANNEL, 1, 6000, 1500), 1);
    const CmdStartAudioReq start{1};
    ASSERT_EQ(KVP2pCmdStartLiveAudio(conn_, &start), 0);
    for (int i = 0; i < 10; ++i) {
        const auto f = take_frame(conn_, 1);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->type, 2);
        EXPECT_EQ(f->info, i * 40);
        ASSERT_EQ(f->data.size(), 324u);
        const auto payload = platform::voice::device_frame_payload(f->data);
        ASSERT_EQ(payload.size(), 320u);
        std::vector<int16_t> pcm(payload.size());
        platform::voice::alaw_decode(payload.data(), payload.size(), pcm.data());
        double energy = 0;
        for (int16_t s : pcm)
            energy += double(s) * s;
        EXPECT_GT(std::sqrt(energy / double(pcm.size())), 3000.0);  // the tone, not silence
    }
    EXPECT_EQ(KVP2pCmdStopLiveAudio(conn_), 0);
}

TEST_F(LiveMedia, RecordingPlaysOnceOnChannels2And3) {
    start_device();
    CmdSearchRecordReq search{};
    search.record_count = 10;
    search.page = 1;
    CmdGetListSearchReocrdResp* list = nullptr;
    ASSERT_EQ(KVP2pGetRecordlListByTime(conn_, &search, &list, nullptr), 0);
    ASSERT_GT(list->count, 0);
    const CmdPlayBackReq entry = list->entries[0];
    std::free(list);
    EXPECT_EQ(entry.duration, 2);  // 50 frames at 25 fps
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, KVP2P_MEDIA_CHANNEL, 2, kVideoRing, kVideoRecord), 1);
    ASSERT_EQ(KVP2pConnOpenChannel(conn_, KVP2P_MEDIA_CHANNEL, 3, 6000, 1500), 1);
    ASSERT_EQ(KVP2pPlayBackVideo(conn_, &entry), 0);
    int video = 0;
    int sound = 0;
    // Until the whole recording and some of its sound have come.
    const uint32_t start = platform::tick_ms();
    while (video < kClipFrames || sound == 0) {
        ASSERT_LT(platform::tick_elapsed(start, platform::tick_ms()), kMediaWaitMs)
            << video << " frames, " << sound << " sound frames";
        if (auto f = take_frame(conn_, 2, 20)) {
            ASSERT_LT(video, kClipFrames) << "played twice";
            EXPECT_EQ(f->data, units_[video]);
            ++video;
        }
        while (take_frame(conn_, 3, 0))
            ++sound;
    }
    EXPECT_FALSE(take_frame(conn_, 2, 500)) << "played twice";
    // Nobody reads the channels now, and sound may still be coming: the
    // answer comes all the same.
    EXPECT_EQ(KVP2pTerminatePlayBack(conn_, &entry), 0);
    KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, 2);
    KVP2pConnCloseChannel(conn_, KVP2P_MEDIA_CHANNEL, 3);
}

TEST_F(LiveMedia, GapsLoseWholeFramesOnly) {
    devsim::P2pAnswerConfig config;
    config.faults = devsim::kMediaFaultGaps;
    config.fault_every = 7;
    config.media_payload = 500;
    start_device(config);
    start_live_video();
    int received = 0;
    for (int i = 0; i < 40; ++i) {
        const auto f = take_frame(conn_, 0, 1000);
        if (!f) break;
        // A frame that comes is whole: the unit its time stamp names.
        ASSERT_EQ(f->data, units_[(f->info / 40) % kClipFrames]) << "info " << f->info;
        ++received;
    }
    EXPECT_GT(received, 0);
    const auto last = take_frame(conn_, 0, 1000);
    ASSERT_TRUE(last);
    EXPECT_GT(last->info / 40, received) << "some frames must have been lost";
}

TEST_F(LiveMedia, GarbageBetweenPacketsIsSkipped) {
    devsim::P2pAnswerConfig config;
    config.faults = devsim::kMediaFaultGarbage;
    config.fault_every = 3;
    config.media_payload = 500;
    start_device(config);
    start_live_video();
    for (int i = 0; i < kClipFrames; ++i) {
        const auto f = take_frame(conn_, 0);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->info, i * 40);
        ASSERT_EQ(f->data, units_[i]);
    }
    EXPECT_GT(halvex::conn::find_connection(conn_)->stats().bytes_skipped, 0u);
}

}  // namespace
}  // namespace halvex_test
