// The network thread: NOTIFY messages on the alarm sockets, idle seconds and
// keep-alive, and connections that devices open to our listening port. The
// attach thread logs such connections in.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_copy.h"
#include "common/devtext/ctp_request.h"
#include "platform/base/net.h"
#include "zandor/common_names.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_events.h"
#include "zandor/ctp/ctp_manager.h"

namespace zandor {

namespace {

// Also bounds how late the idle tick runs when no socket has anything to report.
constexpr int kNetworkPollMs = 500;
constexpr size_t kAcceptedLimit = 64;
constexpr int kIncomingBytes = 150;
constexpr int kListenBacklog = 5;

}  // namespace

// Rebuilds the poll set each round in a fixed order: wake-up, listener if there is one, accepted
// sockets, alarm sockets. With a listener, two accepted sockets and three alarms, the indexes are
// 0, 1, 2 to 3 and 4 to 6; without the listener the accepted ones start at 1.
void CCtpConnManager::NetworkMain() {
    platform::net::Socket listener;
    if (options_.listen) {
        listener = platform::net::tcp_socket();
        if (listener && platform::net::set_reuse(listener, false) == 0 &&
            platform::net::bind_to(listener, {0, options_.listen_port}) == 0 &&
            platform::net::listen_on(listener, kListenBacklog) == 0) {
            // Asks the socket for its port, as a configured port of 0 lets the system choose one.
            if (auto local = platform::net::local_endpoint(listener)) bound_port_ = local->port;
        } else {
            listener.close();  // without listener, as when the bind fails
        }
    }
    std::vector<platform::net::Socket> accepted;
    while (running_.load()) {
        std::vector<pollfd> fds{{network_wake_.fd(), POLLIN, 0}};
        const size_t listener_at = fds.size();
        if (listener) fds.push_back({listener.fd(), POLLIN, 0});
        const size_t accepted_at = fds.size();
        for (const auto& s : accepted)
            fds.push_back({s.fd(), POLLIN, 0});
        const size_t alarms_at = fds.size();
        std::vector<std::shared_ptr<CCtpConn>> alarm_conns;
        for (const auto& conn : Connections()) {
            if (conn->parent() || conn->alarm_fd() < 0) continue;
            fds.push_back({conn->alarm_fd(), POLLIN, 0});
            // Runs parallel to the alarm entries in fds, and its reference keeps each connection
            // alive across the poll.
            alarm_conns.push_back(conn);
        }
        ::poll(fds.data(), fds.size(), kNetworkPollMs);
        if (!running_.load()) break;
        if (fds[0].revents) network_wake_.drain();

        std::vector<platform::net::Socket> still;
        for (size_t i = 0; i < accepted.size(); ++i) {
            if (fds[accepted_at + i].revents) {
                // Ownership of the descriptor passes to HandleAccepted, which closes it or hands
                // it on.
                HandleAccepted(accepted[i].release());
            } else {
                still.push_back(std::move(accepted[i]));
            }
        }
        accepted.swap(still);
        // Comes after the loop above because accepted must match the polled indexes until then.
        // With 64 sockets already waiting, a new one is dropped as s goes out of scope.
        if (listener && fds[listener_at].revents) {
            platform::net::Socket s = platform::net::accept_with_timeout(listener, 0, nullptr);
            if (s && accepted.size() < kAcceptedLimit) accepted.push_back(std::move(s));
        }
        for (size_t i = 0; i < alarm_conns.size(); ++i) {
            if (fds[alarms_at + i].revents) alarm_conns[i]->ReadNotify();
        }
        TickIdle();
    }
}

void CCtpConnManager::HandleAccepted(int fd) {
    char buffer[kIncomingBytes + 1];
    // Leaves the last byte of the buffer for the terminator. A peer that closed or failed gives 0
    // or less and ends here.
    const ssize_t n = ::recv(fd, buffer, kIncomingBytes, MSG_DONTWAIT);
    if (n <= 0) {
        ::close(fd);
        return;
    }
    buffer[n] = '\0';
    const char* serial = nullptr;
    const char* device_id = nullptr;
    CtpHandOver record;
    record.socket = fd;
    devtext::KeyTable keys[] = {
        {"sn", devtext::kKeyPointer, &serial, 0, nullptr},
        {"devid", devtext::kKeyPointer, &device_id, 0, nullptr},
        {"connid", devtext::kKeyChars, record.connection_id, sizeof record.connection_id, nullptr},
    };
    CtpParseArgs(buffer, keys, 3, 0);
    if (serial && device_id) {
        // Lives on the stack, so the callback may use the record only during the call.
        CtpIncomingRecord incoming{serial, device_id, fd};
        auto* chosen = reinterpret_cast<CCtpConn*>(CtpAskCallback(kCtpEventIncoming, &incoming));
        // The callback's answer counts only if the manager holds that connection; any other
        // pointer leads to the close below.
        std::shared_ptr<CCtpConn> conn = chosen ? Find(chosen) : nullptr;
        if (conn) {
            std::lock_guard lock(attach_mutex_);
            if (attach_jobs_.size() < kCtpAttachQueueLimit) {
                attach_jobs_.emplace_back(std::move(conn), fd);
                attach_cv_.notify_one();
                return;
            }
        }
        ::close(fd);
        return;
    }
    // Reached only without the serial and device id pair. The worker later matches this id with
    // the one a connection expects.
    if (record.connection_id[0]) {
        std::lock_guard lock(hand_over_mutex_);
        if (hand_overs_.size() < kCtpHandOverLimit) {
            hand_overs_.push_back(record);
            worker_wake_.signal();
            return;
        }
    }
    ::close(fd);
}

void CCtpConnManager::AttachMain() {
    for (;;) {
        std::pair<std::shared_ptr<CCtpConn>, int> job;
        {
            std::unique_lock lock(attach_mutex_);
            attach_cv_.wait(lock, [this] {
                if (!attach_jobs_.empty() || !running_.load()) return true;
                if (options_.before_attach_wait) options_.before_attach_wait();
                return false;
            });
            // Checked before the queue is read, since shut-down can end the wait with the queue
            // empty. Jobs left over are closed by Shutdown.
            if (!running_.load()) return;
            job = std::move(attach_jobs_.front());
            attach_jobs_.pop_front();
        }
        // Runs without the lock, so a slow login does not stop HandleAccepted from queueing more.
        // On a negative result the socket is still ours to close.
        if (job.first->AttachIncoming(job.second) < 0) ::close(job.second);
    }
}

void CCtpConnManager::TickIdle() {
    const uint32_t second = clock_->now_ms() / 1000;
    if (second == last_second_) return;
    const uint32_t elapsed = second - last_second_;
    last_second_ = second;
    for (const auto& conn : Connections()) {
        if (conn->state() == kConnConnected) {
            // Adds the whole gap, so a jump from second 100 to 103 counts as 3. The cap keeps the
            // value positive after the cast, however large the gap.
            conn->add_idle_seconds(static_cast<int32_t>(std::min<uint32_t>(elapsed, 1u << 20)));
        }
    }
    KeepAlivePass();
}

void CCtpConnManager::KeepAlivePass() {
    for (const auto& conn : Connections()) {
        // A connection with a request pending is already in use, and a keep-alive would only queue
        // up behind it.
        if (conn->state() != kConnConnected || conn->parent() || HasPending(conn.get())) continue;
        if (conn->idle_seconds() < options_.keepalive_seconds) continue;
        // Restarts the count at sending time, so with the default of 30 an unanswered keep-alive
        // is followed by the next one about 30 seconds later, not on the next tick.
        conn->reset_idle();
        QueueCallbackRequest(conn.get(), kSlotReadable, &CCtpConnManager::KeepAliveDone, conn.get(),
                             kCtpKeepAliveTimeoutMs, kCtpKeepAliveRequest.data(),
                             static_cast<uint32_t>(kCtpKeepAliveRequest.size()));
    }
}

// Any bytes count as an answer; their content is not looked at. A time-out, a cancelled request, a
// socket error or a closed peer (recv gives 0) all fire the failure event. The read never blocks,
// as this normally runs on the worker that serves every connection.
void CCtpConnManager::KeepAliveDone(CCtpConn* conn, bool timed_out, uint32_t flags, void*) {
    bool answered = false;
    if (!timed_out && (flags & kSlotReadable) && conn->command_fd() >= 0) {
        char reply[100];
        answered = ::recv(conn->command_fd(), reply, sizeof reply, MSG_DONTWAIT) > 0;
    }
    if (!answered) {
        CtpFireEvent(kCtpEventKeepAliveFailed, conn->handle());
        return;
    }
    conn->reset_idle();
    CtpFireEvent(kCtpEventKeepAliveAnswered, conn->handle());
}

}  // namespace zandor
