// State of one open remote-file source, shared by its reader operations and
// its download thread (private to the source's files).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/net.h"
#include "platform/base/wake.h"
#include "zandor/session/remote_file_source.h"
#include "common/runtime/thread.h"
#include "zandor/common_names.h"
#include "zandor/zandor_files.h"

namespace zandor {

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

    std::shared_ptr<CCtpConn> connection;
    std::string session_id;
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

}  // namespace zandor
