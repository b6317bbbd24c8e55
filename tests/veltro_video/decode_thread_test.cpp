// The decode-and-render thread without jitter: the key-frame gate, frames
// too large for the work buffer, pictures larger than the live maximum, and
// the run loop's commands.
#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/h264_clips.h"
#include "tests/support/wait.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace veltro {
namespace {

class DecodeThreadTest : public ::testing::Test {
protected:
    DecodeThreadTest() : ring(runtime::kLiveVideoRing) {
        pane.resize(320, 240);
        pane.show();
    }
    veltro_test::ManualPresent present;
    QWidget pane;
    runtime::CFrameRing ring;
};

TEST_F(DecodeThreadTest, FramesBeforeTheFirstKeyFrameAreNotDecoded) {
    const auto units = veltro_test::clip_units(320, 240, 20, 10);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    // Joined mid-way: five P-frames, then a key frame and its P-frames.
    for (size_t i = 5; i < 20; ++i)
        ASSERT_TRUE(veltro_test::push_unit(ring, units[i], static_cast<uint32_t>(i * 40)));
    thread.DecodeStep();
    const auto stats = thread.GetStats();
    EXPECT_EQ(stats.gated, 5u);
    EXPECT_EQ(stats.decoded, 10u);
    EXPECT_EQ(stats.decode_errors, 0u);
    // One batch, one picture drawn: the last.
    EXPECT_EQ(stats.pictures, 1u);
    EXPECT_EQ(ring.GetCount(), 0u);
    EXPECT_EQ(thread.Targets().at(0)->GetCounters().drawn, 1u);
}

// Counts the events of one type a widget receives.
class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : type_(type) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        return false;
    }
    int count = 0;

private:
    QEvent::Type type_;
};

std::vector<std::vector<uint8_t>> four_four_four_units(uint32_t frames) {
    test_support::ClipOptions options;
    options.frames = frames;
    options.key_interval = 3;
    options.pix_fmt = "yuv444p";
    options.x264_params = "repeat-headers=1";
    return test_support::access_units(test_support::h264_clip(options));
}

// A stream the decoder cannot show (4:4:4) is told to the windows once, not
// per frame, also to a window attached after decoding began (as the media
// sink attaches them); after a picture was shown, the next such stream is
// told again.
TEST_F(DecodeThreadTest, UnsupportedStreamIsToldToTheWindowsOnce) {
    const auto unsupported = four_four_four_units(6);
    EventCounter told(stream_unsupported_event_type());
    pane.installEventFilter(&told);
    CVideoDecDDrawThread thread(&ring, nullptr, kLiveMaxWidth, kLiveMaxHeight);
    ASSERT_TRUE(veltro_test::push_unit(ring, unsupported[0], 0));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().unsupported_streams, 1u);
    ASSERT_EQ(thread.AttachWindow(&pane), 1);
    for (int batch = 0; batch < 2; ++batch) {
        for (size_t i = 0; i < unsupported.size(); ++i)
            ASSERT_TRUE(
                veltro_test::push_unit(ring, unsupported[i], static_cast<uint32_t>(i * 40)));
        thread.DecodeStep();
    }
    EXPECT_EQ(thread.GetStats().pictures, 0u);
    EXPECT_GE(thread.GetStats().decode_errors, 6u);
    EXPECT_EQ(thread.GetStats().unsupported_streams, 1u);
    ASSERT_TRUE(veltro_test::pump_until([&] { return told.count >= 1; }));

    const auto shown = veltro_test::clip_units(320, 240, 2, 2);
    ASSERT_TRUE(veltro_test::push_unit(ring, shown[0], 500));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().pictures, 1u);
    ASSERT_TRUE(veltro_test::push_unit(ring, unsupported[0], 540));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().unsupported_streams, 2u);
    ASSERT_TRUE(veltro_test::pump_until([&] { return told.count >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count, 2);
}

TEST_F(DecodeThreadTest, FrameOfTheWorkBufferSizeOrMoreIsSkipped) {
    runtime::CFrameRing big(2 * kWorkBufferBytes, 3, 30);
    CVideoDecDDrawThread thread(&big, &pane, kLiveMaxWidth, kLiveMaxHeight);
    ASSERT_TRUE(veltro_test::push_filler(big, kWorkBufferBytes, 7, 0));
    ASSERT_TRUE(veltro_test::push_filler(big, 1000, 1, 40));
    thread.DecodeStep();
    const auto stats = thread.GetStats();
    EXPECT_EQ(stats.skipped_large, 1u);
    // The skipped key frame did not open the gate.
    EXPECT_EQ(stats.gated, 1u);
    EXPECT_EQ(stats.decoded, 0u);
}

TEST_F(DecodeThreadTest, KeyFrameSkipOptionClosesTheGateAfterABareIdrFrame) {
    const auto units = veltro_test::clip_units(320, 240, 4, 4);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    thread.SetKeyFrameSkip(true);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    // A frame marked as starting with an IDR slice closes the gate after it.
    ASSERT_TRUE(veltro_test::push_filler(ring, 100, 5, 40));
    ASSERT_TRUE(veltro_test::push_unit(ring, units[1], 80));
    thread.DecodeStep();
    const auto stats = thread.GetStats();
    EXPECT_EQ(stats.decoded, 2u);
    EXPECT_EQ(stats.gated, 1u);
}

TEST_F(DecodeThreadTest, PictureLargerThanTheLiveMaximumIsShown) {
    const auto units = veltro_test::clip_units(2560, 1440, 2, 2);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().pictures, 1u);
    auto target = thread.Targets().at(0);
    EXPECT_EQ(target->SourceWidth(), 2560u);
    EXPECT_EQ(target->SourceHeight(), 1440u);
}

