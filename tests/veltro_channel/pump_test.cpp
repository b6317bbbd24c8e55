// The pumps on a scripted frame source: what they take and give back, the
// count of empty polls that hands over to the reconnect loop, a pump started
// again from inside its own loop or by another thread while it is stopped,
// the empty second pump, and the playback pump's pause.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/media/voice/g711.h"
#include "tests/support/wait.h"
#include "tests/veltro_channel/channel_fixture.h"

namespace {

using channel_test::FakeFrameSource;
using channel_test::FakeOwner;
using channel_test::KeyFrame;
using channel_test::LinkFrame;
using channel_test::PFrame;
using test_support::wait_until;
using veltro::CP2pMediaChannel;

// Generous: these tests run under sanitizers on a shared machine.
constexpr uint32_t kWaitMs = 60000;

TEST(LivePump, QueuesVideoAndGivesEveryFrameBack) {
    FakeOwner owner;
    FakeFrameSource source;
    CP2pMediaChannel channel(&owner);
    channel.SetFrameSource(&source);
    owner.awaiting = true;
    source.Push(0, {veltro::kFrameTypeVideo, 0, KeyFrame()});
    source.Push(0, {veltro::kFrameTypeVideo, 40, PFrame()});
    source.Push(0, {2, 80, std::vector<uint8_t>(160, 0xD5)});  // not video: not queued
    source.Push(0, {veltro::kFrameTypeVideo, 120, PFrame()});
    ASSERT_TRUE(channel.StartLivePump());
    ASSERT_TRUE(wait_until([&] { return source.Released(0) == 4; }, kWaitMs));
    channel.StopLivePump();
    EXPECT_EQ(channel.Ring().GetCount(), 3u);
    EXPECT_FALSE(owner.awaiting.load());
    // The link marks every frame as a start; only the first is a key mark.
    uint32_t marks = 0;
    for (auto* f = channel.Ring().Front(); f; f = channel.Ring().Next(f))
        marks += f->flags & ZKF_FLAG_KEY;
    EXPECT_EQ(marks, 1u);
}

TEST(LivePump, TakesSoundOnlyWhileTheDeviceSoundIsOn) {
    FakeOwner owner;
    FakeFrameSource source;
    CP2pMediaChannel channel(&owner);
    channel.SetFrameSource(&source);
    source.Push(1, {2, 0, std::vector<uint8_t>(320, 0xD5)});
    ASSERT_TRUE(channel.StartLivePump());
    ASSERT_TRUE(wait_until([&] { return source.Takes() > 3; }, kWaitMs));
    EXPECT_EQ(source.Queued(1), 1u);
    owner.audio_on = true;
    EXPECT_TRUE(wait_until([&] { return source.Released(1) == 1; }, kWaitMs));
    channel.StopLivePump();
    EXPECT_EQ(channel.GetMediaSink()->SoundCodec(), 2u);
}

// Takes of media channel 0: 10000 empty, one frame, 10000 empty (the count
// starts again), then empty for good.
TEST(LivePump, TheTenThousandAndFirstEmptyPollInARowReconnects) {
    FakeOwner owner;
    FakeFrameSource source(/*answer_at_once=*/true);
    source.script = [](uint64_t take, LinkFrame* frame) {
        if (take != veltro::kMaxEmptyPolls + 1) return false;
        *frame = {veltro::kFrameTypeVideo, 0, KeyFrame()};
        return true;
    };
    CP2pMediaChannel channel(&owner);
    channel.SetFrameSource(&source);
    std::atomic<uint64_t> takes_at_reconnect{0};
    owner.on_reconnect = [&] { takes_at_reconnect = source.Takes(); };
    ASSERT_TRUE(channel.StartLivePump());
    ASSERT_TRUE(wait_until([&] { return owner.reconnects.load() == 1; }, kWaitMs));
    EXPECT_EQ(takes_at_reconnect.load(), 2 * uint64_t{veltro::kMaxEmptyPolls} + 2);
    EXPECT_TRUE(owner.awaiting.load());
    EXPECT_FALSE(channel.LivePumpRunning());
    EXPECT_EQ(channel.Ring().GetCount(), 1u);
    channel.StopLivePump();
    EXPECT_EQ(channel.PumpThreadCount(), 0u);
}

// A reconnect that works starts live video again, and with it a new live
// pump, from the thread of the pump that lost the stream.
TEST(LivePump, StartedAgainFromInsideItsLoopKeepsBothThreadsJoinable) {
    FakeOwner owner;
    FakeFrameSource source(/*answer_at_once=*/true);
    CP2pMediaChannel channel(&owner);
    channel.SetFrameSource(&source);
    std::atomic<int> restarts{0};
    owner.on_reconnect = [&] {
        std::lock_guard<std::recursive_mutex> lock(owner.lock);
        if (restarts < 2 && channel.StartLivePump()) ++restarts;
    };
    ASSERT_TRUE(channel.StartLivePump());
    ASSERT_TRUE(wait_until([&] { return owner.reconnects.load() == 3; }, kWaitMs));
    EXPECT_EQ(restarts.load(), 2);
    EXPECT_FALSE(channel.LivePumpRunning());
    channel.StopLivePump();
    EXPECT_EQ(channel.PumpThreadCount(), 0u);
}

// Stopped on one thread while another starts it again: the stopped thread
// ends on its own flag instead of going on under its successor's, so the
// stop returns and one thread is left reading the stream.
TEST(LivePump, StoppedWhileAnotherThreadStartsItAgainEnds) {
    FakeFrameSource source;
    CP2pMediaChannel channel;
    channel.SetFrameSource(&source);
    source.HoldTakes(true);
    ASSERT_TRUE(channel.StartLivePump());
    ASSERT_TRUE(wait_until([&] { return source.HeldTakes() == 1; }, kWaitMs));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        channel.StopLivePump();
        stopped = true;
    });
    // The stop cleared the flag and waits for the held thread.
    ASSERT_TRUE(wait_until([&] { return !channel.LivePumpRunning(); }, kWaitMs));
    ASSERT_TRUE(channel.StartLivePump());
    ASSERT_TRUE(wait_until([&] { return source.HeldTakes() == 2; }, kWaitMs));
    source.HoldTakes(false);
    EXPECT_TRUE(wait_until([&] { return stopped.load(); }, kWaitMs));
    EXPECT_TRUE(channel.LivePumpRunning());
    if (stopped) {
        EXPECT_EQ(channel.PumpThreadCount(), 1u);
    }
    channel.StopLivePump();  // ends both when the first did not end
    stopper.join();
    EXPECT_EQ(channel.PumpThreadCount(), 0u);
}

