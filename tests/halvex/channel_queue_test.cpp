// The in-place ring of a channel: wrapping, record limits, waits and wakes.
#include "halvex/conn/channel_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

using halvex::conn::ChannelQueue;
using halvex::conn::RecordHeader;
using halvex::wire::WriteStatus;

// Byte i is (seed * 31 + i) mod 256, so neighbouring ids start 31 apart: id 1 begins at 31, id 2
// at 62. A body read from the wrong place in the ring therefore fails the comparison.
std::vector<uint8_t> pattern(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed * 31 + i);
    return v;
}

// Writes one whole entry whose first record word is the id, which expect_take() checks later. A
// failed ASSERT leaves only this helper; the calling test goes on.
void put(ChannelQueue& q, int id, size_t body) {
    ASSERT_EQ(q.begin_entry({id, 0, 0}), WriteStatus::kOk);
    ASSERT_EQ(q.append(pattern(body, id)), WriteStatus::kOk);
    q.commit();
}

// Takes without waiting, so the entry must already be committed. The release comes last because
// e->body points into the ring, and the bytes may be overwritten once they are released.
void expect_take(ChannelQueue& q, int id, size_t body) {
    const auto e = q.take_oldest(0);
    ASSERT_TRUE(e) << "entry " << id;
    EXPECT_EQ(e->record[0], id);
    EXPECT_EQ(std::vector<uint8_t>(e->body, e->body + e->body_size), pattern(body, id));
    EXPECT_TRUE(q.release(e->body));
}

TEST(ChannelQueue, EntryEndingExactlyAtTheRingEndWrapsCleanly) {
    // Ring 256, records up to 64: the largest entry takes 80 bytes. Entries of
    // 64 + 64 + 48 bytes bring the writer to 176, and one of 80 ends at 256,
    // where its terminating zero word lies in the 4 spare bytes.
    ChannelQueue q(256, 64);
    put(q, 1, 48);
    put(q, 2, 48);
    put(q, 3, 32);
    put(q, 4, 64);
    // Taking two entries frees the first 128 bytes, which gives the next put() room at the front.
    // Without this its begin_entry() would wait for space.
    expect_take(q, 1, 48);
    expect_take(q, 2, 48);
    put(q, 5, 20);  // wraps to the front
    expect_take(q, 3, 32);
    expect_take(q, 4, 64);
    expect_take(q, 5, 20);
    EXPECT_FALSE(q.take_oldest(0));
}

// The limit applies to the sum of the pieces: 30 and 60 bytes pass, while the third piece would
// make 90 and is refused against 64, though it is only 30 itself.
TEST(ChannelQueue, WholeEntryIsCappedNotEachPiece) {
    ChannelQueue q(1024, 64);
    ASSERT_EQ(q.begin_entry({1, 0, 0}), WriteStatus::kOk);
    EXPECT_EQ(q.append(pattern(30, 1)), WriteStatus::kOk);
    EXPECT_EQ(q.append(pattern(30, 1)), WriteStatus::kOk);
    EXPECT_EQ(q.append(pattern(30, 1)), WriteStatus::kTooLarge);
    q.abort();
    EXPECT_FALSE(q.take_oldest(0)) << "an aborted entry never shows";
    put(q, 2, 64);  // exactly the limit
    expect_take(q, 2, 64);
    EXPECT_EQ(q.counters().refused_too_large, 1u);
    EXPECT_EQ(q.counters().aborted, 1u);
}

TEST(ChannelQueue, OnlyTheOldestEntryCanBeReleased) {
    ChannelQueue q(1024, 64);
    put(q, 1, 10);
    put(q, 2, 10);
    const auto first = q.take_oldest(0);
    ASSERT_TRUE(first);
    // Release goes by the exact body pointer, so an address inside the entry is refused and the
    // entry stays held.
    EXPECT_FALSE(q.release(first->body + 1));
    EXPECT_FALSE(q.release(nullptr));
    EXPECT_TRUE(q.release(first->body));
    EXPECT_FALSE(q.release(first->body)) << "already released";
    expect_take(q, 2, 10);
}

// The smallest ring is the largest record plus 16 bytes of entry overhead and a 4-byte zero word:
// 64 + 16 + 4 = 84, so 83 is one short. A record limit of 0 is refused whatever the ring size.
TEST(ChannelQueue, SizesThatCannotHoldOneEntryAreRefused) {
    EXPECT_FALSE(ChannelQueue::sizes_usable(100, 0));
    EXPECT_FALSE(ChannelQueue::sizes_usable(64, 64));
    EXPECT_FALSE(ChannelQueue::sizes_usable(83, 64));
    EXPECT_TRUE(ChannelQueue::sizes_usable(84, 64));
    EXPECT_TRUE(ChannelQueue::sizes_usable(6000, 1500));
    EXPECT_TRUE(ChannelQueue::sizes_usable(2 * 1024 * 1024, 307200));
}

