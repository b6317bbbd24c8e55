// Reading `moov`: the movie header and the sample tables of the tracks.
#include <algorithm>
#include <optional>

#include "veltro/media/mp4/box_buffer.h"
#include "veltro/media/mp4/mp4_file.h"
#include "veltro/media/mp4/reader_state.h"

namespace veltro::mp4 {
namespace {

// An index beyond these is a damaged file, not a recording.
constexpr uint64_t kMaxMoovBytes = 256u * 1024 * 1024;
// A stream's parameter sets take a few hundred bytes; they go before every
// key sample of a file that keeps them in the sample entry only.
constexpr size_t kMaxParameterSetBytes = 64 * 1024;
constexpr uint32_t kMaxSamples = 1u << 22;
// Boxes nest this deep at most in the files read here.
constexpr int kMaxSearchBoxes = 4096;

constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

struct Box {
    uint32_t type = 0;
    std::span<const uint8_t> body;
};

// Takes the next box off `rest`; false when none is left or it overruns.
bool next_box(std::span<const uint8_t>& rest, Box& box) {
    if (rest.size() < 8) return false;
    uint64_t size = load_be32(rest.data());
    box.type = load_be32(rest.data() + 4);
    size_t header = 8;
    if (size == 1) {
        if (rest.size() < 16) return false;
        size = uint64_t(load_be32(rest.data() + 8)) << 32 | load_be32(rest.data() + 12);
        header = 16;
    } else if (size == 0) {
        size = rest.size();
    }
    if (size < header || size > rest.size()) return false;
    box.body = rest.subspan(header, size_t(size) - header);
    rest = rest.subspan(size_t(size));
    return true;
}

std::optional<std::span<const uint8_t>> find_child(std::span<const uint8_t> parent, uint32_t type) {
    Box box;
    for (int i = 0; i < kMaxSearchBoxes && next_box(parent, box); ++i) {
        if (box.type == type) return box.body;
    }
    return std::nullopt;
}

// A reader of a box body that stops at its end.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool has(size_t n) const { return bytes_.size() - at_ >= n; }
    bool ok() const { return ok_; }
    uint8_t u8() { return has(1) ? bytes_[at_++] : fail8(); }
    uint32_t u32() {
        if (!has(4)) return fail8();
        const uint32_t v = load_be32(bytes_.data() + at_);
        at_ += 4;
        return v;
    }
    uint64_t u64() {
        const uint64_t high = u32();
        return high << 32 | u32();
    }
    void skip(size_t n) {
        if (has(n)) {
            at_ += n;
        } else {
            ok_ = false;
            at_ = bytes_.size();
        }
    }
    size_t left() const { return bytes_.size() - at_; }
    std::span<const uint8_t> rest() const { return bytes_.subspan(at_); }

private:
    uint8_t fail8() {
        ok_ = false;
        return 0;
    }
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// A table of `count` entries of `entry_bytes` that must fit in the box.
bool table_fits(const Cursor& c, uint32_t count, size_t entry_bytes) {
    return uint64_t(count) * entry_bytes <= c.left();
}

// The ES descriptor's expandable length (at most four bytes).
bool descriptor_length(Cursor& c, uint32_t& length) {
    length = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = c.u8();
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80)) return c.ok();
    }
    return c.ok();
}

bool check_esds(std::span<const uint8_t> esds) {
    Cursor c(esds);
    c.u32();  // version and flags
    uint32_t length = 0;
    if (c.u8() != 3 || !descriptor_length(c, length) || length < 20) return false;
    c.skip(3);  // ES ID, flags
    if (c.u8() != 4 || !descriptor_length(c, length) || length <= 12) return false;
    if (c.u8() != 0x40) return false;
    c.skip(12);
    if (c.u8() != 5 || !descriptor_length(c, length)) return false;
    c.skip(length);  // the decoder-specific information
    return c.ok();
}

// The parameter sets of an avcC record (after its five-byte head: the SPS
// count and SPS, then the PPS count and PPS, each with a 16-bit length),
// each behind a start code; false when the record overruns or holds more
// than any stream needs.
bool avcc_parameter_sets(std::span<const uint8_t> avcc, std::vector<uint8_t>& out) {
    Cursor c(avcc);
    c.skip(5);
    for (const uint8_t count_mask : {uint8_t{0x1F}, uint8_t{0xFF}}) {
        const uint32_t count = c.u8() & count_mask;
        for (uint32_t i = 0; i < count && c.ok(); ++i) {
            const uint32_t high = c.u8();
            const uint32_t length = high << 8 | c.u8();
            if (!c.has(length)) return false;
            const std::span<const uint8_t> unit = c.rest().first(length);
            if (out.size() + 4 + length > kMaxParameterSetBytes) return false;
            if (length > 0) {
                out.insert(out.end(), {0, 0, 0, 1});
                out.insert(out.end(), unit.begin(), unit.end());
            }
            c.skip(length);
        }
    }
    return c.ok();
}

