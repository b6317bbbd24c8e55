// .v264 reader: header, optional key-frame index and tag table, frame
// records of versions 259 and 258, resynchronisation on damaged records.
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/byte_order.h"
#include "common/recfile/stdio_file.h"
#include "common/recfile/v264_file.h"
#include "common/recfile/v264_format.h"

namespace recfile::v264 {

namespace {

// Time stamps count from the first video frame and offsets from the start of the file, as the
// writer stores them. ReaderSeek relies on ascending time order.
struct IndexEntry {
    uint32_t timestamp;
    uint32_t offset;
};

struct RecordHeader {
    uint32_t kind = 0;
    uint32_t timestamp = 0;
    uint32_t flags = 0;
    uint32_t data_length = 0;
};

// The stdio position belongs to this state: while `cached` is set, it stands on the first payload
// byte of the record in `cache`; otherwise the next header is looked for from there.
struct Reader {
    StdioFile file;
    uint64_t file_length = 0;
    uint32_t version = 0;
    uint32_t duration_ms = 0;
    std::array<uint8_t, kExtensionSize> extension{};
    uint64_t first_record = 0;
    bool index_known = false;
    uint64_t index_offset = 0;
    std::vector<IndexEntry> index;
    std::vector<uint8_t> tags;
    std::array<uint8_t, kHeaderSize> header{};
    bool cached = false;
    RecordHeader cache;
};

bool SeekTo(std::FILE* file, uint64_t position) {
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

uint64_t Tell(std::FILE* file) {
    const off_t position = ftello(file);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

bool ReadExact(std::FILE* file, void* out, size_t length) {
    return std::fread(out, 1, length, file) == length;
}

// A text field of the header as a terminated string of at most 31
// characters.
void CopyText(char (&out)[kTextSize], const uint8_t* field) {
    // A field filled to its last byte has no terminator, so the scan is bounded; stopping one byte
    // early leaves room for the zero that the memset adds.
    const size_t n = strnlen(reinterpret_cast<const char*>(field), kTextSize - 1);
    std::memcpy(out, field, n);
    std::memset(out + n, 0, kTextSize - n);
}

// Opens the file and checks its header (the steps shared by probe and open).
int OpenHeader(const char* file_name, StdioFile& file, std::array<uint8_t, kHeaderSize>& header,
               uint64_t& file_length) {
    if (!file_name) return ZKF_ERR_CANNOT_OPEN;
    file.reset(std::fopen(file_name, "rb"));
    if (!file) return ZKF_ERR_CANNOT_OPEN;
    if (fseeko(file.get(), 0, SEEK_END) != 0) return ZKF_ERR_CANNOT_OPEN;
    file_length = Tell(file.get());
    if (!SeekTo(file.get(), 0)) return ZKF_ERR_CANNOT_OPEN;
    // This read leaves the file right behind the header, where ReaderOpen goes on to read the
    // extension without a seek.
    if (!ReadExact(file.get(), header.data(), header.size())) return ZKF_ERR_BAD_FORMAT;
    if (std::memcmp(&header[kOffMagic], kMagic, 4) != 0) return ZKF_ERR_BAD_FORMAT;
    const uint32_t version = platform::load_le32(&header[kOffVersion]);
    if (platform::load_le32(&header[kOffHeaderSize]) != kHeaderSize ||
        (version != kVersion && version != kOldVersion))
        return ZKF_ERR_BAD_VERSION;
    return 0;
}

void FillInfo(FileInfo* info, const std::array<uint8_t, kHeaderSize>& h, uint64_t file_length) {
    *info = FileInfo{};
    info->tag7 = platform::load_le32(&h[kOffTag7]);
    CopyText(info->tag2, &h[kOffTag2]);
    CopyText(info->tag1, &h[kOffTag1]);
    info->tag4 = platform::load_le32(&h[kOffTag4]);
    CopyText(info->tag3, &h[kOffTag3]);
    info->start_time = platform::load_le32(&h[kOffStartTime]);
    info->end_time = platform::load_le32(&h[kOffEndTime]);
    info->file_length = static_cast<uint32_t>(std::min<uint64_t>(file_length, 0xFFFFFFFFu));
    // A recording cut off before WriterClose has no end time yet and reports a duration of 0.
    if (info->end_time != 0 && info->end_time > info->start_time) {
        // Widened before the multiplication: 5,000,000 seconds make 5,000,000,000 ms, which does
        // not fit 32 bits and is cut to 4,294,967,295 below.
        const uint64_t ms = uint64_t{info->end_time - info->start_time} * 1000;
        info->duration_ms = static_cast<uint32_t>(std::min<uint64_t>(ms, 0xFFFFFFFFu));
    }
    info->sample_rate = platform::load_le32(&h[kOffSampleRate]);
    info->bits_per_sample = platform::load_le32(&h[kOffBitsPerSample]);
    info->channels = platform::load_le32(&h[kOffChannels]);
}

// Reads a chunk body of `size` bytes; false on a short read or a size that
// runs past the end of the file.
bool ReadChunkBody(Reader& r, uint32_t size, std::vector<uint8_t>& out) {
    const uint64_t position = Tell(r.file.get());
    // The position is compared first so that the subtraction cannot wrap. Checking before the
    // resize keeps a damaged size field from asking for more memory than the file has bytes left.
    if (position > r.file_length || size > r.file_length - position) return false;
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ReadExact(r.file.get(), out.data(), size);
}

// A failure here does not fail the open; the reader goes on with what was loaded so far. Two
// passes accept the index and the tag table in either order, and an unknown id ends the loading.
void LoadChunks(Reader& r) {
    if (!SeekTo(r.file.get(), r.index_offset)) return;
    for (int chunk = 0; chunk < 2; ++chunk) {
        uint8_t head[8];
        if (!ReadExact(r.file.get(), head, sizeof head)) return;
        const uint32_t id = platform::load_le32(head);
        const uint32_t size = platform::load_le32(head + 4);
        std::vector<uint8_t> body;
        if (id == kChunkIndex) {
            if (!ReadChunkBody(r, size, body)) {
                r.index.clear();
                return;
            }
            // An incomplete last entry is dropped: 20 bytes give 2 entries of 8.
            const size_t count = body.size() / kIndexEntrySize;
            r.index.resize(count);
            for (size_t i = 0; i < count; ++i)
                r.index[i] = {platform::load_le32(&body[i * 8]), platform::load_le32(&body[i * 8 + 4])};
        } else if (id == kChunkTags) {
            if (!ReadChunkBody(r, size, body)) return;
            r.tags = std::move(body);
        } else {
            return;
        }
    }
}

// End of the records: the index when there is one, else the end of the file.
uint64_t RecordLimit(const Reader& r) {
    return r.index_known ? r.index_offset : r.file_length;
}

// The size field counts the bytes behind itself: time stamp, flags and payload. With 100 payload
// bytes it holds 108, and the record ends 8 + 108 = 116 bytes after its start. The sum is done in
// 64 bits, so a huge size cannot wrap back below the limit.
bool PlausibleRecord(const Reader& r, uint64_t position, uint32_t kind, uint32_t size) {
    return kind <= kLostKindAbove && size >= kRecordSizeBias &&
           position + kRecordSizeBias + size <= RecordLimit(r);
}

// Looks for the next record of kind 1 (bytes 01 00 00 00) from `from` on, in
// blocks that overlap by 4 bytes, and positions the file on its header.
bool Resync(Reader& r, uint64_t from, uint8_t (&raw)[kRecordHeaderSize]) {
    static constexpr uint8_t kPattern[4] = {1, 0, 0, 0};
    const uint64_t limit = RecordLimit(r);
    uint8_t block[kResyncBlock];
    uint64_t base = from;
    while (base + kRecordHeaderSize <= limit) {
        if (!SeekTo(r.file.get(), base)) return false;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kResyncBlock, limit - base));
        const size_t got = std::fread(block, 1, want, r.file.get());
        if (got < 4) return false;
        for (size_t i = 0; i + 4 <= got; ++i) {
            if (std::memcmp(block + i, kPattern, 4) != 0) continue;
            const uint64_t candidate = base + i;
            // On success the file stands on the payload, as after an ordinary header read. If the
            // candidate fails, the scan goes on in `block`, which this read does not touch, and
            // the next block is placed by its own seek.
            if (!SeekTo(r.file.get(), candidate) || !ReadExact(r.file.get(), raw, sizeof raw))
                return false;
            if (PlausibleRecord(r, candidate, platform::load_le32(raw), platform::load_le32(raw + 4))) return true;
        }
        if (got < want) return false;
        // Starts 0 to got - 4 have been tested, so the next block begins at got - 3: after 10
        // bytes, starts 0 to 6 are done and 7 comes next. A pattern across the border is still
        // found, and as `got` is at least 4, the scan moves forward.
        base += got - 3;
    }
    return false;
}

int ReadHeader259(Reader& r) {
    uint64_t position = Tell(r.file.get());
    // From the index on, the bytes are chunks, not records. Without an index, the end shows as a
    // failed header read below.
    if (r.index_known && position >= r.index_offset) return ZKF_ERR_END_OF_FILE;
    uint8_t raw[kRecordHeaderSize];
    if (!ReadExact(r.file.get(), raw, sizeof raw)) return ZKF_ERR_END_OF_FILE;
    // A kind above 100 means the position is lost; a size below 8 or one that
    // runs past the records is a damaged header as well.
    if (!PlausibleRecord(r, position, platform::load_le32(raw), platform::load_le32(raw + 4)) &&
        !Resync(r, position + 1, raw))
        return ZKF_ERR_END_OF_FILE;
    // The direct read and Resync both leave `raw` filled with a header that passed
    // PlausibleRecord, so the size is at least 8 and the subtraction below cannot wrap.
    r.cache.kind = platform::load_le32(raw);
    r.cache.data_length = platform::load_le32(raw + 4) - kRecordSizeBias;
    r.cache.timestamp = platform::load_le32(raw + 8);
    r.cache.flags = platform::load_le32(raw + 12);
    r.cached = true;
    return 0;
}

// Version 258: time stamp, u8 kind, [flags for video], data length.
struct Header258 {
    enum class Read { kWhole, kUnknownKind, kShort };
    Read read = Read::kShort;
    RecordHeader header;
    uint64_t data_start = 0;
    uint64_t data_end = 0;
};

// Seeks by itself, so it can look ahead at another record, but the caller must seek again before
// reading a payload. The data range is not compared with the file length here.
Header258 ReadHeader258At(Reader& r, uint64_t position) {
    Header258 h;
    // Room for the video form: 4 bytes time stamp, 1 kind, 4 flags, 4 length. The audio form has
    // no flags and takes 9 bytes.
    uint8_t raw[13];
    if (!SeekTo(r.file.get(), position) || !ReadExact(r.file.get(), raw, 5)) return h;
    const uint32_t kind = raw[4];
    const bool video = IsVideoKind(kind);
    if (!video && !IsAudioKind(kind)) {
        h.read = Header258::Read::kUnknownKind;
        return h;
    }
    const size_t rest = video ? 8 : 4;
    if (!ReadExact(r.file.get(), raw + 5, rest)) return h;
    h.read = Header258::Read::kWhole;
    h.header.timestamp = platform::load_le32(raw);
    h.header.kind = kind;
    h.header.flags = video ? platform::load_le32(raw + 5) : ZKF_FLAG_KEY;
    // The length is the last field of the header: at 5 + 8 - 4 = 9 for video and at 5 + 4 - 4 = 5
    // for audio.
    h.header.data_length = platform::load_le32(raw + 5 + rest - 4);
    h.data_start = position + 5 + rest;
    h.data_end = h.data_start + h.header.data_length;
    return h;
}

// Records of unknown kinds are stepped over a byte at a time. A record at
// the expected position is taken as it stands; one found by stepping must
// also fit in the file and end where the file ends or another record of a
// known kind begins, so that payload bytes that happen to look like a header
// are not handed out as a frame.
int ReadHeader258(Reader& r) {
    uint64_t position = Tell(r.file.get());
    bool stepping = false;
    for (;; ++position) {
        const Header258 h = ReadHeader258At(r, position);
        if (h.read == Header258::Read::kShort) return ZKF_ERR_END_OF_FILE;
        if (h.read == Header258::Read::kUnknownKind) {
            stepping = true;
            continue;
        }
        if (h.data_end > r.file_length) {
            // A record cut short at the end of the file is its end, not
            // damage to step over.
            if (!stepping) return ZKF_ERR_END_OF_FILE;
            // While stepping, a length that runs past the file just shows that these bytes were no
            // header.
            continue;
        }
        if (stepping && h.data_end != r.file_length &&
            ReadHeader258At(r, h.data_end).read != Header258::Read::kWhole) {
            continue;
        }
        // The look at the following record may have moved the file, and ReaderReadFrame reads the
        // payload from the current position.
        if (!SeekTo(r.file.get(), h.data_start)) return ZKF_ERR_END_OF_FILE;
        r.cache = h.header;
        r.cached = true;
        return 0;
    }
}

// Keeps a header that was already read, so ReaderReadFrameHeader can be called repeatedly and then
// followed by ReaderReadFrame for the same record.
int EnsureHeader(Reader& r) {
    if (r.cached) return 0;
    return r.version == kOldVersion ? ReadHeader258(r) : ReadHeader259(r);
}

}  // namespace

int ReaderProbe(const char* file_name, FileInfo* info) {
    if (info) *info = FileInfo{};
    StdioFile file;
    std::array<uint8_t, kHeaderSize> header{};
    uint64_t file_length = 0;
    if (const int rc = OpenHeader(file_name, file, header, file_length)) return rc;
    if (info) FillInfo(info, header, file_length);
    return 0;
}

// On success the caller owns the handle and ends it with ReaderClose; on failure `*handle` is left
// as it was.
int ReaderOpen(const char* file_name, void** handle) {
    if (!handle) return ZKF_ERR_CANNOT_OPEN;
    auto r = std::unique_ptr<Reader>(new (std::nothrow) Reader);
    if (!r) return ZKF_ERR_CANNOT_OPEN;
    if (const int rc = OpenHeader(file_name, r->file, r->header, r->file_length)) return rc;
    r->version = platform::load_le32(&r->header[kOffVersion]);
    const uint32_t start = platform::load_le32(&r->header[kOffStartTime]);
    const uint32_t end = platform::load_le32(&r->header[kOffEndTime]);
    const uint64_t duration = end > start ? uint64_t{end - start} * 1000 : 0;
    r->duration_ms =
        duration == 0 ? 1000 : static_cast<uint32_t>(std::min<uint64_t>(duration, 0xFFFFFFFFu));
    // Version 258 gives the extension's size; only its 64-byte block is kept.
    const uint32_t extension_size =
        r->version == kVersion ? kExtensionSize : platform::load_le32(&r->header[kOffExtensionSize]);
    // An extension of 20 bytes fills 20 and leaves the rest zero; one of 200 bytes is cut to 64.
    // The first record still lies behind the full stated size.
    const size_t kept = std::min<uint32_t>(extension_size, kExtensionSize);
    if (std::fread(r->extension.data(), 1, kept, r->file.get()) != kept) r->extension.fill(0);
    r->first_record = uint64_t{kHeaderSize} + extension_size;
    if (r->version == kVersion) {
        const uint32_t present = platform::load_le32(&r->extension[kExtIndexPresent]);
        const uint32_t offset = platform::load_le32(&r->extension[kExtIndexOffset]);
        // An index position before the first record or past the end of the file is ignored. The
        // file then opens without index and tags, its records run to the end of the file, and
        // seeking goes to the first record.
        if (present != 0 && offset >= r->first_record && offset <= r->file_length) {
            r->index_known = true;
            r->index_offset = offset;
            LoadChunks(*r);
        }
    }
    // Reading the extension and the chunks has moved the file, while the first header is read from
    // the current position.
    if (!SeekTo(r->file.get(), r->first_record)) return ZKF_ERR_CANNOT_OPEN;
    *handle = r.release();
    return 0;
}

int ReaderGetInfo(FileInfo* info, void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !info) return ZKF_ERR_CANNOT_OPEN;
    FillInfo(info, r->header, r->file_length);
    return 0;
}

