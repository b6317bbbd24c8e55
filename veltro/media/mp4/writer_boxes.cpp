/*
 * Serialises the index of a recording, ftyp and moov, from the tables that write_frame fills as
 * samples arrive. Each append function opens a box, fills it and closes it by the position it was
 * opened at, so the nesting of calls is the nesting of boxes in the buffer. finish_tracks has to
 * run after the last frame and before append_moov: until then the newest time-to-sample run and
 * the open chunk are missing from the tables. append_moov only reads the state.
 */
#include <algorithm>

#include "veltro/media/mp4/mp4_file.h"
#include "veltro/media/mp4/writer_state.h"

namespace veltro::mp4 {
namespace {

constexpr uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
constexpr uint16_t kSoundSampleRateHz = 8000;

// Saturates where a plain cast would wrap: 0x100000005 becomes 0xFFFFFFFF, not 5.
uint32_t clamp32(uint64_t v) {
    return uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu));
}

void append_matrix(BoxBuffer& b) {
    for (const uint32_t m : kMatrix)
        b.u32(m);
}

// The movie lasts as long as its longer track. Durations are written unconverted here, in tkhd and
// in mdhd, so kTimeScale must keep matching the unit of duration_ms.
void append_mvhd(const Mp4WriterState& s, BoxBuffer& b) {
    const size_t at = b.begin_box("mvhd");
    b.u32(0);
    b.u32(s.video.creation_time);
    b.u32(s.video.creation_time);
    b.u32(kTimeScale);
    b.u32(clamp32(std::max(s.video.duration_ms, s.audio.duration_ms)));
    b.u32(0x00010000);
    b.u16(0x0100);
    b.zeros(10);
    append_matrix(b);
    b.zeros(24);
    // Track ids are the codec ids; the next one must be above all of them.
    uint32_t next_id = 1;
    // A track without samples gets no trak, so its codec id does not count here.
    if (s.video.sample_count) next_id = std::max(next_id, s.video_codec + 1);
    if (s.audio.sample_count) next_id = std::max(next_id, s.audio_codec + 1);
    b.u32(next_id);
    b.end_box(at);
}

void append_tkhd(const Mp4WriterState& s, const TrackState& t, bool video, BoxBuffer& b) {
    const size_t at = b.begin_box("tkhd");
    b.u32(0x00000001);
    b.u32(t.creation_time);
    b.u32(t.creation_time);
    b.u32(t.codec);
    b.u32(0);
    b.u32(clamp32(t.duration_ms));
    b.zeros(8);
    b.u16(0);
    b.u16(0);
    b.u16(video ? 0 : 0x0100);
    b.u16(0);
    append_matrix(b);
    b.u32(video ? s.width << 16 : 0);
    b.u32(video ? s.height << 16 : 0);
    b.end_box(at);
}

// A single edit plays the whole track from media time 0 at rate 1.0.
void append_edts(const TrackState& t, BoxBuffer& b) {
    const size_t at = b.begin_box("edts");
    const size_t elst = b.begin_box("elst");
    b.u32(0);
    b.u32(1);
    b.u32(clamp32(t.duration_ms));
    b.u32(0);
    b.u32(0x00010000);
    b.end_box(elst);
    b.end_box(at);
}

void append_mdhd(const TrackState& t, BoxBuffer& b) {
    const size_t at = b.begin_box("mdhd");
    b.u32(0);
    b.u32(t.creation_time);
    b.u32(t.creation_time);
    b.u32(kTimeScale);
    b.u32(clamp32(t.duration_ms));
    b.u16(0);
    b.u16(0);
    b.end_box(at);
}

void append_hdlr(bool video, BoxBuffer& b) {
    const size_t at = b.begin_box("hdlr");
    b.u32(0);
    b.u32(0);
    b.fourcc(video ? "vide" : "soun");
    b.zeros(12);
    const std::string_view name = video ? "VideoHandler" : "SoundHandler";
    b.bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    b.u8(0);
    b.end_box(at);
}

void append_dinf(BoxBuffer& b) {
    const size_t at = b.begin_box("dinf");
    const size_t dref = b.begin_box("dref");
    b.u32(0);
    b.u32(1);
    const size_t url = b.begin_box("url ");
    // Flag 1 says the samples are in this same file, so no location string follows.
    b.u32(0x00000001);
    b.end_box(url);
    b.end_box(dref);
    b.end_box(at);
}

// A descriptor header with the four-byte length form 80 80 80 n.
void append_descriptor_header(BoxBuffer& b, uint8_t tag, uint8_t length) {
    b.u8(tag);
    // Each 0x80 is a continuation bit with seven zero bits, leaving the value to the last byte.
    // That byte must stay below 128, or it would announce yet another one.
    b.u8(0x80);
    b.u8(0x80);
    b.u8(0x80);
    b.u8(length);
}

