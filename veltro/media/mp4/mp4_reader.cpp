// Reading samples back in decode order across the two tracks.
#include <algorithm>

#include "veltro/media/mp4/box_buffer.h"
#include "veltro/media/mp4/mp4_file.h"
#include "veltro/media/mp4/reader_state.h"
#include "veltro/media/mp4/writer_state.h"

namespace veltro::mp4 {

// Puts the cursor on the first sample. The fields form one position seen through several tables
// (sample, time run, chunk, byte offset), so they are only ever valid when set together here or
// moved together by advance().
void ReaderTrack::rewind() {
    sample = 0;
    decode_time = 0;
    stts_index = 0;
    stts_left = 0;
    // Runs with a count of 0 are passed over, since advance() counts stts_left down before testing
    // it and would wrap around from 0.
    while (stts_index < time_to_sample.size() && time_to_sample[stts_index].first == 0)
        ++stts_index;
    if (stts_index < time_to_sample.size()) stts_left = time_to_sample[stts_index].first;
    chunk = 0;
    stsc_index = 0;
    in_chunk = 0;
    offset = chunk_offsets.empty() ? 0 : chunk_offsets[0];
    exhausted = codec == 0 || sample_count == 0 || chunk_offsets.empty() ||
                sample_to_chunk.empty() || stts_left == 0;
}

uint32_t ReaderTrack::sample_size() const {
    // A nonzero constant_size holds for all samples and the size table is then not used. Otherwise
    // the track must not be exhausted, as `sample` may then lie behind the table.
    return constant_size ? constant_size : sizes[sample];
}

uint32_t ReaderTrack::time_ms() const {
    // With a time scale of 90000, a decode time of 4500 gives 50 ms. The time scale must not be 0;
    // results too large for 32 bits stop at the maximum.
    return uint32_t(std::min<uint64_t>(decode_time * 1000 / time_scale, 0xFFFFFFFFu));
}

bool ReaderTrack::is_sync(uint32_t sample_index) const {
    if (!has_sync_table) return true;
    // The table counts samples from 1 while sample_index counts from 0, and it must be in
    // ascending order for the binary search.
    return std::binary_search(sync_samples.begin(), sync_samples.end(), sample_index + 1);
}

void ReaderTrack::advance() {
    if (exhausted) return;
    // Size and duration belong to the sample being left, so both are added before `sample` and
    // stts_index move.
    offset += sample_size();
    decode_time += time_to_sample[stts_index].second;
    ++sample;
    // Each run is a count and a duration: a run of 3 with 40 puts samples at 0, 40 and 80, and the
    // next run starts at 120. Behind the last run stts_left stays 0, which ends the track below.
    if (--stts_left == 0) {
        ++stts_index;
        while (stts_index < time_to_sample.size() && time_to_sample[stts_index].first == 0)
            ++stts_index;
        if (stts_index < time_to_sample.size()) stts_left = time_to_sample[stts_index].first;
    }
    if (++in_chunk >= sample_to_chunk[stsc_index].samples_per_chunk) {
        in_chunk = 0;
        ++chunk;
        // Samples lie back to back only within a chunk; a new chunk brings its own offset.
        if (chunk < chunk_offsets.size()) offset = chunk_offsets[chunk];
        // first_chunk counts from 1 and `chunk` from 0: an entry with first_chunk 5 takes over
        // when `chunk` becomes 4.
        if (stsc_index + 1 < sample_to_chunk.size() &&
            chunk + 1 >= sample_to_chunk[stsc_index + 1].first_chunk) {
            ++stsc_index;
        }
    }
    exhausted = sample >= sample_count || chunk >= chunk_offsets.size() || stts_left == 0;
}

namespace {

// The track whose next sample comes first, or null at the end of both.
ReaderTrack* next_track(Mp4ReaderState& s) {
    if (s.video.exhausted) return s.audio.exhausted ? nullptr : &s.audio;
    if (s.audio.exhausted) return &s.video;
    // At equal times the video sample goes first.
    return s.audio.time_ms() < s.video.time_ms() ? &s.audio : &s.video;
}

constexpr uint8_t kNalTypeSps = 7;

// The bytes put before the track's next sample: the sample entry's
// parameter sets, for an H.264 key sample that does not begin with an SPS
// of its own (a decoder joins a stream at a key frame that brings them).
uint32_t prefix_bytes(Mp4ReaderState& s, ReaderTrack& t) {
    if (&t != &s.video || t.codec != kCodecH264 || t.parameter_sets.empty() ||
        !t.is_sync(t.sample) || t.sample_size() > UINT32_MAX - t.parameter_sets.size()) {
        return 0;
    }
    // peek() and read() both ask about the same sample, so the answer is kept by sample number and
    // the file is looked into once.
    if (s.prefixed_sample == t.sample) return s.prefix_bytes;
    // Four length bytes and the first byte of the unit, whose low five bits are its type: 0x67
    // gives 7, an SPS. When these bytes cannot be read, the parameter sets are put in front.
    uint8_t head[5] = {};
    const bool read = t.sample_size() >= sizeof head && t.offset <= s.file_length &&
                      s.input->seek(int64_t(t.offset), Whence::kStart) &&
                      s.input->read(head) == sizeof head;
    s.prefixed_sample = t.sample;
    s.prefix_bytes =
        read && (head[4] & 0x1F) == kNalTypeSps ? 0 : uint32_t(t.parameter_sets.size());
    return s.prefix_bytes;
}

// Length prefixes back into start codes; false when a length overruns.
bool lengths_to_start_codes(std::span<uint8_t> sample) {
    size_t at = 0;
    while (at < sample.size()) {
        if (sample.size() - at < 4) return false;
        const uint32_t length = load_be32(sample.data() + at);
        // Compared by subtraction so that a huge length cannot overflow. Prefix and start code are
        // both four bytes, which lets the sample be changed in place: 00 00 00 02 65 88 becomes 00
        // 00 00 01 65 88.
        if (length > sample.size() - at - 4) return false;
        sample[at] = 0;
        sample[at + 1] = 0;
        sample[at + 2] = 0;
        sample[at + 3] = 1;
        at += 4 + size_t(length);
    }
    return true;
}

}  // namespace

Mp4Reader::Mp4Reader() = default;
Mp4Reader::~Mp4Reader() = default;

int32_t Mp4Reader::open(const std::string& path) {
    // The earlier recording is dropped first, and state_ is set again only after load_movie
    // succeeded. After a failed open the reader therefore acts as closed, and peek() gives 1105.
    state_.reset();
    auto file = FileStream::open(path, FileMode::kRead);
    if (!file) return kMp4CannotOpen;
    auto state = std::make_unique<Mp4ReaderState>();
    state->input = std::move(file);
    const int32_t rc = load_movie(*state);
    if (rc == kMp4Ok) state_ = std::move(state);
    return rc;
}

int32_t Mp4Reader::open_bytes(std::vector<uint8_t> bytes) {
    state_.reset();
    auto state = std::make_unique<Mp4ReaderState>();
    state->input = std::make_unique<MemoryStream>(std::move(bytes));
    const int32_t rc = load_movie(*state);
    if (rc == kMp4Ok) state_ = std::move(state);
    return rc;
}

FileInfo Mp4Reader::info() const {
    FileInfo info{};
    if (!state_) return info;
    info.start_time = state_->creation_time > kSecondsFrom1904To1970
                          ? state_->creation_time - kSecondsFrom1904To1970
                          : 0;
    // Whole seconds only: a duration of 2999 ms adds 2.
    info.end_time = info.start_time + state_->duration_ms / 1000;
    info.file_length = uint32_t(std::min<uint64_t>(state_->file_length, 0xFFFFFFFFu));
    info.duration_ms = state_->duration_ms;
    return info;
}

int32_t Mp4Reader::peek(FrameHeader& header) {
    if (!state_) return kMp4EndOfFile;
    ReaderTrack* t = next_track(*state_);
    if (!t) return kMp4EndOfFile;
    header.codec = t->codec;
    header.timestamp_ms = t->time_ms();
    header.key = t->is_sync(t->sample);
    header.size = t->sample_size() + prefix_bytes(*state_, *t);
    return kMp4Ok;
}

int32_t Mp4Reader::read(FrameHeader& header, std::span<uint8_t> buffer) {
    const int32_t rc = peek(header);
    if (rc != kMp4Ok) return rc;
    // Tested before advance(), so the sample stays next for a retry with a larger buffer.
    if (buffer.size() < header.size) return kMp4BufferTooSmall;
    ReaderTrack& t = *next_track(*state_);
    // The prefix and the offset describe the current sample and must be fetched before advance().
    // Advancing before the data is read is what skips a damaged sample: the next call goes on
    // behind it.
    const uint32_t prefix = prefix_bytes(*state_, t);
    const uint64_t offset = t.offset;
    t.advance();
    ByteStream& in = *state_->input;
    std::copy_n(t.parameter_sets.begin(), prefix, buffer.begin());
    const auto sample = buffer.subspan(prefix, header.size - prefix);
    if (offset > state_->file_length || sample.size() > state_->file_length - offset ||
        !in.seek(int64_t(offset), Whence::kStart) || in.read(sample) != sample.size()) {
        return kMp4BadFormat;
    }
    if (header.codec == kCodecH264 && !lengths_to_start_codes(sample)) return kMp4BadFormat;
    return kMp4Ok;
}

uint32_t Mp4Reader::seek(uint32_t time_ms) {
    if (!state_) return 0;
    ReaderTrack& video = state_->video;
    ReaderTrack& audio = state_->audio;
    uint32_t reached = 0;
    if (video.codec) {
        // The last key frame at or before the time.
        video.rewind();
        // The cursor only moves forward, so the first pass notes the last key sample and the
        // second walks to it from the start. With key frames at 0, 2000 and 4000 ms, a seek to
        // 3500 returns 2000. Without an earlier key frame it stays at sample 0.
        uint32_t key_sample = 0;
        while (!video.exhausted && video.time_ms() <= time_ms) {
            if (video.is_sync(video.sample)) key_sample = video.sample;
            video.advance();
        }
        video.rewind();
        while (!video.exhausted && video.sample < key_sample)
            video.advance();
        reached = video.exhausted ? 0 : video.time_ms();
    } else {
        // Without a video track the requested time itself is returned, even if the next sound
        // sample starts later.
        reached = time_ms;
    }
    audio.rewind();
    while (!audio.exhausted && audio.time_ms() < reached)
        audio.advance();
    return reached;
}

}  // namespace veltro::mp4
