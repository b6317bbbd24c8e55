// The frame ring allocates nothing per frame after Init: counted with the
// replaced global operator new of tests::allocation_count.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/allocation_count.h"
#include "common/runtime/frame_ring.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

// Byte counts, key flags, releases and flushes all follow from i, so each run repeats the same
// sequence.
TEST(CFrameRingAllocationTest, NoAllocationPerFrameAfterInit) {
    CFrameRing ring;
    test_support::start_counting_allocations();
    ASSERT_TRUE(ring.Init(kLiveVideoRing.max_frame_bytes, kLiveVideoRing.frame_count,
                          kLiveVideoRing.desc_count));
    EXPECT_EQ(test_support::stop_counting_allocations(), 2);  // the byte ring and the descriptors

    test_support::start_counting_allocations();
    uint32_t committed = 0;
    for (uint32_t i = 0; i < 50000; ++i) {
        runtime::FrameDesc* slot = ring.GetWriteSlot();
        // The slot is null while descriptors or bytes run short, so the oldest frames are released
        // until a write fits.
        while (!slot) {
            ring.Release(ring.Front());
            slot = ring.GetWriteSlot();
        }
        // Adding 1 keeps a frame from being empty: i = 1 gives 132 bytes, i = 69 gives 9039 % 9000
        // + 1 = 40.
        const uint32_t bytes = (i % 25 == 0) ? 60000 : 1 + (i * 131) % 9000;
        // A refused frame drops what follows until a key frame. Here i + 1 is a multiple of 1000,
        // hence of 25, so the very next frame is a key frame and only one frame is lost.
        if (i % 1000 == 999) {
            ring.Reserve(kLiveVideoRing.max_frame_bytes + 1);  // an oversized frame
        } else if (ring.Reserve(bytes)) {
            std::memset(slot->data, 1, bytes);
            slot->length = bytes;
        }
        slot->timestamp = i * 40;
        slot->key = (i % 25 == 0) ? 1 : 0;
        if (ring.Commit(slot)) ++committed;
        if (i % 3 == 0) {
            if (runtime::FrameDesc* f = ring.Front()) ring.Release(f);
        }
        if (i % 100 == 0) {
            runtime::FrameDesc* oldest = ring.OldestKeyFrame();
            for (runtime::FrameDesc* f = oldest; f; f = ring.Next(f)) {
            }
        }
        if (i % 10000 == 9999) ring.Flush();
    }
    EXPECT_EQ(test_support::stop_counting_allocations(), 0);
    // Guards against a loop that allocates nothing because it stores nothing.
    EXPECT_GT(committed, 40000u);
}

}  // namespace
}  // namespace zandor