void append_esds(BoxBuffer& b) {
    const size_t at = b.begin_box("esds");
    b.u32(0);
    // The lengths are counted by hand and change with the fields. Tag 4 holds 13 bytes of its own
    // plus 5 + 2 for tag 5, which is 20; tag 3 holds 3 + (5 + 20) + (5 + 1) = 34.
    append_descriptor_header(b, 3, 34);
    b.u16(0);  // ES ID
    b.u8(0);   // flags
    append_descriptor_header(b, 4, 20);
    b.u8(0x40);  // MPEG-4 audio
    b.u8(0x15);  // audio stream
    b.u24(339);
    b.u32(14408);
    b.u32(14209);
    append_descriptor_header(b, 5, 2);
    // The bits read 00010 1011 0001 000: object type 2, rate index 11, channel setup 1. The rate
    // index straddles both bytes, so change them together.
    b.u8(0x15);  // AAC LC, 8000 Hz,
    b.u8(0x88);  // one channel
    append_descriptor_header(b, 6, 1);
    b.u8(2);
    b.end_box(at);
}

void append_sound_entry(uint32_t codec, BoxBuffer& b) {
    const size_t at = b.size();
    // Holds the place of the box size; the type follows by hand because some of these types are
    // raw bytes with a zero among them.
    b.u32(0);
    switch (codec) {
        case kCodecAac:
            b.fourcc("mp4a");
            break;
        case kCodecAlaw:
            b.fourcc("alaw");
            break;
        case kCodecImaAdpcm:
            b.bytes(std::initializer_list<uint8_t>{'m', 's', 0x00, 0x02});
            break;
        case kCodecAdpcm54:
            b.bytes(std::initializer_list<uint8_t>{'m', 's', 0x00, 0x11});
            break;
        default:
            b.u32(0);
            break;
    }
    // From here to the sample rate's fraction are 28 bytes, the kSoundEntryBytes the reader skips
    // to find esds.
    b.zeros(6);
    b.u16(1);  // data reference index
    b.zeros(8);
    b.u16(1);   // channels
    b.u16(16);  // bits per sample
    b.u16(0);
    b.u16(0);
    b.u16(kSoundSampleRateHz);  // 16.16 fixed point
    b.u16(0);
    if (codec == kCodecAac) append_esds(b);
    b.end_box(at);
}

// Needs an SPS of at least four bytes, since the profile bytes are copied from behind its NAL
// header byte. The 16-bit lengths hold because scan_h264 keeps no set above 0xFFFF bytes.
void append_avcc(const Mp4WriterState& s, BoxBuffer& b) {
    const size_t at = b.begin_box("avcC");
    b.u8(1);
    b.bytes(std::span<const uint8_t>(s.sps).subspan(1, 3));  // profile, constraints, level
    // The low two bits hold the length size minus one, 3, and must agree with the four-byte
    // lengths write_sample puts before each unit.
    b.u8(0xFF);                                              // four-byte lengths
    b.u8(0xE1);                                              // one sequence parameter set
    b.u16(uint16_t(s.sps.size()));
    b.bytes(s.sps);
    if (s.pps.empty()) {
        b.u8(0);
    } else {
        b.u8(1);
        b.u16(uint16_t(s.pps.size()));
        b.bytes(s.pps);
    }
    b.end_box(at);
}

void append_video_entry(const Mp4WriterState& s, BoxBuffer& b) {
    const size_t at = b.size();
    b.u32(0);
    if (s.video_codec == kCodecH264) {
        b.fourcc("avc1");
    } else if (s.video_codec == kCodecJpeg) {
        b.fourcc("jpeg");
    } else {
        b.u32(0);
    }
    // The fixed fields from here take 78 bytes; the reader looks for avcC right behind them.
    b.zeros(6);
    b.u16(1);
    b.zeros(16);
    b.u16(uint16_t(s.width));
    b.u16(uint16_t(s.height));
    b.u32(0x00480000);
    b.u32(0x00480000);
    b.u32(0);
    b.u16(1);
    b.zeros(32);
    b.u16(0x0010);
    b.u16(0xFFFF);
    // An avcC without a parameter set would make the file unplayable.
    if (s.video_codec == kCodecH264 && s.sps.size() >= 4) append_avcc(s, b);
    b.end_box(at);
}

// The table is a flat list of words, so its length must be a multiple of entry_words: six words of
// stsc at three each make a count of 2.
void append_table(BoxBuffer& b, std::string_view type, const std::vector<uint32_t>& table,
                  size_t entry_words) {
    const size_t at = b.begin_box(type);
    b.u32(0);
    b.u32(uint32_t(table.size() / entry_words));
    for (const uint32_t v : table)
        b.u32(v);
    b.end_box(at);
}

