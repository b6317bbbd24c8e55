// Appending one frame: timing, tables and the sample bytes.
#include <ctime>

#include "veltro/media/mp4/mp4_file.h"
#include "veltro/media/mp4/nal_units.h"
#include "veltro/media/mp4/picture_size.h"
#include "veltro/media/mp4/writer_state.h"

namespace veltro::mp4 {
namespace {

// What one H.264 frame holds: its size in the file and whether a decoder
// can start there.
struct H264Frame {
    uint64_t sample_size = 0;
    size_t units = 0;
    bool key = false;
};

H264Frame scan_h264(Mp4WriterState& s, std::span<const uint8_t> data) {
    H264Frame frame;
    NalUnitWalker walker(data);
    for (auto unit = walker.next(); !unit.empty(); unit = walker.next()) {
        ++frame.units;
        frame.sample_size += 4 + unit.size();
        const uint8_t type = nal_type(unit);
        if (type == kNalTypeIdr || type == kNalTypeSps) frame.key = true;
        // The first parameter sets describe the track (avcC holds 16-bit
        // lengths). An SPS this parser cannot read still goes to avcC for
        // the decoder; only the picture size stays unknown.
        if (type == kNalTypeSps && s.sps.empty() && unit.size() >= 4 && unit.size() <= 0xFFFF) {
            s.sps.assign(unit.begin(), unit.end());
            if (const auto info = parse_sps(unit)) {
                s.width = info->width;
                s.height = info->height;
            }
        }
        if (type == kNalTypePps && s.pps.empty() && unit.size() <= 0xFFFF)
            s.pps.assign(unit.begin(), unit.end());
    }
    return frame;
}

// Places a sample at `relative_ms` (from the first video frame) in the
// track's timing: its delta from the previous sample extends the current
// time-to-sample run or starts a new one. A time before the previous sample
// (the device's clock went back) is moved to one usual step after it, and
// the track's later times follow from there.
void place_in_time(TrackState& t, int64_t relative_ms) {
    if (t.sample_count == 0) {
        t.first_time_ms = relative_ms;
        t.last_time_ms = relative_ms;
        t.creation_time = uint32_t(uint64_t(std::time(nullptr)) + kSecondsFrom1904To1970);
        return;
    }
    int64_t at = relative_ms + t.rebase_ms;
    if (at < t.last_time_ms) {
        const int64_t step = t.run_delta > 0 ? t.run_delta : 1;
        t.rebase_ms += t.last_time_ms + step - at;
        at = t.last_time_ms + step;
    }
    const uint32_t delta = uint32_t(std::min<int64_t>(at - t.last_time_ms, 0xFFFFFFFF));
    if (t.sample_count == 1) {
        t.run_delta = delta;
    } else if (delta != t.run_delta) {
        t.time_to_sample.insert(t.time_to_sample.end(), {t.run_length, t.run_delta});
        t.run_length = 0;
        t.run_delta = delta;
    }
    ++t.run_length;
    t.last_time_ms = at;
    t.duration_ms += delta;
}

}  // namespace

bool write_sample(ByteStream& out, uint32_t codec, std::span<const uint8_t> data) {
    if (codec != kCodecH264) return out.write(data);
    NalUnitWalker walker(data);
    for (auto unit = walker.next(); !unit.empty(); unit = walker.next()) {
        uint8_t length[4];
        store_be32(length, uint32_t(unit.size()));
        if (!out.write(length) || !out.write(unit)) return false;
    }
    return true;
}

int32_t Mp4Writer::write_frame(uint32_t codec, uint32_t timestamp_ms,
                               std::span<const uint8_t> data) {
    if (!is_open()) return kMp4CannotOpen;
    Mp4WriterState& s = *state_;
    if (s.failed) return kMp4CannotOpen;
    const bool video = is_video_codec(codec);
    if (!video && !is_audio_codec(codec)) return kMp4BadFormat;
    if (s.mode == WriterMode::kPrepared) {
        // The index exists already: the samples only follow it.
        if (!write_sample(*s.output, codec, data)) s.failed = true;
        return s.failed ? kMp4CannotOpen : kMp4Ok;
    }

    if (video) {
        if (s.video_codec != 0 && codec != s.video_codec) {
            return kMp4BadFormat;  // one track holds one codec
        }
    } else {
        if (s.video_codec == 0) return kMp4Ok;  // sound starts with the picture
        if (s.audio_codec == 0) {
            if (codec != kCodecAlaw && codec != kCodecUlaw && codec != kCodecImaAdpcm &&
                codec != kCodecAdpcm54 && codec != kCodecAac) {
                return kMp4BadFormat;
            }
        } else if (codec != s.audio_codec) {
            return kMp4BadFormat;
        }
    }
    if (data.empty()) return kMp4Ok;
    TrackState& track = video ? s.video : s.audio;
    // The first recorded picture is time 0 of the file.
    const uint32_t first_ms = s.video_codec ? s.first_video_timestamp : timestamp_ms;
    const int64_t relative_ms = int64_t(timestamp_ms) - int64_t(first_ms);
    if (relative_ms < 0 && track.sample_count == 0) return kMp4Ok;  // before the first picture

    uint64_t sample_size = data.size();
    bool key = false;
    if (codec == kCodecH264) {
        const H264Frame frame = scan_h264(s, data);
        if (frame.units == 0) return kMp4Ok;  // nothing to play
        sample_size = frame.sample_size;
        key = frame.key;
    } else if (codec == kCodecJpeg) {
        key = true;  // every JPEG picture stands alone
        if (s.width == 0) {
            if (const auto size = parse_jpeg_size(data)) {
                s.width = size->width;
                s.height = size->height;
            }
        }
    }
    if (sample_size > 0xFFFFFFFFu || s.sample_bytes + sample_size + 8 > kMaxMdatBytes) {
        return kMp4CannotOpen;  // beyond what the 32-bit sizes of the file can hold
    }
    if (video && s.video_codec == 0) {
        s.video_codec = codec;
        s.video.codec = codec;
        s.first_video_timestamp = timestamp_ms;
    }
    if (!video && s.audio_codec == 0) {
        s.audio_codec = codec;
        s.audio.codec = codec;
    }

    ByteStream& out = *s.output;
    if (s.mode == WriterMode::kFile && !s.mdat_started) {
        s.mdat_position = out.tell();
        BoxBuffer header;
        header.u32(0);
        header.fourcc("mdat");
        if (!out.write(header.view())) {
            s.failed = true;
            return kMp4CannotOpen;
        }
        s.mdat_started = true;
    }
    if (codec != s.chunk_codec && s.chunk_codec != 0) {
        close_chunk(is_video_codec(s.chunk_codec) ? s.video : s.audio);
    }
    place_in_time(track, relative_ms);
    track.sample_sizes.push_back(uint32_t(sample_size));
    if (codec != s.chunk_codec) {
        s.chunk_codec = codec;
        track.chunk_offsets.push_back(out.tell());
        ++track.chunk_count;
    }
    ++track.samples_in_chunk;
    ++track.sample_count;
    if (video && key && (codec == kCodecH264 || codec == kCodecJpeg)) {
        track.sync_samples.push_back(track.sample_count);
    }
    if (!write_sample(out, codec, data)) {
        s.failed = true;
        return kMp4CannotOpen;
    }
    s.sample_bytes += sample_size;
    return kMp4Ok;
}

int32_t Mp4Writer::write_video_frame(uint32_t codec, uint32_t timestamp_ms,
                                     std::span<const uint8_t> data) {
    if (!is_video_codec(codec)) return kMp4BadFormat;
    return write_frame(codec, timestamp_ms, data);
}

int32_t Mp4Writer::write_audio_frame(uint32_t codec, uint32_t timestamp_ms,
                                     std::span<const uint8_t> data) {
    if (!is_audio_codec(codec)) return kMp4BadFormat;
    return write_frame(codec, timestamp_ms, data);
}

}  // namespace veltro::mp4
