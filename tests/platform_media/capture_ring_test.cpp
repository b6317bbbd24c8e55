// The capture ring between a device thread and the stream's reader.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "platform/media/sound/capture_ring.h"

namespace {

using platform::sound::CaptureRing;
using platform::sound::ReadResult;

// Values wrap modulo 256, so counting(960, 7) reaches 0 at byte 249 and the pattern repeats from
// there.
std::vector<uint8_t> counting(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(CaptureRing, AssemblesBlocksFromPiecesOfAnySize) {
    CaptureRing ring(8, 4);
    const std::vector<uint8_t> bytes = counting(20, 0);
    ring.append(bytes.data(), 3);
    ring.append(bytes.data() + 3, 10);
    // The pieces end at bytes 3, 13 and 20, so the second crosses the block edge at 8 and the
    // third the edge at 16. That leaves two whole blocks and four bytes over.
    ring.append(bytes.data() + 13, 7);
    uint8_t block[8];
    ASSERT_EQ(ring.take(block, 0), ReadResult::kBlock);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), counting(8, 0));
    ASSERT_EQ(ring.take(block, 0), ReadResult::kBlock);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), counting(8, 8));
    // Four bytes of the third block are not a block yet.
    EXPECT_EQ(ring.take(block, 0), ReadResult::kTimeout);
    // A hole is silence.
    ring.append(nullptr, 4);
    ASSERT_EQ(ring.take(block, 0), ReadResult::kBlock);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8),
              (std::vector<uint8_t>{16, 17, 18, 19, 0, 0, 0, 0}));
}

TEST(CaptureRing, DropsTheOldestBlocksWhenTheReaderIsBehind) {
    CaptureRing ring(4, 3);
    for (uint8_t b = 0; b < 6; ++b) {
        const std::vector<uint8_t> block(4, b);
        ring.append(block.data(), block.size());
    }
    // The ring has room for three blocks, so appending 3, 4 and 5 pushes out 0, 1 and 2.
    EXPECT_EQ(ring.dropped_blocks(), 3u);
    uint8_t block[4];
    for (uint8_t expected = 3; expected < 6; ++expected) {
        ASSERT_EQ(ring.take(block, 0), ReadResult::kBlock);
        EXPECT_EQ(block[0], expected);
    }
    EXPECT_EQ(ring.take(block, 0), ReadResult::kTimeout);
}

TEST(CaptureRing, FailureWakesTheReaderUntilCleared) {
    CaptureRing ring(4, 2);
    uint8_t block[4];
    // The failure may come before or after the reader starts to wait, and both orders must end in
    // kFailed.
    std::thread device([&] { ring.fail(); });
    // EXPECT rather than ASSERT, because returning before the join would destroy a joinable thread
    // and terminate the program.
    EXPECT_EQ(ring.take(block, 10000), ReadResult::kFailed);
    device.join();
    EXPECT_EQ(ring.take(block, 0), ReadResult::kFailed);
    ring.clear();
    EXPECT_EQ(ring.take(block, 0), ReadResult::kTimeout);
}

TEST(CaptureRing, ReaderWaitsForABlockFromTheDeviceThread) {
    CaptureRing ring(960, 16);
    const std::vector<uint8_t> bytes = counting(960, 7);
    std::thread device([&] {
        // Nine pieces of 100 bytes and a last one of 60, so the reader's block is complete only
        // after the tenth append.
        for (size_t at = 0; at < bytes.size(); at += 100) {
            ring.append(bytes.data() + at, std::min<size_t>(100, bytes.size() - at));
        }
    });
    std::vector<uint8_t> block(960);
    EXPECT_EQ(ring.take(block.data(), 10000), ReadResult::kBlock);
    device.join();
    EXPECT_EQ(block, bytes);
}

}  // namespace