// The codec of a sample entry; 0 for one this reader does not play, -1 for
// a damaged one. H.264 entries give their parameter sets.
int64_t entry_codec(std::span<const uint8_t> entry_body, uint32_t format,
                    std::vector<uint8_t>& parameter_sets) {
    switch (format) {
        case fourcc("avc1"): {
            constexpr size_t kVisualEntryBytes = 78;
            if (entry_body.size() < kVisualEntryBytes) return -1;
            if (auto avcc = find_child(entry_body.subspan(kVisualEntryBytes), fourcc("avcC"))) {
                // Samples carry four-byte lengths, turned back into start codes.
                if (avcc->size() < 5 || ((*avcc)[4] & 3) != 3) return -1;
                // Unreadable sets are left out: the samples may bring their own.
                if (!avcc_parameter_sets(*avcc, parameter_sets)) parameter_sets.clear();
            }
            return kCodecH264;
        }
        case fourcc("jpeg"):
            return kCodecJpeg;
        case fourcc("alaw"):
            return kCodecAlaw;
        case fourcc("mp4a"): {
            constexpr size_t kSoundEntryBytes = 28;
            if (entry_body.size() < kSoundEntryBytes) return -1;
            if (auto esds = find_child(entry_body.subspan(kSoundEntryBytes), fourcc("esds"))) {
                if (!check_esds(*esds)) return -1;
            }
            return kCodecAac;
        }
        case fourcc("ms\0\x02"):
            return kCodecImaAdpcm;
        case fourcc("ms\0\x11"):
            return kCodecAdpcm54;
        default:
            return 0;
    }
}

// Loads one trak's tables into `t`: false for a damaged track.
bool load_track(std::span<const uint8_t> trak, ReaderTrack& t) {
    const auto mdia = find_child(trak, fourcc("mdia"));
    if (!mdia) return false;
    const auto mdhd = find_child(*mdia, fourcc("mdhd"));
    const auto minf = find_child(*mdia, fourcc("minf"));
    if (!mdhd || !minf) return false;
    const auto stbl = find_child(*minf, fourcc("stbl"));
    if (!stbl) return false;
    {
        Cursor c(*mdhd);
        const uint8_t version = c.u8();
        c.skip(3 + (version == 1 ? 16 : 8));
        t.time_scale = c.u32();
        if (!c.ok() || t.time_scale == 0) return false;
    }

    const auto stsd = find_child(*stbl, fourcc("stsd"));
    const auto stts = find_child(*stbl, fourcc("stts"));
    const auto stsz = find_child(*stbl, fourcc("stsz"));
    const auto stsc = find_child(*stbl, fourcc("stsc"));
    auto stco = find_child(*stbl, fourcc("stco"));
    const auto co64 = stco ? std::nullopt : find_child(*stbl, fourcc("co64"));
    if (!stsd || !stts || !stsz || !stsc || (!stco && !co64)) return false;

    {
        Cursor c(*stsd);
        c.skip(8);  // version, flags, entry count
        std::span<const uint8_t> entries = c.rest();
        Box entry;
        if (!c.ok() || !next_box(entries, entry)) return false;
        const int64_t codec = entry_codec(entry.body, entry.type, t.parameter_sets);
        if (codec < 0) return false;
        t.codec = uint32_t(codec);
    }
    {
        Cursor c(*stts);
        c.skip(4);
        const uint32_t count = c.u32();
        if (!c.ok() || !table_fits(c, count, 8)) return false;
        t.time_to_sample.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t n = c.u32();
            t.time_to_sample.emplace_back(n, c.u32());
        }
    }
    if (const auto stss = find_child(*stbl, fourcc("stss"))) {
        Cursor c(*stss);
        c.skip(4);
        const uint32_t count = c.u32();
        if (!c.ok() || !table_fits(c, count, 4)) return false;
        t.has_sync_table = true;
        t.sync_samples.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            t.sync_samples.push_back(c.u32());
        std::sort(t.sync_samples.begin(), t.sync_samples.end());
    }
    {
        Cursor c(*stsz);
        c.skip(4);
        t.constant_size = c.u32();
        t.sample_count = c.u32();
        if (!c.ok() || t.sample_count > kMaxSamples) return false;
        if (t.constant_size == 0) {
            if (!table_fits(c, t.sample_count, 4)) return false;
            t.sizes.reserve(t.sample_count);
            for (uint32_t i = 0; i < t.sample_count; ++i)
                t.sizes.push_back(c.u32());
        }
    }
    {
        Cursor c(*stsc);
        c.skip(4);
        const uint32_t count = c.u32();
        if (!c.ok() || !table_fits(c, count, 12)) return false;
        t.sample_to_chunk.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            SampleToChunk e;
            e.first_chunk = c.u32();
            e.samples_per_chunk = c.u32();
            c.u32();
            // Runs start at chunk 1 and go up; every chunk holds samples.
            const uint32_t previous = i ? t.sample_to_chunk.back().first_chunk : 0;
            if (e.first_chunk <= previous || e.samples_per_chunk == 0) return false;
            if (i == 0 && e.first_chunk != 1) return false;
            t.sample_to_chunk.push_back(e);
        }
    }
    {
        Cursor c(co64 ? *co64 : *stco);
        c.skip(4);
        const uint32_t count = c.u32();
        if (!c.ok() || !table_fits(c, count, co64 ? 8 : 4)) return false;
        t.chunk_offsets.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            t.chunk_offsets.push_back(co64 ? c.u64() : c.u32());
    }
    return true;
}

}  // namespace

