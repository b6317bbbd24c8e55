// A recording that lies on a device, read through a FileReaderOps table.
//
// Open asks the device for a file session ("filesess") over a CTP
// connection, opens a second TCP connection to the device for the data
// ("playfile") and starts a download thread that spools the frame records
// into a temporary file (created exclusively, readable by this user only)
// while they arrive. Reading, seeking and the file information work on that
// file under the source's mutex; a read ahead of the download answers
// ZKF_ERR_WAITING_FOR_FRAME (1107), and once the download has ended, the
// last spooled record is followed by ZKF_ERR_END_OF_FILE (1105). Close ends
// the file session on the device and deletes the temporary file.
//
// The table has no probe (the source is never picked by file name; owners
// pass it to the player explicitly), no tag reading and no next entry.
//
// Data stream after the "playfile" reply: packets of an 8-byte prefix
// {u32 not read, u32 L} and L bytes of one frame record {u32 kind, u32 size,
// u32 time stamp ms, u32 flags (bit 0 key frame)} + size bytes, L = 16 +
// size; all little-endian. A record that does not fit the receive buffer, or
// whose size does not match L, ends the download as an error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zandor/recfile/zandor_files.h"

namespace zandor {

class CCtpConn;

// Receives the download progress: value = time stamp x 1000 / duration + 1
// and the time stamp of the record that made it. Contract: called on the
// download thread; queues the notification for the owner's thread and
// returns at once (never blocks, never calls back into the source).
class RemoteProgressTarget {
public:
    virtual ~RemoteProgressTarget() = default;
    virtual void Notify(uint32_t message, uint32_t value, uint32_t timestamp_ms) = 0;
};

// The open parameter: the caller puts its address into the handle word
// before calling open.
struct RemoteOpenParam {
    RemoteProgressTarget* window = nullptr;  // null: no progress notifications
    uint32_t message = 0;
    std::shared_ptr<CCtpConn> connection;
};

inline constexpr uint32_t kRemoteReceiveBufferBytes = 204828;
inline constexpr uint32_t kRemoteSilenceLimitMs = 4000;
inline constexpr uint32_t kRemoteDefaultDurationMs = 99999000;

// End-of-download values.
enum RemoteDownloadEnd : uint32_t {
    kDownloadRunning = 0,
    kDownloadClosed = 1,  // the device closed the connection, or the source closes
    kDownloadFailed = 2,  // a receive error, 4 s of silence, a bad record or a spool write
};

const FileReaderOps* GetRemoteFileSourceOps();

// For diagnostics and tests: the spool file's path, the end-of-download
// value and whether the download thread has finished (for an open handle).
std::string RemoteFileSpoolPath(void* handle);
uint32_t RemoteFileDownloadEnd(void* handle);
bool RemoteFileDownloadFinished(void* handle);

}  // namespace zandor
