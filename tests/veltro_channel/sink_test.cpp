// The media sink on offscreen pane widgets: the window rules, the decoder's
// start at the newest key frame, windows bound from a worker thread, live
// sound on a device-less backend, snapshots, and a live stream pumped from
// a link source onto a pane that grab() shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/media/sound/sound_null.h"
#include "platform/media/voice/g711.h"
#include "tests/support/files.h"
#include "tests/support/thread_refusal.h"
#include "tests/veltro_channel/channel_fixture.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/media/channel/media_sink.h"

namespace {

using channel_test::FakeFrameSource;
using channel_test::FakeOwner;
using veltro::CMediaSink;
using veltro_test::pump_until;

constexpr uint32_t kWaitMs = 60000;

class SinkTest : public ::testing::Test {
protected:
    SinkTest() { veltro_test::app(); }
    ~SinkTest() override { sink.DetachAll(); }

    QWidget* Pane() {
        panes.push_back(std::make_unique<QWidget>());
        panes.back()->resize(320, 240);
        panes.back()->show();
        return panes.back().get();
    }

    runtime::CFrameRing ring{veltro::kMediaChannelRing};
    std::vector<std::unique_ptr<QWidget>> panes;
    CMediaSink sink{&ring, veltro::kSinkDefaultSoundCodec, veltro::kP2pSinkPrebufferFrames};
};

TEST_F(SinkTest, BindsAtMostFiveWindowsEachOnce) {
    EXPECT_EQ(sink.BindWindow(nullptr, false), 0);
    std::vector<QWidget*> bound;
    for (uint32_t i = 0; i < veltro::kMaxSinkWindows; ++i) {
        bound.push_back(Pane());
        EXPECT_EQ(sink.BindWindow(bound.back(), false), 1) << i;
    }
    EXPECT_EQ(sink.BindWindow(Pane(), false), 0);
    EXPECT_EQ(sink.BindWindow(bound[2], false), 1);
    EXPECT_EQ(sink.WindowCount(), veltro::kMaxSinkWindows);
    EXPECT_FALSE(sink.IsDecoding());
}

TEST_F(SinkTest, AutostartDecodesIntoEveryBoundWindow) {
    EXPECT_EQ(sink.BindWindow(Pane(), false), 1);
    EXPECT_EQ(sink.BindWindow(Pane(), true), 1);
    EXPECT_TRUE(sink.IsDecoding());
    EXPECT_EQ(sink.DecoderWindowCount(), 2u);
    // Bound to the running decoder at once.
    EXPECT_EQ(sink.BindWindow(Pane(), false), 1);
    EXPECT_EQ(sink.DecoderWindowCount(), 3u);

    sink.ReplaceWindow(Pane(), false);
    EXPECT_EQ(sink.WindowCount(), 1u);
    EXPECT_EQ(sink.DecoderWindowCount(), 1u);

    sink.DetachAll();
    EXPECT_FALSE(sink.IsDecoding());
    EXPECT_EQ(sink.WindowCount(), 0u);
}

TEST_F(SinkTest, AWindowBoundFromAWorkerIsAttachedOnTheGuiThread) {
    QWidget* first = Pane();
    QWidget* second = Pane();
    ASSERT_EQ(sink.BindWindow(first, true), 1);
    std::thread worker([&] { EXPECT_EQ(sink.BindWindow(second, false), 1); });
    worker.join();
    EXPECT_TRUE(pump_until([&] { return sink.DecoderWindowCount() == 2; }, kWaitMs));
}

TEST_F(SinkTest, DecodingStartedFromAWorkerReachesTheWindows) {
    sink.ReplaceWindow(Pane(), false);
    bool started = false;
    std::thread worker([&] { started = sink.AttachDecoder(); });
    worker.join();
    EXPECT_TRUE(started);
    EXPECT_TRUE(sink.IsDecoding());
    EXPECT_TRUE(pump_until([&] { return sink.DecoderWindowCount() == 1; }, kWaitMs));
}

// A decoder whose thread the system refuses: the start says so, the windows
// stay bound, and a later start decodes into them. One window let go leaves
// the others drawn.
TEST_F(SinkTest, ARefusedDecoderSaysSoAndALaterStartReachesTheWindows) {
    REQUIRE_THREAD_REFUSAL();
    QWidget* first = Pane();
    QWidget* second = Pane();
    {
        test_support::ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_EQ(sink.BindWindow(first, true), 1);
        EXPECT_FALSE(sink.IsDecoding());
        EXPECT_FALSE(sink.AttachDecoder());
    }
    EXPECT_EQ(sink.BindWindow(second, false), 1);
    EXPECT_EQ(sink.WindowCount(), 2u);
    ASSERT_TRUE(sink.AttachDecoder());
    EXPECT_EQ(sink.DecoderWindowCount(), 2u);
    sink.UnbindWindow(first);
    EXPECT_EQ(sink.WindowCount(), 1u);
    EXPECT_EQ(sink.DecoderWindowCount(), 1u);
    EXPECT_TRUE(sink.IsDecoding());
}

TEST_F(SinkTest, AutostartResumesAtTheNewestKeyFrame) {
    const auto units = veltro_test::clip_units(320, 240, 12, 5);
    for (uint32_t i = 0; i < units.size(); ++i)
        ASSERT_TRUE(veltro_test::push_unit(ring, units[i], i * 40));
    ASSERT_EQ(ring.GetCount(), 12u);
    ASSERT_EQ(sink.BindWindow(Pane(), true), 1);
    // Frames 10 and 11 are left (the key frame at 10 and what follows).
    EXPECT_TRUE(pump_until([&] { return sink.DecoderStats().decoded == 2; }, kWaitMs));
    EXPECT_EQ(sink.DecoderStats().gated, 0u);
}

TEST_F(SinkTest, SnapshotsNeedADecoderAndOneAtATime) {
    test_support::TempDir dir;
    EXPECT_EQ(sink.RequestSnapshot((dir / "a.jpg").string()), 0);
    ASSERT_EQ(sink.BindWindow(Pane(), true), 1);
    EXPECT_EQ(sink.RequestSnapshot((dir / "a.jpg").string()), 1);
    EXPECT_EQ(sink.RequestSnapshot((dir / "b.jpg").string()), 0);
    const auto units = veltro_test::clip_units(320, 240, 1, 1);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    EXPECT_TRUE(pump_until(
        [&] {
            return std::filesystem::exists(dir / "a.jpg") &&
                   std::filesystem::file_size(dir / "a.jpg") > 0 &&
                   sink.RequestSnapshot((dir / "b.jpg").string()) == 1;
        },
        kWaitMs));
}

TEST_F(SinkTest, SoundPlaysAfterThePrebufferAndStaysSilentWithoutADevice) {
    platform::sound::NullSoundBackend backend;
    sink.SetSoundBackend(&backend);
    const std::vector<uint8_t> frame(320, platform::voice::alaw_encode(1000));
    sink.PlaySound(frame.data(), uint32_t(frame.size()));  // no player: nothing
    sink.StartSound();
    ASSERT_TRUE(sink.IsSoundOn());
    for (uint32_t i = 0; i <= veltro::kP2pSinkPrebufferFrames; ++i)
        sink.PlaySound(frame.data(), uint32_t(frame.size()));
    // 320 A-law bytes are 640 PCM bytes a frame.
    EXPECT_EQ(backend.played_bytes().size(), 640u * (veltro::kP2pSinkPrebufferFrames + 1));
    sink.StopSound();
    EXPECT_FALSE(sink.IsSoundOn());

    backend.set_no_device(true);
    sink.StartSound();
    EXPECT_FALSE(sink.IsSoundOn());
}

// The whole live road without a device: frames from the link source through
// the live pump into the ring, the sink's decode thread, the present
// thread and the pane.
TEST(LiveChannel, PumpedFramesReachThePane) {
    veltro_test::app();
    veltro_test::ManualPresent present;
    const auto units = veltro_test::clip_units(320, 240, 10, 5);
    FakeOwner owner;
    FakeFrameSource source;
    veltro::CP2pMediaChannel channel(&owner);
    channel.SetFrameSource(&source);
    QWidget pane;
    pane.resize(320, 240);
    pane.show();
    ASSERT_EQ(channel.GetMediaSink()->BindWindow(&pane, true), 1);
    ASSERT_TRUE(channel.StartLivePump());
    for (uint32_t i = 0; i < units.size(); ++i)
        source.Push(0, {veltro::kFrameTypeVideo, i * 40, units[i]});
    ASSERT_TRUE(
        pump_until([&] { return channel.GetMediaSink()->DecoderStats().pictures > 0; }, kWaitMs));
    // Colours of the test pattern, not a blank pane.
    auto colours = [&] {
        const QImage shown = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::set<QRgb> seen;
        for (int y = 0; y < shown.height(); y += 8)
            for (int x = 0; x < shown.width(); x += 8)
                seen.insert(shown.pixel(x, y));
        return seen.size();
    };
    EXPECT_TRUE(pump_until(
        [&] {
            present.Tick();
            return colours() > 8;
        },
        kWaitMs));
    channel.StopLivePump();
    channel.GetMediaSink()->DetachAll();
}

}  // namespace
