// The channel's frame ring: key marks from the frame's own units, frames too
// short to carry a unit header, room-making that drops whole groups and
// resumes at a key mark, and a consumer copying while the producer makes
// room.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "tests/veltro_channel/channel_fixture.h"

namespace {

using channel_test::KeyFrame;
using channel_test::PFrame;
using veltro::CP2pMediaChannel;

struct MarkCase {
    const char* name;
    std::vector<uint8_t> frame;
    uint32_t key_mark;
    uint8_t key;
    uint8_t first_unit_type;
};

class KeyMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(KeyMark, ComesFromTheFramesUnits) {
    const MarkCase& c = GetParam();
    CP2pMediaChannel channel;
    ASSERT_TRUE(channel.QueueVideoFrame(c.frame.data(), uint32_t(c.frame.size()), 40));
    const runtime::FrameDesc* desc = channel.Ring().LastCommitted();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->flags & ZKF_FLAG_KEY, c.key_mark);
    EXPECT_EQ(desc->key, c.key);
    EXPECT_EQ(desc->first_unit_type, c.first_unit_type);
    EXPECT_EQ(desc->kind, 1);
    EXPECT_EQ(desc->done, 1);
    EXPECT_EQ(desc->timestamp, 40u);
    EXPECT_EQ(desc->length, c.frame.size());
    EXPECT_EQ(std::memcmp(desc->data, c.frame.data(), c.frame.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, KeyMark,
    ::testing::Values(MarkCase{"sps_pps_idr", KeyFrame(), 1, 1, 7},
                      MarkCase{"p_slice", PFrame(), 0, 0, 1},
                      MarkCase{"idr_without_sps", channel_test::IdrOnlyFrame(), 1, 0, 5},
                      MarkCase{"delimiter_then_sps", channel_test::AudKeyFrame(), 1, 1, 9},
                      MarkCase{"three_byte_start_codes",
                               {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88},
                               1,
                               1,
                               7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShortFrame, IsDroppedBeforeItsUnitHeaderIsRead) {
    CP2pMediaChannel channel;
    const uint8_t bytes[5] = {0, 0, 0, 1, 0x41};
    for (uint32_t length = 0; length < 5; ++length) {
        // Exactly `length` bytes: anything read beyond them is an overrun.
        std::vector<uint8_t> frame(bytes, bytes + length);
        EXPECT_FALSE(channel.QueueVideoFrame(frame.data(), length, 0)) << length;
    }
    EXPECT_EQ(channel.GetStats().refused, 5u);
    EXPECT_EQ(channel.Ring().GetCount(), 0u);
    std::vector<uint8_t> five(bytes, bytes + 5);
    EXPECT_TRUE(channel.QueueVideoFrame(five.data(), 5, 0));
    EXPECT_EQ(channel.Ring().LastCommitted()->first_unit_type, 1);
}

// Frames as a broken or hostile device may send them: each is queued or
// refused whole, never read beyond its end (the sanitizers watch), and the
// ring stays usable.
TEST(OddFrame, IsQueuedOrRefusedWithoutReadingBeyondIt) {
    const std::vector<std::vector<uint8_t>> frames = {
        {0, 0, 0, 0, 0},                          // no start code at all
        {0, 0, 0, 1, 0, 0, 0, 1},                 // empty units
        {0, 0, 1, 0x67},                          // four bytes: too short
        {0x67, 0x42, 0, 0, 1},                    // start code at the very end
        {0, 0, 0, 1, 0x65, 0, 0, 0, 0, 0, 0, 0},  // a slice followed by zeros
        std::vector<uint8_t>(409601, 0x41),       // one byte over the ring's frame limit
        std::vector<uint8_t>(409600, 0),          // the limit, all zeros
    };
    CP2pMediaChannel channel;
    for (size_t i = 0; i < frames.size(); ++i) {
        // A copy of exactly the frame's size, so any overrun is caught.
        auto bytes = std::make_unique<uint8_t[]>(frames[i].size());
        std::memcpy(bytes.get(), frames[i].data(), frames[i].size());
        channel.QueueVideoFrame(bytes.get(), uint32_t(frames[i].size()), uint32_t(i));
    }
    EXPECT_EQ(channel.GetStats().queued + channel.GetStats().refused, frames.size());
    // A key frame is queued afterwards.
    const auto key = KeyFrame();
    EXPECT_TRUE(channel.QueueVideoFrame(key.data(), uint32_t(key.size()), 100));
    EXPECT_EQ(channel.Ring().LastCommitted()->timestamp, 100u);
}

// Frames of a group: a key frame, then P-frames, each tagged with its number.
std::vector<uint8_t> GroupFrame(uint32_t index, uint32_t group, uint32_t extra) {
    const uint8_t tag = uint8_t(index % 250 + 1);
    return index % group == 0 ? KeyFrame(extra, tag) : PFrame(extra, tag);
}

struct OverflowCase {
    const char* name;
    uint32_t frames;
    uint32_t group;
    uint32_t extra;  // bytes per frame beyond the units
};

class RoomMaking : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(RoomMaking, DropsWholeGroupsAndResumesAtAKeyMark) {
    const OverflowCase& c = GetParam();
    CP2pMediaChannel channel;
    for (uint32_t i = 0; i < c.frames; ++i) {
        const auto frame = GroupFrame(i, c.group, c.extra);
        // Nobody reads: the pump never blocks, it drops.
        ASSERT_TRUE(channel.QueueVideoFrame(frame.data(), uint32_t(frame.size()), i)) << i;
    }
    runtime::CFrameRing& ring = channel.Ring();
    EXPECT_GT(channel.GetStats().dropped_unread, 0u);
    const runtime::FrameDesc* front = ring.Front();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->flags & ZKF_FLAG_KEY, 1u);
    EXPECT_EQ(front->timestamp % c.group, 0u);
    // What is left is unbroken, up to the newest frame.
    uint32_t expected = front->timestamp;
    uint32_t count = 0;
    for (runtime::FrameDesc* f = ring.Front(); f; f = ring.Next(f), ++expected, ++count)
        ASSERT_EQ(f->timestamp, expected);
    EXPECT_EQ(expected, c.frames);
    EXPECT_EQ(count, ring.GetCount());
}

INSTANTIATE_TEST_SUITE_P(Rings, RoomMaking,
                         ::testing::Values(OverflowCase{"bytes_run_out", 60, 5, 150000},
                                           OverflowCase{"descriptors_run_out", 2600, 10, 0},
                                           OverflowCase{"largest_frames", 40, 4, 409000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader that works as the decode thread does (under the ring's mutex:
// look at the oldest frame, copy it, give it back) sees every frame whole
// while the producer keeps dropping frames to make room.
TEST(RoomMaking, NeverTearsAFrameBeingCopied) {
    CP2pMediaChannel channel;
    runtime::CFrameRing& ring = channel.Ring();
    constexpr uint32_t kFrames = 800;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> torn{0}, copied{0};
    std::thread reader([&] {
        std::vector<uint8_t> work(veltro::kMediaChannelRing.max_frame_bytes);
        while (!done.load()) {
            uint32_t length = 0;
            {
                std::lock_guard<std::mutex> lock(ring.Mutex());
                runtime::FrameDesc* frame = ring.Front();
                if (!frame || !frame->done) continue;
                length = frame->length;
                // A slow copy (a busy machine), in pieces.
                for (uint32_t at = 0; at < length; at += 32768) {
                    std::memcpy(work.data() + at, frame->data + at, std::min(32768u, length - at));
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                ring.Release(frame);
            }
            // The slice's tag is repeated up to the end of the frame (the
            // units before it take less than 64 bytes).
            const uint8_t tag = work[length - 1];
            for (uint32_t i = 64; i < length; ++i)
                if (work[i] != tag) {
                    ++torn;
                    break;
                }
            ++copied;
        }
    });
    for (uint32_t i = 0; i < kFrames; ++i) {
        const auto frame = GroupFrame(i, 8, 200000);
        channel.QueueVideoFrame(frame.data(), uint32_t(frame.size()), i);
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0u);
    EXPECT_GT(copied.load(), 0u);
}

}  // namespace
