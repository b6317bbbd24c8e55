// State of one MP4 recording being written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "veltro/media/mp4/box_buffer.h"
#include "veltro/media/mp4/byte_stream.h"

namespace veltro::mp4 {

// Seconds from 1904 (the format's epoch) to 1970.
constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;
// Times in the file are milliseconds.
constexpr uint32_t kTimeScale = 1000;
// `mdat` carries a 32-bit size.
constexpr uint64_t kMaxMdatBytes = 0xFFFFFFFFu;

struct TrackState {
    uint32_t codec = 0;
    // Times relative to the first video frame, after re-basing.
    int64_t first_time_ms = 0;
    int64_t last_time_ms = 0;
    // Added to the device's times of this track since its clock went back.
    int64_t rebase_ms = 0;
    uint32_t run_length = 0;  // deltas in the current time-to-sample run
    uint32_t run_delta = 0;
    std::vector<uint32_t> time_to_sample;   // {count, delta} pairs
    std::vector<uint32_t> sample_to_chunk;  // {first chunk, samples, 1} triples
    std::vector<uint32_t> sample_sizes;
    std::vector<uint64_t> chunk_offsets;
    std::vector<uint32_t> sync_samples;  // 1-based sample numbers
    uint32_t creation_time = 0;          // seconds since 1904
    uint32_t chunk_count = 0;
    uint32_t sample_count = 0;
    uint64_t duration_ms = 0;  // sum of the time-to-sample deltas
    uint32_t samples_in_chunk = 0;
};

enum class WriterMode { kNone, kFile, kIndexOnly, kIndexFirst, kPrepared };

struct Mp4WriterState {
    WriterMode mode = WriterMode::kNone;
    bool index_closed = false;           // an index-only recording after close()
    std::unique_ptr<ByteStream> output;  // where the samples go
    std::vector<uint8_t> header_image;   // index-only and index-first modes
    std::string path;                    // the file (or the target of index-first)
    std::string temp_path;               // index-first: the samples
    std::unique_ptr<FileStream> target;  // index-first
    uint32_t video_codec = 0;
    uint32_t audio_codec = 0;
    uint32_t first_video_timestamp = 0;
    TrackState audio;
    TrackState video;
    uint64_t mdat_position = 0;
    bool mdat_started = false;
    uint32_t chunk_codec = 0;
    uint64_t sample_bytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> sps;
    std::vector<uint8_t> pps;
    bool failed = false;
};

// The 28-byte `ftyp`.
void append_ftyp(BoxBuffer& box);

// Ends the track's current chunk (an entry in its sample-to-chunk table).
void close_chunk(TrackState& t);

// Ends the time-to-sample runs and open chunks of both tracks.
void finish_tracks(Mp4WriterState& s);

// Appends `moov` for the finished tracks; the positions in `box` of every
// chunk offset entry (32-bit) land in `offset_positions`.
void append_moov(const Mp4WriterState& s, BoxBuffer& box, std::vector<size_t>& offset_positions);

// Writes one sample in the file's sample format (H.264: a 32-bit length
// before every unit); false when the output failed.
bool write_sample(ByteStream& out, uint32_t codec, std::span<const uint8_t> data);

}  // namespace veltro::mp4
