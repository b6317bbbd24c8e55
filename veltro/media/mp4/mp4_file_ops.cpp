// The recording-file operation tables over Mp4Writer and Mp4Reader.
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "veltro/media/mp4/mp4_file.h"

namespace veltro::mp4 {
namespace {

// Index-only writers handed out and not freed yet: a handle given back to
// create must be one of them (never an arbitrary address).
std::mutex g_index_lock;
std::unordered_set<Mp4Writer*> g_index_writers;

constexpr uintptr_t kCreateIndexOnly = 1;
constexpr uintptr_t kCreateIndexFirst = 2;

// `*handle` is input and output at once: 0, 1 and 2 select a mode, and any other value is taken as
// an index-only writer from an earlier call. It is set only when a new writer was made, so after
// an error the caller's value is unchanged.
int writer_create(const char* path, uint32_t /*unused*/, void** handle) {
    if (!handle) return kMp4CannotOpen;
    const uintptr_t selector = reinterpret_cast<uintptr_t>(*handle);
    if (selector == kCreateIndexOnly) {
        auto* writer = new Mp4Writer;
        writer->open_index_only();
        std::lock_guard lock(g_index_lock);
        g_index_writers.insert(writer);
        *handle = writer;
        return kMp4Ok;
    }
    if (selector != 0 && selector != kCreateIndexFirst) {
        auto* writer = static_cast<Mp4Writer*>(*handle);
        {
            std::lock_guard lock(g_index_lock);
            // The lookup compares the address alone, so an unknown value is refused before
            // anything is read through it.
            if (!g_index_writers.count(writer)) return kMp4CannotOpen;
        }
        if (!path) return kMp4CannotOpen;
        const int32_t rc = writer->write_prepared(path);
        // Once its header block is written the writer is an ordinary open file, and leaving the
        // set makes the next writer_close free it. After a failure it stays in the set, so the
        // caller can try another path with the same handle.
        if (rc == kMp4Ok) {
            std::lock_guard lock(g_index_lock);
            g_index_writers.erase(writer);
        }
        return rc;
    }
    if (!path) return kMp4CannotOpen;
    auto* writer = new Mp4Writer;
    const int32_t rc =
        selector == kCreateIndexFirst ? writer->open_index_first(path) : writer->open(path);
    if (rc != kMp4Ok) {
        delete writer;
        return rc;
    }
    *handle = writer;
    return kMp4Ok;
}

int writer_write_frame(uint32_t codec, uint32_t timestamp_ms, const uint8_t* data, uint32_t length,
                       uint32_t /*key*/, void* handle) {
    // A null `data` is accepted only together with a length of 0.
    if (!handle || (!data && length)) return kMp4CannotOpen;
    return static_cast<Mp4Writer*>(handle)->write_frame(codec, timestamp_ms, {data, length});
}

int writer_write_tag(uint32_t, const char*, const void*, uint32_t, void*) {
    return kMp4Ok;
}

// An index-only handle passes here twice. The first close finds it open, builds the header block
// and keeps the object; close() makes is_open() false, so the second call falls through and
// deletes it. Other handles, including one that went through write_prepared, are deleted at the
// first call.
int writer_close(void* handle) {
    if (!handle) return kMp4Ok;
    auto* writer = static_cast<Mp4Writer*>(handle);
    {
        std::lock_guard lock(g_index_lock);
        if (g_index_writers.count(writer) && writer->is_open()) {
            // Kept for the create that writes its header block.
            return writer->close();
        }
        // Does nothing for writers that were never in the set or have left it.
        g_index_writers.erase(writer);
    }
    // For an index-only writer that is already closed this returns 0 without further work.
    const int32_t rc = writer->close();
    delete writer;
    return rc;
}

// Opens the file with a reader that lives only for this call, so no handle is left to close.
int reader_probe(const char* path, FileInfo* info) {
    if (!path) return kMp4CannotOpen;
    Mp4Reader reader;
    const int32_t rc = reader.open(path);
    if (rc == kMp4Ok && info) *info = reader.info();
    return rc;
}

int reader_open(const char* path, void** handle) {
    if (!path || !handle) return kMp4CannotOpen;
    auto* reader = new Mp4Reader;
    const int32_t rc = reader->open(path);
    if (rc != kMp4Ok) {
        delete reader;
        return rc;
    }
    *handle = reader;
    return kMp4Ok;
}

int reader_get_info(FileInfo* info, void* handle) {
    if (info && handle) *info = static_cast<Mp4Reader*>(handle)->info();
    return kMp4Ok;
}

int reader_read_frame_header(uint32_t* codec, uint32_t* timestamp_ms, uint32_t* key, uint32_t* size,
                             void* handle) {
    // A missing handle counts as the end of the file, which stops a caller's read loop.
    if (!handle) return kMp4EndOfFile;
    Mp4Reader::FrameHeader header;
    const int32_t rc = static_cast<Mp4Reader*>(handle)->peek(header);
    if (rc != kMp4Ok) return rc;
    if (codec) *codec = header.codec;
    if (timestamp_ms) *timestamp_ms = header.timestamp_ms;
    if (key) *key = header.key ? ZKF_FLAG_KEY : 0;
    if (size) *size = header.size;
    return kMp4Ok;
}

// `*length` carries the buffer's capacity in and the sample's size out. With 1104 it holds the
// size needed while the other outputs stay untouched; with 1101 or 1105 it is not changed.
int reader_read_frame(uint32_t* codec, uint32_t* timestamp_ms, uint8_t* buffer, uint32_t* length,
                      uint32_t* key, void* handle) {
    if (!handle || !length) return kMp4EndOfFile;
    Mp4Reader::FrameHeader header;
    const int32_t rc = static_cast<Mp4Reader*>(handle)->read(
        header, {buffer, buffer ? size_t(*length) : size_t(0)});
    if (rc == kMp4Ok || rc == kMp4BufferTooSmall) *length = header.size;
    if (rc != kMp4Ok) return rc;
    if (codec) *codec = header.codec;
    if (timestamp_ms) *timestamp_ms = header.timestamp_ms;
    if (key) *key = header.key ? ZKF_FLAG_KEY : 0;
    return kMp4Ok;
}

int reader_read_tag(uint32_t, const char*, void*, uint32_t* length, void*) {
    if (length) *length = 0;
    return kMp4Ok;
}

uint32_t reader_seek(uint32_t time_ms, void* handle) {
    return handle ? static_cast<Mp4Reader*>(handle)->seek(time_ms) : 0;
}

void reader_close(void* handle) {
    delete static_cast<Mp4Reader*>(handle);
}

// The entries are matched by position, so their order must follow the fields of FileWriterOps and
// FileReaderOps.
const Mp4FileOps kOps = {
    {writer_create, writer_write_frame, writer_write_tag, writer_close},
    {reader_probe, reader_open, reader_get_info, nullptr, reader_read_frame_header,
     reader_read_frame, reader_read_tag, reader_seek, reader_close, nullptr},
};

}  // namespace

const Mp4FileOps* GetMp4FileOps() {
    return &kOps;
}

}  // namespace veltro::mp4
