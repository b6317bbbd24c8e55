#include "common/runtime/frame_ring.h"
#include "zandor/common_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace zandor {
namespace {

// Writes one frame of `bytes` bytes (each byte = `fill`); false when the ring
// has no room or refuses it.
bool Push(CFrameRing& ring, uint32_t bytes, uint32_t ts, bool key = false, uint8_t fill = 0xAB) {
    runtime::FrameDesc* slot = ring.GetWriteSlot();
    if (!slot) return false;
    if (!ring.Reserve(bytes)) {
        ring.Commit(slot);
        return false;
    }
    std::memset(slot->data, fill, bytes);
    slot->length = bytes;
    slot->timestamp = ts;
    slot->key = key ? 1 : 0;
    slot->first_unit_type = key ? 7 : 1;
    slot->kind = 1;
    slot->done = 1;
    return ring.Commit(slot);
}

// Frame `i` of a numbered stream: 1 + (i * 37) % `span` bytes, each the low
// byte of i, timestamp i. Written when the ring has room: 1 committed, 0 no
// room (nothing written), -1 refused at the commit.
uint32_t NumberedBytes(uint32_t i, uint32_t span) {
    return 1 + (i * 37) % span;
}
int PushNumbered(CFrameRing& ring, uint32_t i, uint32_t span, bool key) {
    runtime::FrameDesc* slot = ring.GetWriteSlot();
    const uint32_t bytes = NumberedBytes(i, span);
    if (!slot || !ring.Reserve(bytes)) return 0;
    std::memset(slot->data, static_cast<uint8_t>(i), bytes);
    slot->length = bytes;
    slot->timestamp = i;
    slot->key = key ? 1 : 0;
    slot->done = 1;
    return ring.Commit(slot) ? 1 : -1;
}

void PopAll(CFrameRing& ring) {
    while (runtime::FrameDesc* f = ring.Front())
        ring.Release(f);
}

TEST(CFrameRingTest, InitRaisesSmallCounts) {
    CFrameRing ring(1000, 1, 2);
    EXPECT_EQ(ring.MaxFrameBytes(), 1000u);
    EXPECT_EQ(ring.RingBytes(), 3000u);
    EXPECT_EQ(ring.DescCount(), 9u);
    EXPECT_EQ(ring.GetWriteSlot()->data, ring.RingStart());
    EXPECT_EQ(ring.Front(), nullptr);
    EXPECT_EQ(ring.OldestKeyFrame(), nullptr);
    EXPECT_EQ(ring.LastCommitted(), nullptr);
}

TEST(CFrameRingTest, InitRefusesImpossibleSizes) {
    CFrameRing ring;
    EXPECT_FALSE(ring.Init(0, 5, 100));
    EXPECT_FALSE(ring.Init(0x80000000u, 3, 100));  // more than 4 GiB of bytes
    EXPECT_EQ(ring.GetWriteSlot(), nullptr);
    EXPECT_TRUE(ring.Init(kLiveVideoRing.max_frame_bytes, kLiveVideoRing.frame_count,
                          kLiveVideoRing.desc_count));
    EXPECT_EQ(ring.RingBytes(), 307200u * 12);
}

TEST(CFrameRingTest, HoldsAtMostCountMinusOneUnreadFrames) {
    CFrameRing ring(10, 3, 9);
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_TRUE(Push(ring, 1, i)) << i;
    EXPECT_EQ(ring.GetCount(), 8u);
    EXPECT_EQ(ring.GetWriteSlot(), nullptr);
    EXPECT_TRUE(ring.Overflow());
    ring.Release(ring.Front());
    EXPECT_NE(ring.GetWriteSlot(), nullptr);
    EXPECT_FALSE(ring.Overflow());
}

TEST(CFrameRingTest, WrappedWriterNeedsAWholeFrameBeforeTheReader) {
    CFrameRing ring(100, 3, 30);  // 300 bytes
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(Push(ring, 60, i * 40));
    // 240 + 100 would pass the end: the writer is back at the start, where
    // the oldest unread frame lies.
    EXPECT_EQ(ring.GetWriteSlot(), nullptr);
    ring.Release(ring.Front());  // the reader is now at byte 60: less than 100 ahead
    EXPECT_EQ(ring.GetWriteSlot(), nullptr);
    EXPECT_TRUE(ring.Overflow());
    ring.Release(ring.Front());  // now at byte 120
    runtime::FrameDesc* slot = ring.GetWriteSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->data, ring.RingStart());
    EXPECT_TRUE(ring.Reserve(100));
}