int ReaderReadFrameHeader(uint32_t* kind, uint32_t* timestamp_ms, uint32_t* flags,
                          uint32_t* data_length, void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r) return ZKF_ERR_END_OF_FILE;
    if (const int rc = EnsureHeader(*r)) return rc;
    if (kind) *kind = r->cache.kind;
    if (timestamp_ms) *timestamp_ms = r->cache.timestamp;
    if (flags) *flags = r->cache.flags;
    if (data_length) *data_length = r->cache.data_length;
    return 0;
}

int ReaderReadFrame(uint32_t* kind, uint32_t* timestamp_ms, uint8_t* buffer, uint32_t* length,
                    uint32_t* flags, void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !length) return ZKF_ERR_END_OF_FILE;
    if (const int rc = EnsureHeader(*r)) return rc;
    const RecordHeader h = r->cache;
    if (kind) *kind = h.kind;
    if (timestamp_ms) *timestamp_ms = h.timestamp;
    if (flags) *flags = h.flags;
    // The record stays cached and its payload unread, so the caller can retry: given 4096 bytes
    // for a payload of 5000, `length` becomes 5000, and a call with a larger buffer gets the same
    // frame.
    if (h.data_length > 0 && (!buffer || *length < h.data_length)) {
        *length = h.data_length;
        return ZKF_ERR_BUFFER_TOO_SMALL;
    }
    if (!IsReadableKind(h.kind)) return ZKF_ERR_END_OF_FILE;
    if (!ReadExact(r->file.get(), buffer, h.data_length)) return ZKF_ERR_END_OF_FILE;
    // The file now stands behind the payload, where the next header is expected.
    r->cached = false;
    *length = h.data_length;
    return 0;
}

