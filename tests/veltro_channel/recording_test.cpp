// Recordings of the channel, read back with our MP4 reader: the pre-record
// walk, the start at a key mark, the size and duration limits with event
// 504, sound before the first video frame, and the start refused without
// live video.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/media/voice/g711.h"
#include "platform/media/voice/voice_frame.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "tests/veltro_channel/channel_fixture.h"

namespace {

using channel_test::FakeFrameSource;
using channel_test::FakeOwner;
using channel_test::KeyFrame;
using channel_test::PFrame;
using channel_test::ReadRecording;
using channel_test::VideoSamples;
using veltro::CMediaChannel;
using veltro::CP2pMediaChannel;

constexpr uint32_t kStepMs = 40;
constexpr uint32_t kGroup = 25;

struct Events {
    std::mutex mutex;
    std::vector<std::pair<int32_t, CMediaChannel*>> seen;
};

void OnEvent(int32_t code, CMediaChannel* channel, void* user) {
    auto* events = static_cast<Events*>(user);
    std::lock_guard<std::mutex> lock(events->mutex);
    events->seen.emplace_back(code, channel);
}

// A channel whose live pump runs on an idle source: recordings may start,
// and the test thread is the only producer of frames.
class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        channel.SetFrameSource(&source);
        ASSERT_TRUE(channel.StartLivePump());
        veltro::SetMediaChannelEventCallback(&OnEvent, &events);
    }
    void TearDown() override {
        channel.StopAllPumps();
        veltro::SetMediaChannelEventCallback(nullptr, nullptr);
    }

    void Queue(uint32_t index, uint32_t extra = 0, uint32_t timestamp = UINT32_MAX) {
        const uint8_t tag = uint8_t(index % 250 + 1);
        const auto frame = index % kGroup == 0 ? KeyFrame(extra, tag) : PFrame(extra, tag);
        channel.QueueVideoFrame(frame.data(), uint32_t(frame.size()),
                                timestamp == UINT32_MAX ? index * kStepMs : timestamp);
    }

    test_support::TempDir dir;
    std::string path = (dir / "rec.mp4").string();
    FakeOwner owner;
    FakeFrameSource source;
    CP2pMediaChannel channel{&owner};
    Events events;
};

TEST_F(RecordingTest, PreRecordBeginsAtTheOldestRetainedKeyFrame) {
    for (uint32_t i = 0; i < 60; ++i)
        Queue(i);
    ASSERT_EQ(channel.MediaChannelStartRecord(path, true), 1);
    for (uint32_t i = 60; i < 70; ++i)
        Queue(i);
    channel.StopRecord();

    const auto video = VideoSamples(ReadRecording(path));
    ASSERT_EQ(video.size(), 70u);
    EXPECT_TRUE(video.front().key);
    for (uint32_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].timestamp_ms, i * kStepMs);
        EXPECT_EQ(video[i].key, i % kGroup == 0) << i;
    }
}

TEST_F(RecordingTest, PreRecordSkipsToAKeyMarkWhenTheWindowMovedOn) {
    // Key frames every second for 12 s; the newest one committed is at
    // 11 s, so the window starts at the latest key frame more than 5 s
    // before it: 5 s (frame 125).
    for (uint32_t i = 0; i < 300; ++i)
        Queue(i);
    ASSERT_EQ(channel.MediaChannelStartRecord(path, true), 1);
    Queue(300);
    channel.StopRecord();
    // The file's times start at its first sample.
    const auto video = VideoSamples(ReadRecording(path));
    ASSERT_EQ(video.size(), 176u);
    EXPECT_TRUE(video.front().key);
    EXPECT_EQ(video.back().timestamp_ms - video.front().timestamp_ms, 175 * kStepMs);
}

TEST_F(RecordingTest, WithoutPreRecordWaitsForAKeyMark) {
    for (uint32_t i = 0; i < 30; ++i)
        Queue(i);
    ASSERT_EQ(channel.MediaChannelStartRecord(path, false), 1);
    for (uint32_t i = 30; i < 60; ++i)
        Queue(i);
    channel.StopRecord();
    const auto video = VideoSamples(ReadRecording(path));
    ASSERT_EQ(video.size(), 10u);  // 50 .. 59
    EXPECT_TRUE(video.front().key);
    EXPECT_EQ(video.front().data, KeyFrame(0, 50 % 250 + 1));
}

