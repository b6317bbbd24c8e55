// The worker thread: sends queued requests when they reach the head of their
// connection's queue and waits for the readiness each one asks for.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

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
    int index;  // in the poll set, -1 when no socket is watched
};

struct Completion {
    std::shared_ptr<CCtpConn> conn;
    CtpRequestCallback callback;
    bool timed_out;
    uint32_t ready;
    void* context;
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
    std::vector<pollfd> fds{{worker_wake_.fd(), POLLIN, 0}};
    uint32_t now = clock_->now_ms();
    {
        std::shared_lock list(list_lock_);
        std::lock_guard slots(slot_lock_);
        for (const auto& conn : conns_) {
            CtpRequestSlot* slot = conn->pending().head;
            if (!slot || (slot->state & kSlotDone)) continue;
            const int fd = conn->command_fd();
            if (!(slot->state & kSlotStarted) && slot->kind) {
                slot->state |= kSlotStarted;
                slot->start_tick = now;
                if (slot->data && fd >= 0) {
                    if (slot->kind & kSlotReadable) CtpDropStaleInput(fd, 4000);
                    platform::net::Socket borrowed(fd);
                    platform::net::send_all(borrowed, slot->data, slot->length,
                                            static_cast<uint32_t>(slot->timeout_ms));
                    borrowed.release();
                }
                slot->data = nullptr;
                slot->owned.clear();
            }
            if (!(slot->state & kSlotStarted)) continue;
            int index = -1;
            if ((slot->kind & (kSlotReadable | kSlotWritable | kSlotException)) && fd >= 0) {
                short events = 0;
                if (slot->kind & kSlotReadable) events |= POLLIN;
                if (slot->kind & kSlotWritable) events |= POLLOUT;
                fds.push_back({fd, events, 0});
                index = static_cast<int>(fds.size()) - 1;
            }
            watches.push_back({conn, slot, slot->generation, index});
        }
    }
    for (const CtpHandOver& h : TakeHandOvers())
        held_hand_overs_.push_back({h, now});
    if (watches.empty() && held_hand_overs_.empty()) return false;

    if (::poll(fds.data(), fds.size(), kPassPollMs) < 0) platform::sleep_ms(kSelectRetryMs);
    if (fds[0].revents) worker_wake_.drain();
    now = clock_->now_ms();

    std::vector<Completion> completions;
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
            if (slot->callback) {
                completions.push_back({w.conn, slot->callback, ready == 0, ready, slot->context});
                w.conn->pending().remove(slot);
                slot->in_free_list = true;
                free_.push_back(slot);
                slot_freed_.notify_one();
            } else {
                slot->kind = ready;
                slot->state |= kSlotDone;
                slot->event.set();
            }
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
    for (const Completion& c : completions) {
        c.callback(c.conn.get(), c.timed_out, c.ready, c.context);
    }
    return true;
}

}  // namespace zandor