// Answers from the header and the tag table held in memory, so the read position and a cached
// record are unaffected. An offset of 0 from the lookup helpers means that the tag is not of their
// group.
int ReaderReadTag(uint32_t tag, const char* name, void* buffer, uint32_t* length, void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !length) return ZKF_ERR_NO_TAG;
    auto* out = static_cast<uint8_t*>(buffer);
    if (const uint32_t offset = TextTagOffset(tag)) {
        const char* field = reinterpret_cast<const char*>(&r->header[offset]);
        const size_t n = strnlen(field, kTextSize);
        if (n == 0) {
            if (out && *length >= 1) out[0] = 0;
            *length = 1;
            return 0;
        }
        // The text and its terminator must fit.
        if (!out || *length < kTextSize || *length < n + 1) {
            *length = kTextSize + 1;
            // With 32 bytes a text of 31 characters passes, but one of 32 does not. The reported
            // 33 is enough for both.
            return ZKF_ERR_BUFFER_TOO_SMALL;
        }
        // The whole field as reported (text, then zeros up to its 33 bytes)
        // as far as the buffer holds it: nothing of an earlier read stays.
        const size_t whole = std::min<size_t>(*length, kTextSize + 1);
        std::memcpy(out, field, n);
        std::memset(out + n, 0, whole - n);
        *length = kTextSize + 1;
        return 0;
    }
    if (const uint32_t offset = ValueTagOffset(tag)) {
        if (!out || *length < 4) {
            *length = 4;
            // A null buffer is a question for the size and succeeds, unlike for a text tag that is
            // set.
            return out ? ZKF_ERR_BUFFER_TOO_SMALL : 0;
        }
        const uint32_t value = platform::load_le32(&r->header[offset]);
        std::memcpy(out, &value, 4);
        *length = 4;
        return 0;
    }
    if (tag != ZKF_TAG_NAMED || !name) return ZKF_ERR_NO_TAG;
    // Entries: name, NUL, u32 length, data; a damaged entry ends the table.
    const std::vector<uint8_t>& t = r->tags;
    size_t p = 0;
    while (p < t.size()) {
        const auto* entry_name = reinterpret_cast<const char*>(&t[p]);
        const size_t name_length = strnlen(entry_name, t.size() - p);
        // A name without its NUL makes `name_length` reach the end of the table, so this test also
        // ends the walk there. For the name "ab" at 0 with 3 data bytes, the length is at 3, the
        // data at 7 and the next entry at 10.
        if (p + name_length + 1 + 4 > t.size()) break;
        const size_t data_at = p + name_length + 1 + 4;
        const uint32_t data_length = platform::load_le32(&t[p + name_length + 1]);
        if (data_length > t.size() - data_at) break;
        // The first entry of that name wins; the writer appends repeated names without replacing
        // earlier ones.
        if (std::strlen(name) == name_length && std::memcmp(name, entry_name, name_length) == 0) {
            if (data_length > 0 && (!out || *length < data_length)) {
                *length = data_length;
                return ZKF_ERR_BUFFER_TOO_SMALL;
            }
            if (data_length > 0) std::memcpy(out, &t[data_at], data_length);
            // The added zero is written if the buffer has room behind the data, while the reported
            // length counts it either way: 3 data bytes report 4.
            if (out && *length > data_length) out[data_length] = 0;
            *length = data_length + 1;
            return 0;
        }
        p = data_at + data_length;
    }
    return ZKF_ERR_NO_TAG;
}

uint32_t ReaderSeek(uint32_t timestamp_ms, void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r) return 0;
    // A cached header belongs to the old position; kept, it would be paired with payload bytes
    // from the new one.
    r->cached = false;
    if (r->version != kVersion || r->index.empty()) {
        SeekTo(r->file.get(), r->first_record);
        return 0;
    }
    // The last entry at or before the target; the first when all are after.
    auto it = std::upper_bound(r->index.begin(), r->index.end(), timestamp_ms,
                               [](uint32_t ts, const IndexEntry& e) { return ts < e.timestamp; });
    // With entries at 0, 2000 and 4000, a target of 3000 finds 4000 as the first later entry and
    // steps back to 2000. The caller gets that entry's time, not the target.
    const IndexEntry& entry = (it == r->index.begin()) ? r->index.front() : *std::prev(it);
    SeekTo(r->file.get(), entry.offset);
    return entry.timestamp;
}

void ReaderClose(void* handle) {
    delete static_cast<Reader*>(handle);
}

}  // namespace recfile::v264