TEST_F(RecordingTest, AStartThatNeverSawAKeyMarkLeavesNoFile) {
    ASSERT_EQ(channel.MediaChannelStartRecord(path, false), 1);
    for (uint32_t i = 1; i < 20; ++i)
        Queue(i);
    channel.StopRecord();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RecordingStart, IsRefusedWithoutLiveVideo) {
    test_support::TempDir dir;
    CP2pMediaChannel channel;
    EXPECT_EQ(channel.MediaChannelStartRecord((dir / "rec.mp4").string(), true), 0);
    EXPECT_FALSE(channel.IsRecording());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(RecordingTest, StartFailsWhenTheFileCannotBeMade) {
    EXPECT_EQ(channel.MediaChannelStartRecord((dir / "no" / "such" / "rec.mp4").string(), false),
              0);
    EXPECT_FALSE(channel.IsRecording());
}

// A-law sound frames as devices send them: the voice kit's 4-byte header,
// then 320 samples of a steady level.
std::vector<uint8_t> HeadedAlawFrame() {
    std::vector<uint8_t> frame(platform::voice::kFrameHeaderBytes + 320);
    platform::voice::write_frame_header(frame.data(), 320);
    for (size_t i = 4; i < frame.size(); ++i)
        frame[i] = platform::voice::alaw_encode(int16_t(i % 2 ? 3000 : -3000));
    return frame;
}

TEST_F(RecordingTest, SoundBeforeTheFirstVideoFrameIsAbsent) {
    ASSERT_EQ(channel.MediaChannelStartRecord(path, false), 1);
    const auto sound = HeadedAlawFrame();
    // P-frames only so far: the recording has not started.
    for (uint32_t i = 1; i < kGroup; ++i) {
        Queue(i);
        channel.PutAudio(2, sound.data(), uint32_t(sound.size()), i * kStepMs);
    }
    for (uint32_t i = kGroup; i < 3 * kGroup; ++i) {
        Queue(i);
        channel.PutAudio(2, sound.data(), uint32_t(sound.size()), i * kStepMs);
    }
    channel.StopRecord();
    const auto samples = ReadRecording(path);
    const auto video = VideoSamples(samples);
    ASSERT_EQ(video.size(), 2 * kGroup);
    uint32_t sound_frames = 0;
    uint32_t last_sound_ms = 0;
    for (const auto& s : samples) {
        if (s.codec != veltro::kKindAac) continue;
        if (sound_frames) {
            EXPECT_EQ(s.timestamp_ms - last_sound_ms, 128u);
        }
        last_sound_ms = s.timestamp_ms;
        ++sound_frames;
    }
    // Sound of the 2 s from the first key frame on: 16000 samples make 15
    // AAC frames of 1024 (the last may wait in the encoder).
    EXPECT_GE(sound_frames, 14u);
    EXPECT_LE(sound_frames, 15u);
}

struct LimitCase {
    const char* name;
    uint32_t extra;               // bytes per frame beyond the units
    std::vector<uint32_t> times;  // timestamps of the frames, in order
    uint32_t expected_frames;     // written before the recording closed
};

std::vector<uint32_t> Times(uint32_t count, uint32_t step_ms) {
    std::vector<uint32_t> t;
    for (uint32_t i = 0; i < count; ++i)
        t.push_back(i * step_ms);
    return t;
}

std::vector<uint32_t> TimesWithBackStep() {
    // 40 s steps with the device clock set back 1000 s after the tenth:
    // video time still runs forward only.
    std::vector<uint32_t> t;
    for (uint32_t i = 0; i < 10; ++i)
        t.push_back(2000000 + i * 40000);
    for (uint32_t i = 0; i < 30; ++i)
        t.push_back(1000000 + i * 40000);
    return t;
}

class RecordingLimit : public RecordingTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RecordingLimit, ClosesTheRecordingAndReports504) {
    const LimitCase& c = GetParam();
    ASSERT_EQ(channel.MediaChannelStartRecord(path, false), 1);
    uint32_t index = 0;
    for (; index < c.times.size() && channel.IsRecording(); ++index)
        Queue(index == 0 ? 0 : index % kGroup == 0 ? 1 : index, c.extra, c.times[index]);
    EXPECT_FALSE(channel.IsRecording());
    EXPECT_EQ(index, c.expected_frames);
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        ASSERT_EQ(events.seen.size(), 1u);
        EXPECT_EQ(events.seen[0].first, veltro::kEventRecordLimit);
        EXPECT_EQ(events.seen[0].second, &channel);
    }
    EXPECT_EQ(owner.recordings_ended.load(), 1);

    // A further frame writes nothing, and no new file is opened.
    const auto size = std::filesystem::file_size(path);
    Queue(kGroup, c.extra, c.times.back() + 40);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(VideoSamples(ReadRecording(path)).size(), c.expected_frames);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

INSTANTIATE_TEST_SUITE_P(Limits, RecordingLimit,
                         ::testing::Values(
                             // 1240 s after the first frame is more than 1200 s: the 32nd frame.
                             LimitCase{"duration", 0, Times(40, 40000), 32},
                             LimitCase{"duration_with_clock_set_back", 0, TimesWithBackStep(), 33},
                             // 409000-byte frames: the 257th passes 100 MiB.
                             LimitCase{"size", 409000 - 16, Times(300, 40), 257}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
