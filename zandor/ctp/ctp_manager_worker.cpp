// The worker thread: sends queued requests when they reach the head of their
// connection's queue and waits for the readiness each one asks for.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_exchange.h"
#include "zandor/ctp/ctp_manager.h"

namespace zandor {

namespace {

constexpr int kPassPollMs = 100;
constexpr uint32_t kSelectRetryMs = 200;

struct Watch {
    std::shared_ptr<CCtpConn> conn;
    CtpRequestSlot* slot;
    uint64_t generation;
    int index;     // in the poll set, -1 when no socket is watched
    bool sending;  // part of the request is still to be sent
};

// The unsent rest of a request, sent outside the slot lock.
struct SendJob {
    std::shared_ptr<CCtpConn> conn;
    CtpRequestSlot* slot;
    uint64_t generation;
    int fd;
    std::vector<char> bytes;
    bool drop_stale;  // first attempt of a request that waits for a reply
    bool failed = false;
};

uint32_t readiness(const pollfd& p, uint32_t kind) {
    uint32_t ready = 0;
    if ((kind & kSlotReadable) && (p.revents & (POLLIN | POLLHUP))) ready |= kSlotReadable;
    if ((kind & kSlotWritable) && (p.revents & POLLOUT)) ready |= kSlotWritable;
    if (p.revents & (POLLERR | POLLNVAL)) ready |= kSlotException;
    if (!(kind & kSlotReadable) && (p.revents & POLLHUP)) ready |= kSlotException;
    if ((kind & kSlotConnect) && (ready & kSlotWritable)) {
        // A refused connect reports writable too; only a clean one counts.
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0 || error != 0) {
            ready = kSlotException;
        }
    }
    return ready;
}

}  // namespace

void CCtpConnManager::Complete(const std::shared_ptr<CCtpConn>& conn, CtpRequestSlot* slot,
                               uint32_t ready, std::vector<CtpCompletion>& completions) {
    if (slot->callback) {
        completions.push_back({conn, slot->callback, ready == 0, ready, slot->context});
        conn->pending().remove(slot);
        slot->owned.clear();
        slot->data = nullptr;
        slot->in_free_list = true;
        free_.push_back(slot);
        slot_freed_.notify_one();
    } else {
        slot->kind = ready;
        slot->state |= kSlotDone;
        slot->event.set();
    }
}

void CCtpConnManager::WorkerMain() {
    while (running_.load()) {
        if (!WorkerPass()) {
            pollfd p{worker_wake_.fd(), POLLIN, 0};
            ::poll(&p, 1, 1000);
            worker_wake_.drain();
        }
    }
}

std::vector<CtpHandOver> CCtpConnManager::TakeHandOvers() {
    std::lock_guard lock(hand_over_mutex_);
    std::vector<CtpHandOver> out(hand_overs_.begin(), hand_overs_.end());
    hand_overs_.clear();
    return out;
}

