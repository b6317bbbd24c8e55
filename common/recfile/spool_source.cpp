// The spool source's reader operations: reads and seeks on the spool file,
// close.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/devtext/ctp_codes.h"
#include "common/recfile/spool_state.h"
#include "platform/base/byte_order.h"

namespace recfile {

namespace {

RemoteFileState* StateOf(void* handle) {
    return static_cast<RemoteFileState*>(handle);
}

// Reads the header at the read position into the cache: 0, 1105 or 1107.
int CacheHeader(RemoteFileState& s) {
    // The caller holds the mutex. The cache spares a second pread when ReadFrame follows
    // ReadFrameHeader.
    if (s.header_cached) return 0;
    // Both values lie on record boundaries, so a position below written has a whole header behind
    // it.
    if (s.read_position >= s.written)
        return s.finished.load() ? ZKF_ERR_END_OF_FILE : ZKF_ERR_WAITING_FOR_FRAME;
    uint8_t bytes[kRemoteRecordHeaderBytes];
    if (::pread(s.spool_fd, bytes, sizeof bytes, static_cast<off_t>(s.read_position)) !=
        static_cast<ssize_t>(sizeof bytes))
        return ZKF_ERR_END_OF_FILE;
    s.cached = {platform::load_le32(bytes), platform::load_le32(bytes + 4), platform::load_le32(bytes + 8), platform::load_le32(bytes + 12)};
    s.header_cached = true;
    return 0;
}

int GetInfo(FileInfo* info, void* handle) {
    // Takes no lock: info is not among the fields the mutex guards, and the download thread only
    // reads it.
    if (!info || !handle) return devtext::kCtpInvalidParameter;
    *info = StateOf(handle)->info;
    return 0;
}

int BufferedRange(uint32_t* timestamp_ms, uint32_t* bytes, void* handle) {
    if (!handle) return devtext::kCtpInvalidParameter;
    RemoteFileState& s = *StateOf(handle);
    std::lock_guard lock(s.mutex);
    if (timestamp_ms) *timestamp_ms = s.last_downloaded.timestamp_ms;
    // The spool offset has 64 bits but the result 32, so from 4 GiB on it stays at 0xFFFFFFFF.
    if (bytes) *bytes = static_cast<uint32_t>(std::min<uint64_t>(s.written, 0xFFFFFFFFu));
    return 0;
}

// Peeks at the next record without moving the read position, so repeated calls give the same frame
// until ReadFrame or Seek moves on.
int ReadFrameHeader(uint32_t* kind, uint32_t* timestamp_ms, uint32_t* flags, uint32_t* data_length,
                    void* handle) {
    if (!handle) return devtext::kCtpInvalidParameter;
    RemoteFileState& s = *StateOf(handle);
    std::lock_guard lock(s.mutex);
    if (const int r = CacheHeader(s)) return r;
    if (kind) *kind = s.cached.kind;
    if (timestamp_ms) *timestamp_ms = s.cached.timestamp_ms;
    if (flags) *flags = s.cached.flags;
    if (data_length) *data_length = s.cached.size;
    return 0;
}

int ReadFrame(uint32_t* kind, uint32_t* timestamp_ms, uint8_t* buffer, uint32_t* length,
              uint32_t* flags, void* handle) {
    if (!handle || !length) return devtext::kCtpInvalidParameter;
    RemoteFileState& s = *StateOf(handle);
    std::lock_guard lock(s.mutex);
    if (const int r = CacheHeader(s)) return r;
    const RemoteRecordHeader h = s.cached;
    // A null buffer asks for the size. Neither the position nor the cached header changes, so the
    // caller can retry the same frame with a buffer of the returned length.
    if (!buffer || *length < h.size) {
        *length = h.size;
        return ZKF_ERR_BUFFER_TOO_SMALL;
    }
    const uint64_t data_at = s.read_position + kRemoteRecordHeaderBytes;
    // An empty frame needs no read. For others a short read counts as end of file and leaves the
    // position on this record.
    if (h.size > 0 && ::pread(s.spool_fd, buffer, h.size, static_cast<off_t>(data_at)) !=
                          static_cast<ssize_t>(h.size))
        return ZKF_ERR_END_OF_FILE;
    // Steps to the next record's header: from position 1000, a 100-byte frame leads to 1116. The
    // cached header belongs to the old position and must be dropped with it.
    s.read_position = data_at + h.size;
    s.header_cached = false;
    if (kind) *kind = h.kind;
    if (timestamp_ms) *timestamp_ms = h.timestamp_ms;
    if (flags) *flags = h.flags;
    *length = h.size;
    return 0;
}

// Returns the time stamp of the key frame it lands on, which may differ from the one asked for, or
// 0 when it falls back to the start of the spool.
uint32_t Seek(uint32_t timestamp_ms, void* handle) {
    if (!handle) return 0;
    RemoteFileState& s = *StateOf(handle);
    std::lock_guard lock(s.mutex);
    s.header_cached = false;
    if (s.index.empty()) {
        s.read_position = 0;
        return 0;
    }
    // For a time beyond what has been downloaded, the newest key frame is the closest place
    // available.
    const RemoteKeyFrame* target = &s.index.back();
    if (timestamp_ms <= s.last_downloaded.timestamp_ms) {
        // The last key frame before the target, else the first.
        auto after = std::lower_bound(
            s.index.begin(), s.index.end(), timestamp_ms,
            [](const RemoteKeyFrame& k, uint32_t t) { return k.timestamp_ms < t; });
        // With key frames at 0, 2000 and 4000 ms, a target of 3000 lands on 2000. A target of
        // exactly 2000 lands on 0, since lower_bound stops at the equal entry and the one before
        // it is taken. The search needs the index in time-stamp order.
        target = after == s.index.begin() ? &s.index.front() : &*(after - 1);
    }
    s.read_position = target->offset;
    return target->timestamp_ms;
}

void Close(void* handle) {
    if (!handle) return;
    // Takes ownership back from the handle, which is invalid after this call. The session ends
    // while the thread and the data socket still exist; the state is deleted on return.
    std::unique_ptr<RemoteFileState> state(StateOf(handle));
    if (state->end_session) state->end_session();
    // The state's destructor ends the download and deletes the spool file.
}

const FileReaderOps kSpoolSourceOps = {
    nullptr,  // never chosen by file name
    nullptr,  // the owner's
    &GetInfo, &BufferedRange, &ReadFrameHeader, &ReadFrame,
    nullptr,  // no tags
    &Seek,   &Close,   nullptr,
};

}  // namespace

// Constructor and destructor are defined out of line because RemoteDownloadThread is only
// forward-declared where the struct holds its unique_ptr.
RemoteFileState::RemoteFileState() = default;

RemoteFileState::~RemoteFileState() {
    // The thread is joined before the socket and the spool file are closed, as it uses both
    // descriptors until it ends.
    if (thread) thread->End();
    thread.reset();
    data_socket.close();
    if (spool_fd >= 0) ::close(spool_fd);
    if (!spool_path.empty()) ::unlink(spool_path.c_str());
}

const FileReaderOps* GetSpoolSourceOps() {
    return &kSpoolSourceOps;
}

bool CreateSpoolFile(const char* prefix, std::string* path, int* fd) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::string pattern = (dir / (std::string(prefix) + "XXXXXX")).string();
    // mkstemp replaces the six X in place, so pattern holds the real path afterwards. On failure
    // the outputs stay untouched.
    const int made = ::mkstemp(pattern.data());
    if (made < 0) return false;
    *path = pattern;
    *fd = made;
    return true;
}

std::string RemoteFileSpoolPath(void* handle) {
    return handle ? StateOf(handle)->spool_path : std::string();
}

uint32_t RemoteFileDownloadEnd(void* handle) {
    // A null handle reads as still running.
    return handle ? StateOf(handle)->end.load() : kDownloadRunning;
}

bool RemoteFileDownloadFinished(void* handle) {
    return handle && StateOf(handle)->finished.load();
}

}  // namespace recfile
