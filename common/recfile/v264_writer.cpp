// .v264 writer: header, frame records, then the key-frame index and the tag
// table at close.
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "platform/base/debug.h"
#include "platform/base/byte_order.h"
#include "common/recfile/stdio_file.h"
#include "common/recfile/v264_file.h"
#include "common/recfile/v264_format.h"

namespace recfile::v264 {

namespace {

// Bytes reserved up front, not limits: 4000 hold 500 index entries of 8 bytes, and both vectors
// can grow beyond.
constexpr size_t kIndexCapacity = 4000;
constexpr size_t kTagCapacity = 2000;
constexpr size_t kWriteBufferBytes = 256 * 1024;
// Record offsets are 32-bit in the index and the extension.
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFull;

// The index and tag vectors hold bytes already in file form, ready to be written as chunk bodies.
// `position` counts the bytes written and supplies the record offsets for the index.
struct Writer {
    StdioFile file;
    bool failed = false;  // a write failed: the file is incomplete
    bool first_video_pending = true;
    bool first_audio_pending = true;
    uint32_t first_video_ts = 0;
    uint32_t first_audio_ts = 0;
    uint32_t last_video_ts = 0;
    uint32_t last_audio_ts = 0;
    uint32_t audio_offset = 0;
    uint32_t mode_flags = 0;
    uint64_t position = 0;
    std::vector<uint8_t> index;
    std::vector<uint8_t> tags;
    std::array<uint8_t, kHeaderSize> header{};
};

// A failure is sticky: later calls write nothing, so callers may issue several writes and test
// `failed` once. A zero length skips fwrite, which lets empty frames and chunks pass a null
// pointer.
bool WriteBytes(Writer& w, const void* data, size_t length) {
    if (w.failed) return false;
    if (length > 0 && std::fwrite(data, 1, length, w.file.get()) != length) {
        platform::debug_log("v264: write failed: %s", std::strerror(errno));
        w.failed = true;
        return false;
    }
    w.position += length;
    return true;
}

}  // namespace

int WriterCreate(const char* file_name, uint32_t mode_flags, void** handle) {
    if (!file_name || !handle) return 0;
    *handle = nullptr;
    auto w = std::unique_ptr<Writer>(new (std::nothrow) Writer);
    if (!w) return 0;
    w->file.reset(std::fopen(file_name, "wb"));
    if (!w->file) return 0;
    // The buffer has to be set before the first other operation on the stream.
    std::setvbuf(w->file.get(), nullptr, _IOFBF, kWriteBufferBytes);
    w->mode_flags = mode_flags;
    auto& h = w->header;
    std::memcpy(&h[kOffMagic], kMagic, 4);
    platform::store_le32(&h[kOffHeaderSize], kHeaderSize);
    platform::store_le32(&h[kOffVersion], kVersion);
    platform::store_le32(&h[kOffModeFlags], mode_flags);
    platform::store_le32(&h[kOffStartTime], static_cast<uint32_t>(std::time(nullptr)));
    platform::store_le32(&h[kOffSampleRate], kDefaultSampleRate);
    platform::store_le32(&h[kOffBitsPerSample], kDefaultBitsPerSample);
    platform::store_le32(&h[kOffChannels], kDefaultChannels);
    platform::store_le32(&h[kOffExtensionSize], kExtensionSize);
    // Until WriterClose rewrites it, the zero extension tells the reader that there is no index,
    // so a recording that was cut off can still be opened.
    const std::array<uint8_t, kExtensionSize> extension{};
    try {
        w->index.reserve(kIndexCapacity);
        w->tags.reserve(kTagCapacity);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    WriteBytes(*w, h.data(), h.size());
    WriteBytes(*w, extension.data(), extension.size());
    if (w->failed || std::fflush(w->file.get()) != 0) return 0;
    *handle = w.release();
    return 1;
}

int WriterWriteFrame(uint32_t kind, uint32_t timestamp_ms, const uint8_t* data, uint32_t length,
                     uint32_t flags, void* handle) {
    auto* w = static_cast<Writer*>(handle);
    if (!w || w->failed) return 0;
    if (length > 0 && !data) return 0;
    uint32_t relative = timestamp_ms;
    if (IsVideoKind(kind)) {
        if (w->first_video_pending) {
            w->first_video_pending = false;
            w->first_video_ts = timestamp_ms;
        }
        w->last_video_ts = timestamp_ms;
        // Unsigned subtraction carries over a wrap of the clock: a first stamp of 4294967000 and a
        // later one of 500 give 796.
        relative = timestamp_ms - w->first_video_ts;
    } else if (IsAudioKind(kind)) {
        if (w->first_video_pending) return 1;  // audio waits for the first video frame
        if (w->first_audio_pending) {
            w->first_audio_pending = false;
            // Of the two wrapped distances, the smaller is the real gap, so the clocks count as
            // far apart when both reach the limit. If so, with the last video at 9000 and the
            // first audio at 700000, the offset maps audio at 700040 to 9040.
            const uint32_t ahead = timestamp_ms - w->last_video_ts;
            const uint32_t behind = w->last_video_ts - timestamp_ms;
            const bool far = ahead >= kAudioShiftMs && behind >= kAudioShiftMs;
            w->audio_offset = far ? w->last_video_ts - timestamp_ms : 0;
            w->first_audio_ts = timestamp_ms;
        }
        w->last_audio_ts = timestamp_ms;
        relative = timestamp_ms + w->audio_offset - w->first_video_ts;
    }
    // Audio 20 ms before the first video frame gives 4294967276 and is refused, as it would
    // otherwise be stored as a time far in the future.
    if (relative >= 0xFFFF0001u) return 0;  // up to 65535 ms before the first video frame
    const uint64_t record_bytes = uint64_t{kRecordHeaderSize} + length;
    // Refused without setting `failed`, so the file can still be closed properly. The limit also
    // keeps `length + kRecordSizeBias` below from wrapping.
    if (w->position + record_bytes > kMaxFileBytes) return 0;

    const uint64_t record_position = w->position;
    uint8_t record[kRecordHeaderSize];
    platform::store_le32(record + 0, kind);
    platform::store_le32(record + 4, length + kRecordSizeBias);
    platform::store_le32(record + 8, relative);
    platform::store_le32(record + 12, flags);
    // The index takes the same relative time as the record, so the time returned by ReaderSeek
    // matches the frame read next.
    if (IsVideoKind(kind) && (flags & ZKF_FLAG_KEY)) {
        try {
            platform::append_le32(w->index, relative);
            platform::append_le32(w->index, static_cast<uint32_t>(record_position));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    if (!WriteBytes(*w, record, sizeof record) || !WriteBytes(*w, data, length)) return 0;
    return 1;
}

// Changes memory alone; header fields and named tags reach the file in WriterClose, so they can be
// set at any point before it.
int WriterWriteTag(uint32_t tag, const char* name, const void* data, uint32_t length,
                   void* handle) {
    auto* w = static_cast<Writer*>(handle);
    if (!w) return 0;
    if (const uint32_t offset = TextTagOffset(tag)) {
        const char* text = static_cast<const char*>(data);
        // A text of 32 characters fills the field without a terminator, which the reader allows
        // for. Null data clears the field.
        const size_t n = text ? strnlen(text, std::min<uint32_t>(length, kTextSize)) : 0;
        std::memset(&w->header[offset], 0, kTextSize);
        if (n) std::memcpy(&w->header[offset], text, n);
        return 1;
    }
    if (const uint32_t offset = ValueTagOffset(tag)) {
        if (!data || length < 4) return 0;
        uint32_t value;
        std::memcpy(&value, data, 4);
        platform::store_le32(&w->header[offset], value);
        return 1;
    }
    if (tag != ZKF_TAG_NAMED || !name || (length > 0 && !data)) return 0;
    const size_t name_length = std::strlen(name);
    const auto* bytes = static_cast<const uint8_t*>(data);
    try {
        // The copied NUL marks where the name ends when the reader walks the table.
        w->tags.insert(w->tags.end(), name, name + name_length + 1);
        platform::append_le32(w->tags, length);
        w->tags.insert(w->tags.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Frees the handle whatever the result. The chunks go out first, then the header and extension
// that point to them.
int WriterClose(void* handle) {
    std::unique_ptr<Writer> w(static_cast<Writer*>(handle));
    if (!w) return 0;
    const uint64_t chunks_position = w->position;
    // The 16 bytes are the two chunk headers. If the chunks do not fit, they are left out and the
    // extension states no index; the records stay readable.
    const bool chunks_fit =
        chunks_position + 16 + w->index.size() + w->tags.size() <= kMaxFileBytes;
    uint8_t chunk[8];
    if (chunks_fit) {
        platform::store_le32(chunk, kChunkIndex);
        platform::store_le32(chunk + 4, static_cast<uint32_t>(w->index.size()));
        WriteBytes(*w, chunk, 8);
        WriteBytes(*w, w->index.data(), w->index.size());
        platform::store_le32(chunk, kChunkTags);
        platform::store_le32(chunk + 4, static_cast<uint32_t>(w->tags.size()));
        WriteBytes(*w, chunk, 8);
        WriteBytes(*w, w->tags.data(), w->tags.size());
    }
    const uint32_t start = platform::load_le32(&w->header[kOffStartTime]);
    // Whole seconds of video: stamps from 1000 to 61500 add 60. Without video the end equals the
    // start, which the reader reports as a duration of 0.
    platform::store_le32(&w->header[kOffEndTime], start + (w->last_video_ts - w->first_video_ts) / 1000);
    uint8_t extension[8];
    platform::store_le32(extension + kExtIndexPresent, chunks_fit ? 1 : 0);
    platform::store_le32(extension + kExtIndexOffset, chunks_fit ? static_cast<uint32_t>(chunks_position) : 0);
    if (!w->failed && std::fseek(w->file.get(), 0, SEEK_SET) != 0) w->failed = true;
    WriteBytes(*w, w->header.data(), w->header.size());
    WriteBytes(*w, extension, sizeof extension);
    bool ok = !w->failed;
    // Buffered bytes may be written only now, so the result of fclose counts too. Releasing the
    // pointer first prevents a second close by the destructor.
    if (std::fclose(w->file.release()) != 0) ok = false;
    return ok ? 1 : 0;
}

}  // namespace recfile::v264