bool CCtpConnManager::WorkerPass() {
    std::vector<Watch> watches;
    std::vector<SendJob> sends;
    std::vector<pollfd> fds{{worker_wake_.fd(), POLLIN, 0}};
    uint32_t now = clock_->now_ms();
    {
        std::shared_lock list(list_lock_);
        std::lock_guard slots(slot_lock_);
        for (const auto& conn : conns_) {
            CtpRequestSlot* slot = conn->pending().head;
            // A caller still sending its request first drops stale input: a
            // reply is not looked for before it is done (it wakes us then).
            if (!slot || (slot->state & (kSlotDone | kSlotCallerSending))) continue;
            const int fd = conn->command_fd();
            bool first_send = false;
            if (!(slot->state & kSlotStarted) && slot->kind) {
                slot->state |= kSlotStarted;
                slot->start_tick = now;
                first_send = true;
            }
            if (!(slot->state & kSlotStarted)) continue;
            if (slot->data && !slot->owned.empty() && fd >= 0) {
                // Bytes still to send: taken out of the slot and sent below,
                // outside the lock.
                sends.push_back({conn, slot, slot->generation, fd, std::move(slot->owned),
                                 first_send && (slot->kind & kSlotReadable)});
                slot->owned.clear();
                slot->data = nullptr;
                continue;
            }
            slot->data = nullptr;
            slot->owned.clear();
            watches.push_back({conn, slot, slot->generation, -1, false});
        }
    }
    // Never waits: a device that stops reading keeps the rest of its
    // request until the socket takes more or the request's time-out passes.
    for (SendJob& job : sends) {
        if (job.drop_stale) CtpDropStaleInput(job.fd, 4000);
        job.failed = false;
        while (!job.bytes.empty()) {
            const ssize_t n =
                ::send(job.fd, job.bytes.data(), job.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                job.bytes.erase(job.bytes.begin(), job.bytes.begin() + n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            job.failed = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
    }
    std::vector<CtpCompletion> completions;
    {
        std::shared_lock list(list_lock_);
        std::lock_guard slots(slot_lock_);
        for (SendJob& job : sends) {
            CtpRequestSlot* slot = job.slot;
            if (slot->generation != job.generation || slot->list != &job.conn->pending() ||
                (slot->state & kSlotDone)) {
                continue;
            }
            if (job.failed) {
                Complete(job.conn, slot, kSlotException, completions);
                continue;
            }
            const bool sending = !job.bytes.empty();
            if (sending) {
                slot->owned = std::move(job.bytes);
                slot->data = slot->owned.data();
            }
            watches.push_back({job.conn, slot, slot->generation, -1, sending});
        }
        for (Watch& w : watches) {
            const int fd = w.conn->command_fd();
            const uint32_t kind = w.slot->kind;
            if (fd < 0) continue;
            short events = 0;
            if (w.sending) {
                events = POLLOUT;
            } else if (kind & (kSlotReadable | kSlotWritable | kSlotException)) {
                if (kind & kSlotReadable) events |= POLLIN;
                if (kind & kSlotWritable) events |= POLLOUT;
            } else {
                continue;
            }
            fds.push_back({fd, events, 0});
            w.index = static_cast<int>(fds.size()) - 1;
        }
    }
    for (const CtpCompletion& c : completions) {
        c.callback(c.conn.get(), c.timed_out, c.ready, c.context);
    }
    completions.clear();
    for (const CtpHandOver& h : TakeHandOvers())
        held_hand_overs_.push_back({h, now});
    if (watches.empty() && held_hand_overs_.empty()) return false;

    if (::poll(fds.data(), fds.size(), kPassPollMs) < 0) platform::sleep_ms(kSelectRetryMs);
    if (fds[0].revents) worker_wake_.drain();
    now = clock_->now_ms();

    {
        std::shared_lock list(list_lock_);
        std::lock_guard slots(slot_lock_);
        for (const Watch& w : watches) {
            CtpRequestSlot* slot = w.slot;
            // Cancelled or reused while we polled.
            if (slot->generation != w.generation || slot->list != &w.conn->pending() ||
                (slot->state & kSlotDone)) {
                continue;
            }
            if (w.sending) {
                // The rest goes out on the next pass; a request that could
                // not go out whole in its time is a socket error.
                if (platform::tick_elapsed(slot->start_tick, now) >=
                    static_cast<uint32_t>(std::max(slot->timeout_ms, 0))) {
                    Complete(w.conn, slot, kSlotException, completions);
                }
                continue;
            }
            uint32_t ready =
                w.index >= 0 ? readiness(fds[static_cast<size_t>(w.index)], slot->kind) : 0;
            if (slot->kind & kSlotConnectBack) {
                const std::string id = w.conn->newconn_id();
                for (auto it = held_hand_overs_.begin(); it != held_hand_overs_.end(); ++it) {
                    if (!id.empty() && id == it->record.connection_id) {
                        w.conn->set_incoming_alarm(it->record.socket);
                        held_hand_overs_.erase(it);
                        ready |= kSlotConnectBack;
                        break;
                    }
                }
            }
            if (!ready && platform::tick_elapsed(slot->start_tick, now) <
                              static_cast<uint32_t>(std::max(slot->timeout_ms, 0))) {
                continue;
            }
            if (ready) w.conn->reset_idle();
            Complete(w.conn, slot, ready, completions);
        }
    }
    // Connect-back connections nobody asked for within the connect-back
    // time-out are closed.
    for (auto it = held_hand_overs_.begin(); it != held_hand_overs_.end();) {
        if (platform::tick_elapsed(it->since_tick, now) >=
            static_cast<uint32_t>(kConnectBackTimeoutMs)) {
            ::close(it->record.socket);
            it = held_hand_overs_.erase(it);
        } else {
            ++it;
        }
    }
    for (const CtpCompletion& c : completions) {
        c.callback(c.conn.get(), c.timed_out, c.ready, c.context);
    }
    return true;
}

}  // namespace zandor