TEST(ChannelQueue, FullRingHoldsTheWriterUntilARelease) {
    // Three entries of 80 bytes fill 240 of 256: a largest entry fits
    // neither behind them nor (until two are released) before the reader.
    ChannelQueue q(256, 64);
    put(q, 1, 64);
    put(q, 2, 64);
    put(q, 3, 64);
    // The body is only 10 bytes, but begin_entry() does not know that yet and waits until a
    // largest entry would fit.
    auto writer = std::async(std::launch::async, [&] { put(q, 4, 10); });
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    expect_take(q, 1, 64);
    expect_take(q, 2, 64);
    // Joining the writer first makes sure entry 4 is committed before expect_take() looks for it
    // without waiting.
    writer.get();
    expect_take(q, 3, 64);
    expect_take(q, 4, 10);
}

TEST(ChannelQueue, CloseReleasesABlockedWriterAndReader) {
    ChannelQueue full(256, 64);
    put(full, 1, 64);
    put(full, 2, 64);
    put(full, 3, 64);
    auto writer = std::async(std::launch::async, [&] { return full.begin_entry({4, 0, 0}); });
    ChannelQueue empty(256, 64);
    auto reader = std::async(std::launch::async,
                             [&] { return empty.take_oldest(ChannelQueue::kWaitForever); });
    // Only the writer is shown to be blocked. The reader may not have started yet, and it has to
    // come back empty either way.
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    full.close();
    empty.close();
    EXPECT_EQ(writer.get(), WriteStatus::kClosed);
    EXPECT_FALSE(reader.get());
}

// Unlike close(), finish() is the orderly end: no more entries will come, but a reader still gets
// those already committed.
TEST(ChannelQueue, FinishedQueueStillHandsOutWhatItHolds) {
    ChannelQueue q(1024, 64);
    put(q, 1, 5);
    q.finish();
    expect_take(q, 1, 5);
    EXPECT_FALSE(q.take_oldest(ChannelQueue::kWaitForever)) << "returns at once when finished";
}

TEST(ChannelQueue, EmptyQueueTimesOut) {
    ChannelQueue q(1024, 64);
    EXPECT_FALSE(q.take_oldest(0));
    EXPECT_FALSE(q.take_oldest(10));
}

TEST(ChannelQueue, ProducerAndConsumerAgreeOnEveryByteAcrossManyWraps) {
    constexpr int kEntries = 20000;
    ChannelQueue q(4096, 1000);
    std::atomic<bool> failed{false};
    std::thread producer([&] {
        std::mt19937 rng(1234);
        for (int id = 0; id < kEntries; ++id) {
            // The order of the random draws matters: the size, then one per piece, then the abort
            // choice. The consumer repeats them in the same order, so a draw added here must be
            // added there too.
            const size_t size = rng() % 1001;
            const auto body = pattern(size, id);
            if (q.begin_entry({id, static_cast<int32_t>(size), 0}) != WriteStatus::kOk) {
                failed = true;
                return;
            }
            // Build it in random pieces, as packets would.
            for (size_t pos = 0; pos < size;) {
                const size_t n = std::min<size_t>(size - pos, 1 + rng() % 300);
                if (q.append({body.data() + pos, n}) != WriteStatus::kOk) failed = true;
                pos += n;
            }
            if (rng() % 17 == 0) {
                q.abort();  // a dropped frame; the consumer never sees this id
            } else {
                q.commit();
            }
        }
        // Ends the consumer's loop, which otherwise waits forever once the ring is empty.
        q.finish();
    });
    // The same seed as the producer's, so both generators yield the same numbers.
    std::mt19937 rng(1234);
    int next_expected = 0;
    int seen = 0;
    while (auto e = q.take_oldest(ChannelQueue::kWaitForever)) {
        // Replay the producer's choices to know which ids were committed.
        for (;;) {
            const size_t size = rng() % 1001;
            // The piece sizes are needed only to use up as many draws as the producer did.
            for (size_t pos = 0; pos < size;)
                pos += std::min<size_t>(size - pos, 1 + rng() % 300);
            const bool aborted = rng() % 17 == 0;
            if (!aborted) break;
            ++next_expected;
        }
        ASSERT_EQ(e->record[0], next_expected);
        ASSERT_EQ(e->body_size, static_cast<size_t>(e->record[1]));
        ASSERT_EQ(std::vector<uint8_t>(e->body, e->body + e->body_size),
                  pattern(e->body_size, next_expected));
        ASSERT_TRUE(q.release(e->body));
        ++next_expected;
        ++seen;
    }
    producer.join();
    EXPECT_FALSE(failed);
    // About 1 in 17 entries is aborted, leaving some 18,800 of 20,000, safely above the 18,000
    // asked for here.
    EXPECT_GT(seen, kEntries * 9 / 10);
    EXPECT_EQ(static_cast<uint64_t>(seen), q.counters().committed);
}

}  // namespace
