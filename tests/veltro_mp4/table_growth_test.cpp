// The index tables of a long recording grow geometrically: the number of
// allocations while writing grows with the logarithm of the frame count, not
// with the frame count (fixed steps would reallocate and copy every 2 KB).
// Counted with the replaced global operator new of tests::allocation_count.
#include <gtest/gtest.h>

#include "tests/support/allocation_count.h"
#include "tests/veltro_mp4/recording_fixture.h"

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
    test_support::start_counting_allocations();
    uint32_t sound_ms = 0;
    for (uint32_t i = 0; i < video_frames; ++i) {
        const uint32_t t = i * 40;
        writer.write_video_frame(1, t, i % 25 == 0 ? key : p);
        while (sound_ms <= t) {
            writer.write_audio_frame(59, sound_ms, aac);
            sound_ms += 128;
        }
    }
    return test_support::stop_counting_allocations();
}

TEST(TableGrowth, AllocationsGrowWithTheLogarithmOfTheFrames) {
    const long small = allocations_for(10000);   // 400 s
    const long large = allocations_for(160000);  // 1 h 47 min
    // Sixteen times the frames: four more doublings of each of the ten
    // tables at most, where 2 KB steps would take some thousand more.
    EXPECT_LE(large - small, 60) << small << " -> " << large;
}

}  // namespace
