// The spool source's download thread.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/recfile/spool_state.h"
#include "platform/base/byte_order.h"

namespace recfile {

std::atomic<uint32_t> g_remote_silence_limit_ms{kRemoteSilenceLimitMs};

RemoteDownloadThread::RemoteDownloadThread(RemoteFileState& state)
    : state_(state), buffer_(kRemoteReceiveBufferBytes) {
    SetName("RemoteFileDownload");
}

RemoteDownloadThread::~RemoteDownloadThread() {
    End();
}

// Runs twice when the state is destroyed, from the state's destructor and from this class's own.
// The wake must be signalled before the join, or the join could wait until the poll's silence
// limit has passed.
void RemoteDownloadThread::End() {
    uint32_t running = kDownloadRunning;
    // Records a close only while the download still counts as running, so an earlier failure is
    // not overwritten.
    state_.end.compare_exchange_strong(running, kDownloadClosed);
    state_.wake.signal();
    Terminate(0, true);
}

bool RemoteDownloadThread::TakePackets() {
    size_t at = 0;
    bool ok = true;
    while (used_ - at >= kRemotePacketPrefixBytes) {
        const uint32_t length = platform::load_le32(&buffer_[at + 4]);
        // L may run from 16 to 204820, which with the 8-byte prefix just fills the 204828-byte
        // buffer. The sum is formed in 64 bits so that a huge L cannot wrap past the check.
        if (length < kRemoteRecordHeaderBytes ||
            uint64_t{length} + kRemotePacketPrefixBytes > buffer_.size()) {
            // A record the buffer cannot hold (or no record at all): the
            // stream cannot be followed any further.
            Fail();
            ok = false;
            break;
        }
        // The rest of this packet has not arrived yet; what is there stays for the next call.
        if (used_ - at < kRemotePacketPrefixBytes + length) break;
        const uint8_t* record = &buffer_[at + kRemotePacketPrefixBytes];
        RemoteRecordHeader header{platform::load_le32(record), platform::load_le32(record + 4),
                                  platform::load_le32(record + 8),
                                  platform::load_le32(record + 12)};
        // The record states its data size a second time: L = 116 needs size = 100.
        if (header.size != length - kRemoteRecordHeaderBytes) {
            Fail();
            ok = false;
            break;
        }
        uint32_t timestamp = header.timestamp_ms;
        {
            std::lock_guard lock(state_.mutex);
            size_t done = 0;
            while (done < length) {
                // The explicit offset leaves no shared file position to disturb the readers' pread
                // calls. A short write continues from done.
                const ssize_t n = ::pwrite(state_.spool_fd, record + done, length - done,
                                           static_cast<off_t>(state_.written + done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            if (done < length) {
                // A full disk: what was spooled still plays.
                Fail();
                ok = false;
                break;
            }
            // Only H.264 key frames become seek targets. The entry needs the record's start, so it
            // is pushed before written advances.
            if (header.kind == ZKF_KIND_H264 && (header.flags & ZKF_FLAG_KEY))
                state_.index.push_back({header.timestamp_ms, state_.written});
            state_.last_downloaded = header;
            // Advances by whole records and under the lock, so a reader that finds its position
            // below written has a complete record there.
            state_.written += length;
        }
        at += kRemotePacketPrefixBytes + length;
        // The mutex is already released here, so the notification does not hold up reads. At 5000
        // ms of 10000 the value is 501; it is sent on when it differs from the last one. A first
        // record at time 0 gives 1, which differs from the initial 0.
        if (state_.window && state_.info.duration_ms != 0) {
            const uint32_t value =
                static_cast<uint32_t>(uint64_t{timestamp} * 1000 / state_.info.duration_ms + 1);
            if (value != state_.last_progress) {
                state_.last_progress = value;
                state_.window->Notify(state_.message, value, timestamp);
            }
        }
    }
    // Moves the partial packet to the front, where the next recv appends to it; the two ranges may
    // overlap, hence memmove.
    std::memmove(buffer_.data(), buffer_.data() + at, used_ - at);
    used_ -= at;
    return ok;
}

uint32_t RemoteDownloadThread::Run() {
    const size_t initial = std::min(state_.initial_bytes.size(), buffer_.size());
    // An empty vector's data() may be null, which memcpy may not be given.
    if (initial > 0) std::memcpy(buffer_.data(), state_.initial_bytes.data(), initial);
    used_ = initial;
    state_.initial_bytes.clear();
    // Packets that came with the reply are already off the socket, so they must be taken before
    // the first wait.
    bool ok = TakePackets();
    pollfd fds[2] = {{state_.data_socket.fd(), POLLIN, 0}, {state_.wake.fd(), POLLIN, 0}};
    while (ok && state_.end.load() == kDownloadRunning && !StopRequested()) {
        const int ready = ::poll(fds, 2, static_cast<int>(g_remote_silence_limit_ms.load()));
        if (ready < 0 && errno == EINTR) continue;
        // Checked before the data socket, so a request to end wins over data that is also waiting.
        if (fds[1].revents & POLLIN) break;
        if (ready <= 0) {
            Fail();  // silence, or the wait failed
            break;
        }
        // The free space is never zero here: TakePackets leaves less than one packet, and any
        // accepted packet fits the buffer. A zero-length recv would return 0 and be mistaken for a
        // closed connection.
        const ssize_t n = ::recv(fds[0].fd, buffer_.data() + used_, buffer_.size() - used_, 0);
        if (n == 0) {
            uint32_t running = kDownloadRunning;
            state_.end.compare_exchange_strong(running, kDownloadClosed);
            break;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            Fail();
            break;
        }
        used_ += static_cast<size_t>(n);
        ok = TakePackets();
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    // Set after the last spool write, because from then on CacheHeader answers end of file instead
    // of waiting when a reader reaches written.
    state_.finished = true;
    return 0;
}

}  // namespace recfile