TEST(SecondPump, IsEmptyAndHasNoThread) {
    CP2pMediaChannel channel;
    EXPECT_TRUE(channel.StartSecondPump());
    EXPECT_EQ(channel.PumpThreadCount(), 0u);
    channel.StopSecondPump();
}

TEST(Pumps, StartingARunningPumpMakesNoSecondThread) {
    FakeFrameSource source;
    CP2pMediaChannel channel;
    channel.SetFrameSource(&source);
    ASSERT_TRUE(channel.StartLivePump());
    ASSERT_TRUE(channel.StartLivePump());
    EXPECT_EQ(channel.PumpThreadCount(), 1u);
    channel.StopLivePump();
    EXPECT_EQ(channel.PumpThreadCount(), 0u);
    // Stopped pumps start again.
    ASSERT_TRUE(channel.StartLivePump());
    EXPECT_TRUE(channel.LivePumpRunning());
}

TEST(PlaybackPump, QueuesChannelTwoAndGivesChannelThreeBackUnused) {
    FakeFrameSource source;
    CP2pMediaChannel channel;
    channel.SetFrameSource(&source);
    source.Push(2, {veltro::kFrameTypeVideo, 0, KeyFrame()});
    source.Push(2, {veltro::kFrameTypeVideo, 40, PFrame()});
    source.Push(3, {2, 0, std::vector<uint8_t>(320, 0xD5)});
    ASSERT_TRUE(channel.StartPlaybackPump());
    ASSERT_TRUE(
        wait_until([&] { return source.Released(2) == 2 && source.Released(3) == 1; }, kWaitMs));
    channel.StopPlaybackPump();
    EXPECT_EQ(channel.Ring().GetCount(), 2u);
    EXPECT_EQ(channel.GetMediaSink()->IsSoundOn(), false);
}

TEST(PlaybackPump, PausedTakesNothingUntilResumed) {
    FakeFrameSource source;
    CP2pMediaChannel channel;
    channel.SetFrameSource(&source);
    channel.SetPaused(true);
    ASSERT_TRUE(channel.StartPlaybackPump());
    source.Push(2, {veltro::kFrameTypeVideo, 0, KeyFrame()});
    channel.Resume();
    ASSERT_TRUE(wait_until([&] { return source.Released(2) == 1; }, kWaitMs));
    EXPECT_FALSE(channel.IsPaused());
    // Paused again: a stop does not wait for the resume.
    channel.SetPaused(true);
    channel.StopPlaybackPump();
    EXPECT_EQ(channel.PumpThreadCount(), 0u);
}

}  // namespace