TEST(DecoderLimit, StreamsBeyondTheReopenLimitStayRefused) {
    const auto units = veltro_test::clip_units(decoder::kMaxReopenWidth + 16, 480, 1, 1);
    decoder::CH264Decoder decoder;
    ASSERT_TRUE(decoder.Open(kLiveMaxWidth, kLiveMaxHeight));
    decoder::DecodedPicture picture{};
    decoder.Decode(units[0].data(), static_cast<uint32_t>(units[0].size()), &picture);
    EXPECT_EQ(picture.present, 0u);
    EXPECT_EQ(decoder.MaxWidth(), kLiveMaxWidth);
}

TEST_F(DecodeThreadTest, RunLoopDecodesPausesAndStops) {
    const auto units = veltro_test::clip_units(320, 240, 10, 10);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    thread.Start();
    ASSERT_TRUE(veltro_test::push_unit(ring, units[0], 0));
    ASSERT_TRUE(veltro_test::pump_until([&] { return thread.GetStats().pictures == 1; }));
    thread.Pause();
    ASSERT_TRUE(
        veltro_test::pump_until([&] { return thread.GetState() == runtime::kStatePaused; }));
    ASSERT_TRUE(veltro_test::push_unit(ring, units[1], 40));
    thread.Continue();
    ASSERT_TRUE(veltro_test::pump_until([&] { return thread.GetStats().pictures == 2; }));
    uint32_t exit_code = 0;
    EXPECT_TRUE(thread.Stop(&exit_code, 50));
    EXPECT_EQ(exit_code, 0u);
}

}  // namespace
}  // namespace veltro

