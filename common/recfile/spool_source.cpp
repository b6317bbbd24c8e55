// The remote-file source's reader operations: open (file session, data
// connection, spool file, download thread), reads and seeks on the spool
// file, close.
#include "zandor/session/remote_file_source.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "zandor/config/file_session.h"
#include "zandor/ctp/ctp_conn.h"
#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_codes.h"
#include "common/devtext/ctp_copy.h"
#include "zandor/common_names.h"
#include "platform/base/byte_order.h"
#include "zandor/session/media_exchange.h"
#include "zandor/session/remote_file_state.h"

namespace zandor {

namespace net = platform::net;

namespace {

constexpr uint32_t kDefaultSampleRate = 8000;
constexpr uint32_t kDefaultBitsPerSample = 16;
constexpr uint32_t kDefaultChannels = 1;

RemoteFileState* StateOf(void* handle) {
    return static_cast<RemoteFileState*>(handle);
}

bool DevicePeer(const CCtpConn& conn, net::Endpoint* peer) {
    const CCtpConn* c = &conn;
    while (c->command_fd() < 0 && c->parent())
        c = c->parent();
    if (c->command_fd() < 0) return false;
    net::Socket borrowed(c->command_fd());
    auto endpoint = net::peer_endpoint(borrowed);
    borrowed.release();
    if (!endpoint) return false;
    *peer = *endpoint;
    return true;
}

void StopFileSession(CCtpConn& conn, const std::string& session_id) {
    std::string body = "-sessid " + session_id + "\r\n\r\n";
    conn.ExecCommand("stopfilesess", &body);
}

// Creates the spool file exclusively, mode 0600, in the temporary folder.
bool CreateSpoolFile(std::string* path, int* fd) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::string pattern = (dir / "ZPFXXXXXX").string();
    const int made = ::mkstemp(pattern.data());
    if (made < 0) return false;
    *path = pattern;
    *fd = made;
    return true;
}

void ReadPlayfileReply(const std::string& body, FileInfo* info) {
    int32_t rate = kDefaultSampleRate;
    int32_t bits = kDefaultBitsPerSample;
    int32_t channels = kDefaultChannels;
    int32_t duration = static_cast<int32_t>(kRemoteDefaultDurationMs);
    int32_t start = 0;
    devtext::KeyTable keys[] = {
        {"nSamplesPerSec", devtext::kKeyInt, &rate, 0, nullptr},
        {"nBitPerSample", devtext::kKeyInt, &bits, 0, nullptr},
        {"nChannels", devtext::kKeyInt, &channels, 0, nullptr},
        {"dwDuration", devtext::kKeyInt, &duration, 0, nullptr},
        {"tmStart", devtext::kKeyInt, &start, 0, nullptr},
    };
    std::string text = body;
    CtpParseArgs(text.data(), keys, 5, kCtpArgsKeepOld);
    info->sample_rate = static_cast<uint32_t>(rate);
    info->bits_per_sample = static_cast<uint32_t>(bits);
    info->channels = static_cast<uint32_t>(channels);
    info->duration_ms = static_cast<uint32_t>(duration);
    info->start_time = static_cast<uint32_t>(start);
    info->end_time = info->start_time + info->duration_ms / 1000;
}

// Reads the header at the read position into the cache: 0, 1105 or 1107.
int CacheHeader(RemoteFileState& s) {
    if (s.header_cached) return 0;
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

int Open(const char* file_name, void** handle) {
    if (!handle || !*handle || !file_name) return kCtpInvalidParameter;
    const auto* param = static_cast<const RemoteOpenParam*>(*handle);
    if (!param->connection) return kCtpInvalidParameter;
    CCtpConn& conn = *param->connection;

    char session_id[kFileSessionIdSize] = {};
    int32_t length = 0;
    if (const int32_t r = CtpOpenFileSession(conn, file_name, session_id, &length)) return r;
    // The id goes back into "playfile" and "stopfilesess": it must not change
    // them. Such a session cannot even be stopped.
    if (!CtpIsSafeValue(session_id)) return kCtpBadBody;

    auto state = std::make_unique<RemoteFileState>();
    state->connection = param->connection;
    state->session_id = session_id;
    state->window = param->window;
    state->message = param->message;

    // From here on a failure ends the device's file session too.
    net::Endpoint peer;
    state->data_socket = net::tcp_socket();
    if (!DevicePeer(conn, &peer) || !state->data_socket ||
        net::connect_with_timeout(state->data_socket, peer,
                                  static_cast<uint32_t>(conn.timeout_ms())) != 0) {
        StopFileSession(conn, state->session_id);
        return kCtpHostDown;
    }

    state->info.sample_rate = kDefaultSampleRate;
    state->info.bits_per_sample = kDefaultBitsPerSample;
    state->info.channels = kDefaultChannels;
    state->info.duration_ms = kRemoteDefaultDurationMs;
    state->info.end_time = kRemoteDefaultDurationMs / 1000;
    MediaExchangeResult reply =
        MediaExchange(state->data_socket.fd(), "playfile",
                      "-sessid " + state->session_id + "\r\n\r\n", kMediaReplyTimeoutMs);
    if (reply.code == 0) {
        // A failed exchange is not an error: the defaults stand.
        ReadPlayfileReply(reply.body, &state->info);
        state->initial_bytes = std::move(reply.rest);
    }

    if (!CreateSpoolFile(&state->spool_path, &state->spool_fd)) {
        state->data_socket.close();
        StopFileSession(conn, state->session_id);
        return ZKF_ERR_CANNOT_OPEN;
    }
    state->thread = std::make_unique<RemoteDownloadThread>(*state);
    bool started = true;
    try {
        state->thread->Start();
    } catch (const CThreadException&) {
        started = false;
    }
    if (!started) {
        state->thread.reset();
        StopFileSession(conn, state->session_id);
        return ZKF_ERR_CANNOT_OPEN;
    }
    *handle = state.release();
    return 0;
}

int GetInfo(FileInfo* info, void* handle) {
    if (!info || !handle) return kCtpInvalidParameter;
    *info = StateOf(handle)->info;
    return 0;
}

int BufferedRange(uint32_t* timestamp_ms, uint32_t* bytes, void* handle) {
    if (!handle) return kCtpInvalidParameter;
    RemoteFileState& s = *StateOf(handle);
    std::lock_guard lock(s.mutex);
    if (timestamp_ms) *timestamp_ms = s.last_downloaded.timestamp_ms;
    if (bytes) *bytes = static_cast<uint32_t>(std::min<uint64_t>(s.written, 0xFFFFFFFFu));
    return 0;
}

int ReadFrameHeader(uint32_t* kind, uint32_t* timestamp_ms, uint32_t* flags, uint32_t* data_length,
                    void* handle) {
    if (!handle) return kCtpInvalidParameter;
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
    if (!handle || !length) return kCtpInvalidParameter;
    RemoteFileState& s = *StateOf(handle);
    std::lock_guard lock(s.mutex);
    if (const int r = CacheHeader(s)) return r;
    const RemoteRecordHeader h = s.cached;
    if (!buffer || *length < h.size) {
        *length = h.size;
        return ZKF_ERR_BUFFER_TOO_SMALL;
    }
    const uint64_t data_at = s.read_position + kRemoteRecordHeaderBytes;
    if (h.size > 0 && ::pread(s.spool_fd, buffer, h.size, static_cast<off_t>(data_at)) !=
                          static_cast<ssize_t>(h.size))
        return ZKF_ERR_END_OF_FILE;
    s.read_position = data_at + h.size;
    s.header_cached = false;
    if (kind) *kind = h.kind;
    if (timestamp_ms) *timestamp_ms = h.timestamp_ms;
    if (flags) *flags = h.flags;
    *length = h.size;
    return 0;
}

uint32_t Seek(uint32_t timestamp_ms, void* handle) {
    if (!handle) return 0;
    RemoteFileState& s = *StateOf(handle);
    std::lock_guard lock(s.mutex);
    s.header_cached = false;
    if (s.index.empty()) {
        s.read_position = 0;
        return 0;
    }
    const RemoteKeyFrame* target = &s.index.back();
    if (timestamp_ms <= s.last_downloaded.timestamp_ms) {
        // The last key frame before the target, else the first.
        auto after = std::lower_bound(
            s.index.begin(), s.index.end(), timestamp_ms,
            [](const RemoteKeyFrame& k, uint32_t t) { return k.timestamp_ms < t; });
        target = after == s.index.begin() ? &s.index.front() : &*(after - 1);
    }
    s.read_position = target->offset;
    return target->timestamp_ms;
}

void Close(void* handle) {
    if (!handle) return;
    std::unique_ptr<RemoteFileState> state(StateOf(handle));
    if (state->connection) StopFileSession(*state->connection, state->session_id);
    // The state's destructor ends the download and deletes the spool file.
}

const FileReaderOps kRemoteFileSourceOps = {
    nullptr,  // never chosen by file name
    &Open,   &GetInfo, &BufferedRange, &ReadFrameHeader, &ReadFrame,
    nullptr,  // no tags
    &Seek,   &Close,   nullptr,
};

}  // namespace

RemoteFileState::RemoteFileState() = default;

RemoteFileState::~RemoteFileState() {
    if (thread) thread->End();
    thread.reset();
    data_socket.close();
    if (spool_fd >= 0) ::close(spool_fd);
    if (!spool_path.empty()) ::unlink(spool_path.c_str());
}

const FileReaderOps* GetRemoteFileSourceOps() {
    return &kRemoteFileSourceOps;
}

std::string RemoteFileSpoolPath(void* handle) {
    return handle ? StateOf(handle)->spool_path : std::string();
}

uint32_t RemoteFileDownloadEnd(void* handle) {
    return handle ? StateOf(handle)->end.load() : kDownloadRunning;
}

bool RemoteFileDownloadFinished(void* handle) {
    return handle && StateOf(handle)->finished.load();
}

}  // namespace zandor