TEST(CFrameRingTest, ReserveStopsShortOfUnreadBytes) {
    CFrameRing ring(100, 3, 30);  // frames of 50 at 0, 50, 100, 150, then back to 0
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(Push(ring, 50, i * 40));
    ring.Release(ring.Front());
    ring.Release(ring.Front());  // the reader is at 100, the writer at 0
    ASSERT_NE(ring.GetWriteSlot(), nullptr);
    EXPECT_FALSE(ring.Reserve(100));
    EXPECT_TRUE(ring.Overflow());
    EXPECT_FALSE(ring.AwaitingKeyFrame());
    EXPECT_TRUE(ring.Reserve(99));
    EXPECT_FALSE(ring.Overflow());
}

struct WindowCase {
    const char* name;
    std::vector<std::pair<uint32_t, bool>> frames;  // time stamp, key
    uint32_t expected_oldest_ts;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class PreRecordWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PreRecordWindowTest, StartsAtLatestKeyFrameMoreThan5sBeforeTheNewest) {
    CFrameRing ring(1000, 10, 100);
    for (auto [ts, key] : GetParam().frames) {
        ASSERT_TRUE(Push(ring, 10, ts, key));
        PopAll(ring);  // consumed frames stay in the window
    }
    ASSERT_NE(ring.OldestKeyFrame(), nullptr);
    EXPECT_EQ(ring.OldestKeyFrame()->timestamp, GetParam().expected_oldest_ts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreRecordWindowTest,
    ::testing::Values(
        WindowCase{"KeyEvery2sUpTo6s", {{0, true}, {2000, true}, {4000, true}, {6000, true}}, 0},
        WindowCase{"KeyEvery2sUpTo8s",
                   {{0, true}, {2000, true}, {4000, true}, {6000, true}, {8000, true}},
                   2000},
        WindowCase{"NonKeyFramesBetween",
                   {{0, true},
                    {1000, false},
                    {2000, true},
                    {3000, false},
                    {6100, true},
                    {7000, false},
                    {7500, true}},
                   2000},
        WindowCase{"Exactly5sDoesNotMove", {{0, true}, {2500, true}, {5000, true}}, 0},
        WindowCase{
            "NonKeyStartMovesToAKeyFrame", {{500, false}, {1000, true}, {7000, true}}, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CFrameRingTest, OverwrittenKeyFrameLeavesTheWindow) {
    CFrameRing ring(100, 3, 30);  // 300 bytes: frames at 0, 60, 120, 180, then 0 again
    ASSERT_TRUE(Push(ring, 60, 0, true));
    ASSERT_TRUE(Push(ring, 60, 40));
    ASSERT_TRUE(Push(ring, 60, 80));
    ASSERT_TRUE(Push(ring, 60, 1000, true));
    PopAll(ring);
    EXPECT_EQ(ring.OldestKeyFrame()->timestamp, 0u);
    // The next frame starts at byte 0, over the oldest key frame.
    ASSERT_TRUE(Push(ring, 60, 1040));
    ASSERT_NE(ring.OldestKeyFrame(), nullptr);
    EXPECT_EQ(ring.OldestKeyFrame()->timestamp, 1000u);
}

TEST(CFrameRingTest, OversizedFrameIsDroppedUntilTheNextKeyFrame) {
    CFrameRing ring(1000, 3, 30);
    ASSERT_TRUE(Push(ring, 100, 0, true));
    runtime::FrameDesc* slot = ring.GetWriteSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(ring.Reserve(600));
    EXPECT_FALSE(ring.Reserve(1001));  // would run past the frame's room
    EXPECT_FALSE(ring.Overflow());
    EXPECT_TRUE(ring.AwaitingKeyFrame());
    slot->length = 600;
    slot->key = 1;
    EXPECT_FALSE(ring.Commit(slot));           // the refused frame is dropped
    EXPECT_FALSE(Push(ring, 100, 80, false));  // and so is every frame until a key frame
    EXPECT_TRUE(Push(ring, 100, 120, true));
    EXPECT_FALSE(ring.AwaitingKeyFrame());
    EXPECT_TRUE(Push(ring, 100, 160, false));
    std::vector<uint32_t> seen;
    while (runtime::FrameDesc* f = ring.Front()) {
        seen.push_back(f->timestamp);
        ring.Release(f);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 120, 160}));
}

TEST(CFrameRingTest, ReleaseAndCommitIgnoreOtherDescriptors) {
    CFrameRing ring(1000, 3, 30);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(Push(ring, 10, i * 40));
    runtime::FrameDesc* first = ring.Front();
    runtime::FrameDesc* second = ring.Next(first);
    ring.Release(second);
    EXPECT_EQ(ring.Front(), first);
    EXPECT_EQ(ring.GetCount(), 3u);
    EXPECT_FALSE(ring.Commit(first));
    EXPECT_EQ(ring.GetCount(), 3u);
    ring.Release(first);
    ring.Release(first);  // twice: the second is not the oldest any more
    EXPECT_EQ(ring.Front(), second);
}

TEST(CFrameRingTest, NextStopsAtTheLastCommittedFrame) {
    CFrameRing ring(1000, 3, 30);
    ASSERT_TRUE(Push(ring, 10, 0));
    ASSERT_TRUE(Push(ring, 10, 40));
    EXPECT_EQ(ring.Next(ring.Front()), ring.LastCommitted());
    EXPECT_EQ(ring.Next(ring.LastCommitted()), nullptr);
    EXPECT_EQ(ring.Next(ring.GetWriteSlot()), nullptr);
}

TEST(CFrameRingTest, FlushEmptiesButKeepsBuffers) {
    CFrameRing ring(1000, 3, 30);
    ASSERT_TRUE(Push(ring, 10, 0, true));
    ASSERT_TRUE(Push(ring, 10, 40));
    ring.Flush();
    EXPECT_EQ(ring.Front(), nullptr);
    EXPECT_EQ(ring.LastCommitted(), nullptr);
    EXPECT_EQ(ring.OldestKeyFrame(), nullptr);
    EXPECT_EQ(ring.GetWriteSlot()->data, ring.RingStart());
    EXPECT_EQ(ring.RingBytes(), 3000u);
}

TEST(CFrameRingTest, SkipToLatestKeyFrame) {
    CFrameRing ring(1000, 3, 30);
    ASSERT_TRUE(Push(ring, 10, 0, true));
    ASSERT_TRUE(Push(ring, 10, 40));
    ASSERT_TRUE(Push(ring, 10, 80, true));
    ASSERT_TRUE(Push(ring, 10, 120));
    EXPECT_EQ(ring.GetCount(), 4u);
    ring.SkipToLatestKeyFrame();
    EXPECT_EQ(ring.GetCount(), 2u);
    EXPECT_EQ(ring.Front()->timestamp, 80u);
}

TEST(CFrameRingTest, ProducerAndConsumerOnTwoThreads) {
    CFrameRing ring(4096, 4, 64);
    constexpr uint32_t kFrames = 20000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kFrames;) {
            const int pushed = PushNumbered(ring, i, 4000, true);
            ASSERT_GE(pushed, 0);
            if (pushed == 0) {
                std::this_thread::yield();
                continue;
            }
            ++i;
        }
    });
    uint32_t expected = 0;
    while (expected < kFrames) {
        runtime::FrameDesc* f = ring.Front();
        if (!f) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(f->timestamp, expected);
        ASSERT_EQ(f->length, NumberedBytes(expected, 4000));
        for (uint32_t b = 0; b < f->length; b += 97)
            ASSERT_EQ(f->data[b], static_cast<uint8_t>(expected));
        ring.Release(f);
        ++expected;
    }
    producer.join();
}