namespace veltro {
namespace {

// A producer that keeps up with the decoder must not keep a batch going for
// ever: each step ends with the backlog it found and shows its last picture.
TEST_F(DecodeThreadTest, BatchEndsWithTheBacklogFoundAtItsStart) {
    const auto units = veltro_test::clip_units(320, 240, 10, 10);
    CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(veltro_test::push_unit(ring, units[i], static_cast<uint32_t>(i * 40)));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().decoded, 3u);
    EXPECT_EQ(thread.GetStats().pictures, 1u);
    ASSERT_TRUE(veltro_test::push_unit(ring, units[3], 120));
    thread.DecodeStep();
    EXPECT_EQ(thread.GetStats().decoded, 4u);
    EXPECT_EQ(thread.GetStats().pictures, 2u);
}

// A running thread with nothing it can take waits instead of spinning: a
// front frame not complete yet (the file player completes its frames when
// they are due, with no signal), or a closed ring (every wait on it ends at
// once), without and with the jitter buffer. Over the look's window a
// spinning thread makes many thousands of steps; waits make a few dozen.
TEST(DecodeThreadIdle, ThreadWithNothingToTakeDoesNotSpin) {
    struct Case {
        const char* name;
        uint32_t jitter_depth;
        bool closes;  // else a front frame not complete yet
    };
    const Case cases[] = {
        {"incomplete frame", 0, false},
        {"closed ring", 0, true},
        {"closed ring, buffering", 1, true},
    };
    constexpr auto kLook = std::chrono::milliseconds(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime::CFrameRing ring(runtime::kLiveVideoRing);
        CVideoDecDDrawThread thread(&ring, nullptr, kLiveMaxWidth, kLiveMaxHeight);
        thread.SetJitterDepth(c.jitter_depth);
        if (c.closes) {
            ring.Close();
        } else {
            ASSERT_TRUE(veltro_test::push_filler(ring, 100, 7, 0));
            ring.Front()->done = 0;
        }
        thread.Start();
        ASSERT_TRUE(test_support::wait_until([&] { return thread.GetStats().steps > 0; }));
        const uint64_t steps = thread.GetStats().steps;
        std::this_thread::sleep_for(kLook);  // the look's window, not a wait for readiness
        EXPECT_LT(thread.GetStats().steps - steps, 100u);
        if (!c.closes) {
            {
                std::lock_guard<std::mutex> lock(ring.Mutex());
                ring.Front()->done = 1;
            }
            EXPECT_TRUE(test_support::wait_until([&] { return thread.GetStats().decoded == 1; }));
        }
        thread.Terminate(0, true);
    }
}

// A picture shown at its own size is the decoder's own, referenced by the
// target instead of copied: it stays whole after the thread and its decoder
// are gone, as a window still painting it reads it.
TEST_F(DecodeThreadTest, PictureHeldByTheTargetOutlivesTheThreadAndItsDecoder) {
    const auto units = veltro_test::clip_units(320, 240, 3, 3);
    std::shared_ptr<platform::render::CDDrawRenderTarget> target;
    {
        CVideoDecDDrawThread thread(&ring, &pane, kLiveMaxWidth, kLiveMaxHeight);
        for (size_t i = 0; i < units.size(); ++i)
            ASSERT_TRUE(veltro_test::push_unit(ring, units[i], static_cast<uint32_t>(i * 40)));
        thread.DecodeStep();
        ASSERT_EQ(thread.GetStats().pictures, 1u);
        target = thread.Targets().at(0);
        ASSERT_TRUE(present.Tick());
        ASSERT_TRUE(veltro_test::pump_until([&] { return target->GetCounters().presented >= 1; }));
    }
    const platform::render::FrontView view = target->Front();
    ASSERT_TRUE(view.picture.keep) << "referenced, not copied";
    const platform::render::YuvPlanes shown = view.picture.Planes();
    ASSERT_EQ(shown.width, 320u);
    ASSERT_EQ(shown.height, 240u);

    decoder::CH264Decoder reference;
    ASSERT_TRUE(reference.Open(kLiveMaxWidth, kLiveMaxHeight));
    decoder::DecodedPicture p{};
    for (const auto& unit : units)
        reference.Decode(unit.data(), static_cast<uint32_t>(unit.size()), &p);
    ASSERT_EQ(p.present, 1u);
    int differing_rows = 0;
    for (uint32_t row = 0; row < 240; ++row) {
        differing_rows += std::memcmp(shown.y + size_t{row} * shown.y_stride,
                                      p.y + size_t{row} * p.y_stride, 320) != 0;
        if (row % 2 != 0) continue;
        const size_t in = size_t{row / 2} * shown.uv_stride;
        const size_t ref = size_t{row / 2} * p.uv_stride;
        differing_rows += std::memcmp(shown.u + in, p.u + ref, 160) != 0;
        differing_rows += std::memcmp(shown.v + in, p.v + ref, 160) != 0;
    }
    EXPECT_EQ(differing_rows, 0);
}

}  // namespace
}  // namespace veltro