void append_stbl(const Mp4WriterState& s, const TrackState& t, bool video, BoxBuffer& b,
                 std::vector<size_t>& offset_positions) {
    const size_t at = b.begin_box("stbl");
    const size_t stsd = b.begin_box("stsd");
    b.u32(0);
    b.u32(1);
    if (video) {
        append_video_entry(s, b);
    } else {
        append_sound_entry(s.audio_codec, b);
    }
    b.end_box(stsd);
    append_table(b, "stts", t.time_to_sample, 2);
    // Without stss every sample counts as a sync sample, which suits sound; for video an empty
    // table says that none is.
    if (video) append_table(b, "stss", t.sync_samples, 1);
    append_table(b, "stsc", t.sample_to_chunk, 3);
    const size_t stsz = b.begin_box("stsz");
    b.u32(0);
    // A constant size of 0 means that each sample's size is listed below.
    b.u32(0);
    b.u32(t.sample_count);
    for (const uint32_t size : t.sample_sizes)
        b.u32(size);
    b.end_box(stsz);
    const size_t stco = b.begin_box("stco");
    b.u32(0);
    b.u32(uint32_t(t.chunk_offsets.size()));
    for (const uint64_t offset : t.chunk_offsets) {
        // Taken before the write, so it is the index in b of the entry's first byte and the offset
        // can be patched there later.
        offset_positions.push_back(b.size());
        b.u32(uint32_t(offset));
    }
    b.end_box(stco);
    b.end_box(at);
}

void append_trak(const Mp4WriterState& s, const TrackState& t, bool video, BoxBuffer& b,
                 std::vector<size_t>& offset_positions) {
    const size_t at = b.begin_box("trak");
    append_tkhd(s, t, video, b);
    append_edts(t, b);
    const size_t mdia = b.begin_box("mdia");
    append_mdhd(t, b);
    append_hdlr(video, b);
    const size_t minf = b.begin_box("minf");
    if (video) {
        const size_t vmhd = b.begin_box("vmhd");
        b.u32(0x00000001);
        b.zeros(8);
        b.end_box(vmhd);
    } else {
        const size_t smhd = b.begin_box("smhd");
        b.zeros(8);
        b.end_box(smhd);
    }
    append_dinf(b);
    append_stbl(s, t, video, b, offset_positions);
    b.end_box(minf);
    b.end_box(mdia);
    b.end_box(at);
}

// Run once per track, as each call adds an entry and lengthens the duration. Samples at 0, 40 and
// 80 ms leave a run of 2 deltas of 40 and a duration of 80; this makes the entry {3, 40} and the
// duration 120.
void finish_track(TrackState& t) {
    if (t.sample_count == 0) return;
    // The last sample lasts as long as the run before it, so that the table
    // counts every sample and the duration covers the last one too.
    t.time_to_sample.insert(t.time_to_sample.end(), {t.run_length + 1, t.run_delta});
    t.duration_ms += t.run_delta;
    close_chunk(t);
}

}  // namespace

// Records the open chunk as {chunk number, samples, sample description 1}. write_frame raises
// chunk_count when it starts a chunk, so numbers begin at 1 and a third chunk of 5 samples gives
// {3, 5, 1}. Clearing the count makes a repeated call do nothing.
void close_chunk(TrackState& t) {
    if (t.samples_in_chunk == 0) return;
    t.sample_to_chunk.insert(t.sample_to_chunk.end(), {t.chunk_count, t.samples_in_chunk, 1});
    t.samples_in_chunk = 0;
}

// Belongs before moov in the file: load_movie stops scanning at moov and rejects a file where no
// ftyp came first.
void append_ftyp(BoxBuffer& b) {
    const size_t at = b.begin_box("ftyp");
    b.fourcc("isom");
    b.u32(0);
    b.fourcc("mp41");
    b.fourcc("avc1");
    b.fourcc("qt  ");
    b.end_box(at);
}

void finish_tracks(Mp4WriterState& s) {
    finish_track(s.video);
    finish_track(s.audio);
}

// Appends to offset_positions in trak order, the video chunks first and then the sound chunks.
void append_moov(const Mp4WriterState& s, BoxBuffer& b, std::vector<size_t>& offset_positions) {
    const size_t at = b.begin_box("moov");
    append_mvhd(s, b);
    if (s.video.sample_count) append_trak(s, s.video, true, b, offset_positions);
    if (s.audio.sample_count) append_trak(s, s.audio, false, b, offset_positions);
    b.end_box(at);
}

}  // namespace veltro::mp4