// A consumer waiting for a frame wakes on what ends its wait, long before
// its own limit: a commit (true) or the producer's close (false, and later
// waits return at once). Its limit is far beyond the test's deadline, so a
// missed wake-up fails instead of passing late.
TEST(CFrameRingTest, WaitingReaderWakesOnACommitAndOnClose) {
    struct Case {
        const char* name;
        std::function<void(CFrameRing&)> wake;
        bool frame_expected;
    };
    const Case cases[] = {
        {"commit", [](CFrameRing& ring) { ASSERT_TRUE(Push(ring, 10, 0, true)); }, true},
        {"close", [](CFrameRing& ring) { ring.Close(); }, false},
    };
    constexpr uint32_t kReaderLimitMs = 600000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameRing ring(100, 3, 9);
        auto reader =
            std::async(std::launch::async, [&ring] { return ring.WaitForFrame(kReaderLimitMs); });
        ASSERT_TRUE(test_support::wait_until([&] { return ring.Waiters() == 1; }));
        c.wake(ring);
        const bool woke = reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!woke) {
            ring.Close();  // let the reader go before the ring does
            reader.wait();
        }
        ASSERT_TRUE(woke) << "the reader slept through the " << c.name;
        EXPECT_EQ(reader.get(), c.frame_expected);
    }
    // Closed: a wait returns at once; Init opens the ring again.
    CFrameRing ring(100, 3, 9);
    ring.Close();
    EXPECT_FALSE(ring.WaitForFrame(kReaderLimitMs));
    ASSERT_TRUE(ring.Init(100, 3, 9));
    EXPECT_FALSE(ring.Closed());
    ASSERT_TRUE(Push(ring, 10, 0, true));
    EXPECT_TRUE(ring.WaitForFrame(kReaderLimitMs));
}

