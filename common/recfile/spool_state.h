// A recording that arrives over a TCP connection, spooled into a temporary
// file while it arrives: the state one open source shares between its reader
// operations and its download thread. The owner's open (a device's file
// session, a "PLAY" request) connects, fills the state and starts the
// download thread; reading, seeking and the file information work on the
// spool file under the state's mutex (GetSpoolSourceOps). A read ahead of the
// download answers ZKF_ERR_WAITING_FOR_FRAME (1107), and once the download
// has ended, the last spooled record is followed by ZKF_ERR_END_OF_FILE
// (1105).
//
// Data stream: packets of an 8-byte prefix {u32 not read, u32 L} and L bytes
// of one frame record {u32 kind, u32 size, u32 time stamp ms, u32 flags (bit
// 0 key frame)} + size bytes, L = 16 + size; all little-endian. A record
// that does not fit the receive buffer, or whose size does not match L, ends
// the download as an error.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/runtime/thread.h"
#include "platform/base/net.h"
#include "platform/base/wake.h"
#include "zandor/zandor_files.h"

namespace recfile {

using runtime::CThread;

// Receives the download progress: value = time stamp x 1000 / duration + 1
// and the time stamp of the record that made it. Contract: called on the
// download thread; queues the notification for the owner's thread and
// returns at once (never blocks, never calls back into the source).
class RemoteProgressTarget {
public:
    virtual ~RemoteProgressTarget() = default;
    virtual void Notify(uint32_t message, uint32_t value, uint32_t timestamp_ms) = 0;
};

inline constexpr uint32_t kRemoteReceiveBufferBytes = 204828;
inline constexpr uint32_t kRemoteSilenceLimitMs = 4000;
// The silence limit in force: tests that hold a download paused on purpose
// lengthen it, so that a slow machine does not end it under them. Defined
// once in the library: an inline variable would give a program built with
// hidden visibility a copy of its own, which the download never reads.
extern std::atomic<uint32_t> g_remote_silence_limit_ms;
inline constexpr uint32_t kRemoteDefaultDurationMs = 99999000;

// End-of-download values.
enum RemoteDownloadEnd : uint32_t {
    kDownloadRunning = 0,
    kDownloadClosed = 1,  // the peer closed the connection, or the source closes
    kDownloadFailed = 2,  // a receive error, 4 s of silence, a bad record or a spool write
};

inline constexpr size_t kRemoteRecordHeaderBytes = 16;
inline constexpr size_t kRemotePacketPrefixBytes = 8;

struct RemoteKeyFrame {
    uint32_t timestamp_ms;
    uint64_t offset;  // of the record in the spool file
};

struct RemoteRecordHeader {
    uint32_t kind = 0;
    uint32_t size = 0;
    uint32_t timestamp_ms = 0;
    uint32_t flags = 0;
};

class RemoteDownloadThread;

struct RemoteFileState {
    RemoteFileState();
    ~RemoteFileState();

    // Run by close before the download ends (a device's file session is
    // stopped there); what it holds lives until the state is gone.
    std::function<void()> end_session;
    platform::net::Socket data_socket;
    std::vector<uint8_t> initial_bytes;  // stream bytes that came with the reply
    std::unique_ptr<RemoteDownloadThread> thread;
    std::atomic<uint32_t> end{kDownloadRunning};
    std::atomic<bool> finished{false};
    platform::Wake wake;
    FileInfo info{};
    std::string spool_path;
    int spool_fd = -1;
    RemoteProgressTarget* window = nullptr;
    uint32_t message = 0;

    // Guarded by `mutex`.
    std::mutex mutex;
    std::vector<RemoteKeyFrame> index;
    uint64_t written = 0;
    uint64_t read_position = 0;
    bool header_cached = false;
    RemoteRecordHeader cached;
    RemoteRecordHeader last_downloaded;
    uint32_t last_progress = 0;  // download thread only
};

// Spools the data connection into the state's file.
class RemoteDownloadThread final : public CThread {
public:
    explicit RemoteDownloadThread(RemoteFileState& state);
    ~RemoteDownloadThread() override;

    // Asks the thread to end (it wakes at once) and joins it.
    void End();

protected:
    uint32_t Run() override;

private:
    // Takes every whole packet at the start of the buffer; false when the
    // download must end (`state_.end` is then set).
    bool TakePackets();
    void Fail() {
        uint32_t running = kDownloadRunning;
        state_.end.compare_exchange_strong(running, kDownloadFailed);
    }

    RemoteFileState& state_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
};

// The reader operations on an open state (the handle): no probe, no open
// (the owner's), no tags, no next entry; close runs end_session and deletes
// the state, which ends the download and deletes the spool file.
const FileReaderOps* GetSpoolSourceOps();

// Creates the spool file exclusively, mode 0600, in the temporary folder,
// its name starting with `prefix`.
bool CreateSpoolFile(const char* prefix, std::string* path, int* fd);

// For diagnostics and tests: the spool file's path, the end-of-download
// value and whether the download thread has finished (for an open handle).
std::string RemoteFileSpoolPath(void* handle);
uint32_t RemoteFileDownloadEnd(void* handle);
bool RemoteFileDownloadFinished(void* handle);

}  // namespace recfile
