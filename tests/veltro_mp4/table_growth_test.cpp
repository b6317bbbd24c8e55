// The index tables of a long recording grow geometrically: the number of
// allocations while writing grows with the logarithm of the frame count, not
// with the frame count (fixed steps would reallocate and copy every 2 KB).
// Counted with a replaced global operator new in this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/veltro_mp4/recording_fixture.h"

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

namespace {

using namespace mp4_test;

// Allocations made while writing `video_frames` frames with sound between
// them (every frame change of kind starts a chunk, so every table grows).
long allocations_for(uint32_t video_frames) {
    const auto key = key_frame();
    const auto p = p_frame();
    const auto aac = aac_frame();
    veltro::mp4::Mp4Writer writer;
    EXPECT_EQ(writer.open_index_only(), 0);
    g_allocations = 0;
    g_counting = true;
    uint32_t sound_ms = 0;
    for (uint32_t i = 0; i < video_frames; ++i) {
        const uint32_t t = i * 40;
        writer.write_video_frame(1, t, i % 25 == 0 ? key : p);
        while (sound_ms <= t) {
            writer.write_audio_frame(59, sound_ms, aac);
            sound_ms += 128;
        }
    }
    g_counting = false;
    return g_allocations;
}

TEST(TableGrowth, AllocationsGrowWithTheLogarithmOfTheFrames) {
    const long small = allocations_for(10000);   // 400 s
    const long large = allocations_for(160000);  // 1 h 47 min
    // Sixteen times the frames: four more doublings of each of the ten
    // tables at most, where 2 KB steps would take some thousand more.
    EXPECT_LE(large - small, 60) << small << " -> " << large;
}

}  // namespace
