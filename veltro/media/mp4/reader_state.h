// State of an MP4 file being read: the two tracks' sample tables and a
// cursor through each.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "veltro/media/mp4/byte_stream.h"

namespace veltro::mp4 {

struct SampleToChunk {
    uint32_t first_chunk = 0;  // 1-based
    uint32_t samples_per_chunk = 0;
};

struct ReaderTrack {
    uint32_t codec = 0;  // 0: no such track
    uint32_t time_scale = 1000;
    // H.264: the parameter sets of the sample entry (avcC), each behind a
    // start code. Files that keep them there alone (those of other muxers)
    // get them before every key sample that does not begin with its own.
    std::vector<uint8_t> parameter_sets;
    std::vector<std::pair<uint32_t, uint32_t>> time_to_sample;  // {count, delta}
    bool has_sync_table = false;
    std::vector<uint32_t> sync_samples;  // 1-based, sorted
    uint32_t constant_size = 0;
    std::vector<uint32_t> sizes;
    uint32_t sample_count = 0;
    std::vector<uint64_t> chunk_offsets;
    std::vector<SampleToChunk> sample_to_chunk;

    // Cursor: the next sample.
    uint32_t sample = 0;
    uint64_t decode_time = 0;  // in the track's time scale
    size_t stts_index = 0;
    uint32_t stts_left = 0;
    uint32_t chunk = 0;
    size_t stsc_index = 0;
    uint32_t in_chunk = 0;
    uint64_t offset = 0;
    bool exhausted = true;

    void rewind();
    void advance();
    uint32_t sample_size() const;
    uint32_t time_ms() const;
    bool is_sync(uint32_t sample_index) const;
};

struct Mp4ReaderState {
    std::unique_ptr<ByteStream> input;
    // The parameter-set bytes put before the video sample `prefixed_sample`
    // (looked at once by peek, used again by read).
    uint32_t prefixed_sample = UINT32_MAX;
    uint32_t prefix_bytes = 0;
    uint64_t file_length = 0;
    uint32_t creation_time = 0;  // seconds since 1904
    uint32_t duration_ms = 0;
    ReaderTrack video;
    ReaderTrack audio;
    std::vector<uint8_t> sample;  // scratch for reading
};

// Reads the boxes of `s.input` into the tracks: 0 or 1101.
int32_t load_movie(Mp4ReaderState& s);

}  // namespace veltro::mp4