// A reader waiting for `wanted` frames sleeps through the commits before
// the one that brings the count there (they send no wake-up at all) and
// wakes on that one; the producer's close wakes it short of the count. Its
// limit is far beyond the test's deadline, so a missed wake-up fails.
TEST(CFrameRingTest, ReaderWaitingForSeveralFramesWakesOnTheLastOrOnClose) {
    struct Case {
        uint32_t wanted;
        bool closes;  // closes after wanted - 1 frames instead of the last commit
    };
    const Case cases[] = {{1, false}, {3, false}, {7, false}, {3, true}};
    constexpr uint32_t kReaderLimitMs = 600000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted << (c.closes ? " closed" : ""));
        CFrameRing ring(100, 10, 30);
        auto reader = std::async(std::launch::async, [&ring, &c] {
            return ring.WaitForFrames(c.wanted, kReaderLimitMs);
        });
        ASSERT_TRUE(test_support::wait_until([&] { return ring.Waiters() == 1; }));
        for (uint32_t i = 0; i + 1 < c.wanted; ++i)
            ASSERT_TRUE(Push(ring, 10, 40 * i, i == 0));
        EXPECT_EQ(ring.Signals(), 0u);
        EXPECT_NE(reader.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        if (c.closes) {
            ring.Close();
        } else {
            ASSERT_TRUE(Push(ring, 10, 40 * c.wanted, c.wanted == 1));
        }
        const bool woke = reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!woke) {
            ring.Close();  // let the reader go before the ring does
            reader.wait();
        }
        ASSERT_TRUE(woke) << "the reader slept through the frame it waited for";
        EXPECT_EQ(reader.get(), !c.closes);
        EXPECT_EQ(ring.Signals(), 1u);
        EXPECT_EQ(ring.Waiters(), 0u);
    }
}

// A wait that runs out returns without the frames, and then commits wake
// nobody: a stream's frames cost the producer no wake-up while nobody waits.
TEST(CFrameRingTest, WaitRunsOutAndLeavesCommitsWithoutWakeUps) {
    CFrameRing ring(100, 10, 30);
    ASSERT_TRUE(Push(ring, 10, 0, true));
    auto reader = std::async(std::launch::async, [&ring] { return ring.WaitForFrames(2, 20); });
    const bool returned = reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) ring.Close();
    ASSERT_TRUE(returned) << "the wait outlived its limit";
    EXPECT_FALSE(reader.get());
    EXPECT_TRUE(ring.WaitForFrames(0, 0));  // asks for one at least
    for (uint32_t i = 1; i < 8; ++i)
        ASSERT_TRUE(Push(ring, 10, 40 * i));
    PopAll(ring);
    EXPECT_EQ(ring.Signals(), 0u);
}

// Many rounds of a producer and a consumer that waits for one to four frames
// at a time (taking exactly those), each wait far beyond the test's
// deadline: a lost wake-up leaves the consumer asleep, and a minute without
// a frame taken fails it (however slow the machine, the rounds go on while
// nothing is lost). The producer never waits on the consumer; it retries a
// full ring.
TEST(CFrameRingTest, WaitingConsumerNeverMissesACommit) {
    constexpr uint32_t kFrames = 60000;
    constexpr uint32_t kReaderLimitMs = 600000;
    CFrameRing ring(128, 8, 64);
    auto producer = std::async(std::launch::async, [&ring] {
        for (uint32_t i = 0; i < kFrames && !ring.Closed();) {
            const int pushed = PushNumbered(ring, i, 100, i % 25 == 0);
            if (pushed < 0) return false;
            if (pushed == 0) {
                std::this_thread::yield();
                continue;
            }
            ++i;
        }
        return true;
    });
    std::atomic<uint32_t> taken{0};
    auto consumer = std::async(std::launch::async, [&ring, &taken] {
        uint32_t expected = 0;
        for (uint32_t round = 0; expected < kFrames; ++round) {
            const uint32_t wanted = std::min(1 + round % 4, kFrames - expected);
            if (!ring.WaitForFrames(wanted, kReaderLimitMs)) break;  // closed at the deadline
            for (uint32_t i = 0; i < wanted; ++i) {
                runtime::FrameDesc* f = ring.Front();
                if (!f || f->timestamp != expected || f->length != NumberedBytes(expected, 100) ||
                    f->data[f->length - 1] != static_cast<uint8_t>(expected))
                    return expected;
                ring.Release(f);
                taken = ++expected;
            }
        }
        return expected;
    });
    bool finished = false;
    uint32_t seen = 0;
    auto last_progress = std::chrono::steady_clock::now();
    while (!finished &&
           std::chrono::steady_clock::now() - last_progress < std::chrono::seconds(60)) {
        finished = consumer.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
        if (taken.load() != seen) {
            seen = taken.load();
            last_progress = std::chrono::steady_clock::now();
        }
    }
    ring.Close();  // a consumer that stopped early must not leave the producer retrying
    EXPECT_TRUE(producer.get());
    ASSERT_TRUE(finished) << "the consumer slept through a commit";
    EXPECT_EQ(consumer.get(), kFrames);
}

}  // namespace
}  // namespace zandor
