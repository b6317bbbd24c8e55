// The frame ring allocates nothing per frame after Init: counted with a
// replaced global operator new in this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/runtime/frame_ring.h"
#include "zandor/common_names.h"

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace zandor {
namespace {

TEST(CFrameRingAllocationTest, NoAllocationPerFrameAfterInit) {
    CFrameRing ring;
    g_allocations = 0;
    g_counting = true;
    ASSERT_TRUE(ring.Init(kLiveVideoRing.max_frame_bytes, kLiveVideoRing.frame_count,
                          kLiveVideoRing.desc_count));
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 2);  // the byte ring and the descriptors

    g_allocations = 0;
    g_counting = true;
    uint32_t committed = 0;
    for (uint32_t i = 0; i < 50000; ++i) {
        FrameDesc* slot = ring.GetWriteSlot();
        while (!slot) {
            ring.Release(ring.Front());
            slot = ring.GetWriteSlot();
        }
        const uint32_t bytes = (i % 25 == 0) ? 60000 : 1 + (i * 131) % 9000;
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
            if (FrameDesc* f = ring.Front()) ring.Release(f);
        }
        if (i % 100 == 0) {
            FrameDesc* oldest = ring.OldestKeyFrame();
            for (FrameDesc* f = oldest; f; f = ring.Next(f)) {
            }
        }
        if (i % 10000 == 9999) ring.Flush();
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_GT(committed, 40000u);
}

}  // namespace
}  // namespace zandor