int32_t load_movie(Mp4ReaderState& s) {
    ByteStream& in = *s.input;
    s.file_length = in.size();
    // Top-level boxes: ftyp first, then moov wherever it is.
    bool have_ftyp = false;
    std::vector<uint8_t> moov;
    uint64_t at = 0;
    for (int i = 0; i < kMaxSearchBoxes && at + 8 <= s.file_length; ++i) {
        uint8_t header[16];
        if (!in.seek(int64_t(at), Whence::kStart) || in.read({header, 8}) != 8) break;
        uint64_t size = load_be32(header);
        const uint32_t type = load_be32(header + 4);
        uint64_t header_bytes = 8;
        if (size == 1) {
            if (in.read({header + 8, 8}) != 8) break;
            size = uint64_t(load_be32(header + 8)) << 32 | load_be32(header + 12);
            header_bytes = 16;
        } else if (size == 0) {
            size = s.file_length - at;
        }
        if (size < header_bytes || size > s.file_length - at) break;
        if (type == fourcc("ftyp")) have_ftyp = true;
        if (type == fourcc("moov")) {
            if (size - header_bytes > kMaxMoovBytes) return kMp4BadFormat;
            moov.resize(size_t(size - header_bytes));
            if (in.read(moov) != moov.size()) return kMp4BadFormat;
            break;
        }
        at += size;
    }
    if (!have_ftyp || moov.empty()) return kMp4BadFormat;

    const auto mvhd = find_child(moov, fourcc("mvhd"));
    if (!mvhd) return kMp4BadFormat;
    {
        Cursor c(*mvhd);
        const uint8_t version = c.u8();
        c.skip(3);
        uint64_t creation = 0;
        uint64_t duration = 0;
        uint32_t time_scale = 0;
        if (version == 1) {
            creation = c.u64();
            c.u64();
            time_scale = c.u32();
            duration = c.u64();
        } else {
            creation = c.u32();
            c.u32();
            time_scale = c.u32();
            duration = c.u32();
        }
        if (!c.ok() || time_scale == 0) return kMp4BadFormat;
        s.creation_time = uint32_t(std::min<uint64_t>(creation, 0xFFFFFFFFu));
        s.duration_ms = uint32_t(std::min<uint64_t>(duration * 1000 / time_scale, 0xFFFFFFFFu));
    }

    std::span<const uint8_t> rest(moov);
    Box box;
    for (int i = 0; i < kMaxSearchBoxes && next_box(rest, box); ++i) {
        if (box.type != fourcc("trak")) continue;
        ReaderTrack track;
        if (!load_track(box.body, track)) return kMp4BadFormat;
        ReaderTrack* slot = nullptr;
        if (is_video_codec(track.codec)) slot = &s.video;
        if (is_audio_codec(track.codec)) slot = &s.audio;
        if (slot && slot->codec == 0) *slot = std::move(track);
    }
    s.video.rewind();
    s.audio.rewind();
    return kMp4Ok;
}

}  // namespace veltro::mp4
