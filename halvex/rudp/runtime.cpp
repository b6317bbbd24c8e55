/*
 * Moves datagrams between UDP sockets and the protocol core, and lets API threads block until the
 * core can serve them. A blocking call asks the core under mutex_ and, if it would block, sleeps
 * on the handle's condition variable and asks again; wait_many polls instead. The worker polls
 * descriptors unlocked, then locks to feed datagrams and notes to the core and advance its timers.
 * The core calls back through transmit, connect_port, post_note, wake and release_port with the
 * mutex already held, so these must not lock it.
 */
#include "halvex/rudp/runtime.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/debug.h"
#include "platform/base/sync.h"
#include "platform/base/thread_start.h"

namespace halvex::rudp {

using platform::net::Endpoint;

namespace {

// UDP receive buffers the transport asks for.
constexpr int kListenReceiveBuffer = 102400;
constexpr int kConnectedReceiveBuffer = 192000;
// Upper bound of one worker wait.
constexpr uint32_t kWorkerWaitMs = 50;
// Datagrams taken from one UDP socket per worker pass.
constexpr int kDatagramsPerPass = 64;
// Notes waiting for the worker at most.
constexpr size_t kNotesQueued = 1024;
// A blocked API call looks again at least this often.
constexpr auto kRecheck = std::chrono::milliseconds(200);

// A descriptor of -1, as port_fd_locked gives for an unknown socket, makes setsockopt fail and
// yields kErrSystem.
int set_int_option(int fd, int level, int name, int value) {
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? kOk : kErrSystem;
}

}  // namespace

// clock_ is declared before core_, so it exists when the core receives it and is destroyed after
// it.
Runtime::Runtime() : core_(*this, clock_) {}

// stop_ is set before the signal so that the woken worker sees it. The join must come before the
// lock: the worker needs the mutex to finish its pass, and holding it here would deadlock.
Runtime::~Runtime() {
    stop_.store(true);
    if (wake_) wake_->signal();
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(mutex_);
    for (auto& [id, p] : ports_) {
        if (p.owned && p.fd >= 0) ::close(p.fd);
    }
    ports_.clear();
}

int Runtime::start() {
    // Made before the thread starts, because worker_main uses wake_ without a null check.
    wake_ = platform::Wake::try_create();
    if (!wake_) return kErrSystem;
    return platform::TryStartThread(worker_, [this] { worker_main(); }) ? kOk : kErrSystem;
}

// ---------------------------------------------------------------------------
// CoreOutput

void Runtime::transmit(PortId port, const Endpoint& to, std::span<const uint8_t> datagram) {
    auto it = ports_.find(port);
    if (it == ports_.end() || it->second.broken) return;
    const PortEntry& p = it->second;
    // Failures (a full buffer, an ICMP error of an earlier datagram) are
    // left to the protocol's retransmission.
    if (p.connected) {
        // The kernel already knows the peer of a connected socket, so `to` is not used.
        // MSG_DONTWAIT matters because the mutex is held: a full send buffer would otherwise stall
        // the API threads too.
        [[maybe_unused]] ssize_t n =
            ::send(p.fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
        const sockaddr_in sa = to.to_sockaddr();
        [[maybe_unused]] ssize_t n =
            ::sendto(p.fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    }
}

bool Runtime::connect_port(PortId port, const Endpoint& peer) {
    auto it = ports_.find(port);
    // A socket fed by its owner is shared with other protocols: leave it be.
    if (it == ports_.end() || !it->second.worker_reads || !it->second.owned) return false;
    const sockaddr_in sa = peer.to_sockaddr();
    // Connecting a UDP socket makes the kernel drop datagrams from other addresses and fixes the
    // destination. If it fails, connected stays false and transmit goes on using sendto.
    it->second.connected =
        ::connect(it->second.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    return it->second.connected;
}

void Runtime::post_note(Handle socket, int stream) {
    // A note dropped from a full queue is made good by the 100 ms pass.
    if (notes_.size() < kNotesQueued) notes_.push_back({socket, stream});
    // Signalled even when the note was dropped, so that the worker comes to empty the full queue.
    if (wake_) wake_->signal();
}

void Runtime::wake(Handle socket) {
    auto it = waiters_.find(socket);
    // One condition serves the accepting, sending, receiving and waiting threads of a handle, so
    // all are woken and each checks its own case again.
    if (it != waiters_.end()) it->second->notify_all();
}

void Runtime::release_port(PortId port) {
    auto it = ports_.find(port);
    if (it == ports_.end()) return;
    // The worker may still hold this descriptor in a poll set; it checks the
    // port table before it reads, so closing now is safe.
    if (it->second.owned && it->second.fd >= 0) ::close(it->second.fd);
    ports_.erase(it);
}

// ---------------------------------------------------------------------------
// Worker

void Runtime::worker_main() {
    // Parallel arrays: fds[i] belongs to port fd_ports[i]. Slot 0 is the wake-up descriptor with
    // the placeholder port 0, which no socket has because ids start at 1.
    std::vector<pollfd> fds;
    std::vector<PortId> fd_ports;
    while (!stop_.load()) {
        uint32_t wait_ms = kWorkerWaitMs;
        fds.clear();
        fd_ports.clear();
        fds.push_back({wake_->fd(), POLLIN, 0});
        fd_ports.push_back(0);
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, p] : ports_) {
                // A broken port must stay out: poll would report its dead descriptor at once on
                // each pass and the worker would spin.
                if (!p.worker_reads || p.broken) continue;
                fds.push_back({p.fd, POLLIN, 0});
                fd_ports.push_back(id);
            }
            // Sleeps until the core's next pass is due, but at most 50 ms: a pass due in 30 ms
            // gives 30, one due in 90 ms gives 50.
            wait_ms = std::min(wait_ms, core_.ms_until_next_pass());
        }
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait_ms));
        if (stop_.load()) break;
        std::lock_guard lock(mutex_);
        if (ready > 0) {
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                auto it = ports_.find(fd_ports[i]);
                // The port may have been released while poll ran unlocked. Its descriptor number
                // can already belong to a new socket, but that one has another port id, so a stale
                // event finds no entry and is skipped.
                if (it == ports_.end() || it->second.fd != fds[i].fd) continue;
                if (fds[i].revents & POLLNVAL) {
                    it->second.broken = true;
                    platform::debug_log("rudp: descriptor %d went away", fds[i].fd);
                    continue;
                }
                // Error events come here too, since recvfrom fetches and clears the socket's
                // pending error.
                read_port(fd_ports[i], fds[i].fd);
            }
            if (fds[0].revents != 0) read_notes();
        }
        // Runs after a time-out or a failed poll as well, so the timers do not depend on traffic.
        core_.advance();
    }
}

void Runtime::read_port(PortId port, int fd) {
    // The bound lets other ports, notes and timers have their turn when one socket is flooded;
    // poll reports what is left on the next pass.
    for (int i = 0; i < kDatagramsPerPass; ++i) {
        PacketPtr packet = core_.take_buffer();
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        // MSG_TRUNC returns the datagram's real length even if it exceeds the buffer, which lets
        // the size check below drop an oversized datagram instead of passing on a cut one.
        const ssize_t n =
            ::recvfrom(fd, packet->bytes.data(), packet->bytes.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n < 0) {
            // An ICMP error reported for an earlier datagram (connection
            // refused, unreachable) is not a failure of this socket: it stays
            // in service. Only an empty queue ends this round.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EBADF || errno == ENOTSOCK) {
                ports_[port].broken = true;
                return;
            }
            // Failed reads count towards the 64 rounds, so a repeating error cannot hold the
            // worker here.
            continue;
        }
        if (from.sin_family != AF_INET || static_cast<size_t>(n) > kMaxDatagram) continue;
        core_.datagram_in(port, std::move(packet), static_cast<size_t>(n),
                          Endpoint::from_sockaddr(from));
        // Handling the datagram may have released the port and closed fd, so reading on could
        // touch a descriptor that is closed or reused.
        if (ports_.find(port) == ports_.end()) return;  // its last socket went away
    }
}

void Runtime::read_notes() {
    // Drained before the notes are handled: a note posted meanwhile signals again, and draining
    // afterwards would swallow that signal.
    wake_->drain();
    // Notes that the core posts while these are handled wait for the next
    // pass; the wake-up they signal makes it come at once.
    std::vector<Note> notes;
    notes.swap(notes_);
    for (const Note& n : notes) {
        if (n.socket != kNoSocket) core_.note(n.socket, n.stream);
    }
}

// ---------------------------------------------------------------------------
// API

std::shared_ptr<std::condition_variable> Runtime::waiter_locked(Handle socket) {
    auto& slot = waiters_[socket];
    if (!slot) slot = std::make_shared<std::condition_variable>();
    return slot;
}

// Requires mutex_. Gives -1 when the socket has no port in the table.
int Runtime::port_fd_locked(Handle socket) const {
    auto it = ports_.find(core_.port_of(socket));
    return it == ports_.end() ? -1 : it->second.fd;
}

Handle Runtime::add(int fd, bool owned, bool worker_reads) {
    std::lock_guard lock(mutex_);
    // Ids count up from 1 and are not handed out again, which leaves 0 free to mean "no port" in
    // deliver.
    const PortId port = next_port_++;
    ports_[port] = PortEntry{fd, owned, worker_reads, false, false};
    return core_.create(port);
}

int Runtime::deliver(Handle socket, std::span<const uint8_t> datagram, const Endpoint& from) {
    std::lock_guard lock(mutex_);
    const PortId port = core_.port_of(socket);
    if (port == 0) return kErrNotSocket;
    // An oversized datagram is dropped and still reported as kOk. The core is given the port, not
    // the socket, because several transport sockets can share one port.
    if (datagram.size() <= kMaxDatagram) core_.datagram_in(port, datagram, from);
    return kOk;
}

int Runtime::listen(Handle socket) {
    std::lock_guard lock(mutex_);
    const int r = core_.listen(socket);
    // The larger buffer is a wish only: its result is ignored and listening succeeds without it.
    if (r == kOk)
        set_int_option(port_fd_locked(socket), SOL_SOCKET, SO_RCVBUF, kListenReceiveBuffer);
    return r;
}

Handle Runtime::accept(Handle listener, Endpoint* peer) {
    std::unique_lock lock(mutex_);
    auto cv = waiter_locked(listener);
    for (;;) {
        const Handle r = core_.accept(listener, peer);
        // Asked anew in each round, so switching the listener to non-blocking also ends a wait
        // already under way, within 200 ms at the latest.
        if (r != kErrWouldBlock || core_.is_nonblocking(listener)) return r;
        cv->wait_for(lock, kRecheck);
    }
}

int Runtime::connect(Handle socket, const Endpoint& peer) {
    std::unique_lock lock(mutex_);
    const int r = core_.connect(socket, peer);
    if (r != kOk) return r;
    // The hand-shake has been started by now, so kErrWouldBlock here means "under way", not
    // "refused".
    if (core_.is_nonblocking(socket)) return kErrWouldBlock;
    auto cv = waiter_locked(socket);
    for (;;) {
        // Zero means established, negative means failed and positive means still in progress. The
        // particular failure is not passed on; callers get kErrConnectFailed.
        const int progress = core_.connect_progress(socket);
        if (progress == 0) {
            set_int_option(port_fd_locked(socket), SOL_SOCKET, SO_RCVBUF, kConnectedReceiveBuffer);
            return kOk;
        }
        if (progress < 0) return kErrConnectFailed;
        cv->wait_for(lock, kRecheck);
    }
}

int Runtime::send(Handle socket, int stream, std::span<const ConstBuffer> buffers, int flags,
                  bool report_total) {
    std::unique_lock lock(mutex_);
    size_t total = 0;
    for (const ConstBuffer& b : buffers)
        total += b.length;
    // The total may be returned as an int, so a larger sum could not be reported.
    if (total > static_cast<size_t>(INT32_MAX)) return kErrBadArgument;
    const bool dont_wait = (flags & kDontWait) != 0 || core_.is_nonblocking(socket);
    size_t offset = 0;
    std::shared_ptr<std::condition_variable> cv;
    for (;;) {
        // offset carries over between rounds, so a send that blocked part way resumes where it
        // stopped instead of queueing the first bytes twice.
        const int r = core_.send(socket, stream, buffers, &offset, dont_wait);
        if (r == kOk) return report_total ? static_cast<int>(total) : kOk;
        if (r != kErrWouldBlock || dont_wait) return r;
        if (!cv) cv = waiter_locked(socket);
        // Waiting releases the mutex, without which the worker could not process acknowledgements
        // and make room in the queue.
        cv->wait_for(lock, kRecheck);
    }
}

int Runtime::receive(Handle socket, int* stream, void* buffer, size_t length, int flags) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<std::condition_variable> cv;
    for (;;) {
        const int r = core_.receive(socket, stream, buffer, length);
        if (r != kErrWouldBlock) return r;
        if ((flags & kDontWait) != 0 || core_.is_nonblocking(socket)) return r;
        // Created only once the call really has to block, so reads that find data at once add no
        // entry to waiters_.
        if (!cv) cv = waiter_locked(socket);
        cv->wait_for(lock, kRecheck);
    }
}

int Runtime::wait(Handle socket, int stream, int events, uint32_t timeout_ms) {
    const uint32_t start = platform::tick_ms();
    std::unique_lock lock(mutex_);
    std::shared_ptr<std::condition_variable> cv;
    for (;;) {
        const int r = core_.readiness(socket, stream);
        // Errors must be sorted out before the mask, as a negative code has event bits set too:
        // kErrTimedOut (-109) & kReadable is 1.
        if (r < 0) return r;
        if ((r & events) != 0) return 1;
        const uint32_t elapsed = platform::tick_elapsed(start, platform::tick_ms());
        // Checked after readiness, so a time-out of 0 still makes one test. It also keeps
        // timeout_ms - elapsed below from wrapping around.
        if (timeout_ms != kWaitForever && elapsed >= timeout_ms) return 0;
        if (!cv) cv = waiter_locked(socket);
        auto slice = kRecheck;
        if (timeout_ms != kWaitForever) {
            // With a 250 ms time-out and no wake-up, the first slice is 200 ms and the second
            // about 50 ms.
            slice = std::min(slice, std::chrono::milliseconds(timeout_ms - elapsed));
        }
        cv->wait_for(lock, slice);
    }
}

int Runtime::wait_many(std::vector<WaitItem>* sockets, std::vector<int>* read_fds,
                       std::vector<int>* write_fds, std::vector<int>* except_fds,
                       uint32_t timeout_ms) {
    const uint32_t start = platform::tick_ms();
    std::vector<pollfd> fds;
    struct Origin {
        std::vector<int>* list;
        size_t index;
    };
    // origins[i] tells which caller's list, and which place in it, fds[i] came from; the
    // compaction at the end relies on it.
    std::vector<Origin> origins;
    auto add_fds = [&](std::vector<int>* list, short events) {
        if (list == nullptr) return;
        for (size_t i = 0; i < list->size(); ++i) {
            fds.push_back({(*list)[i], events, 0});
            origins.push_back({list, i});
        }
    };
    add_fds(read_fds, POLLIN);
    add_fds(write_fds, POLLOUT);
    add_fds(except_fds, POLLPRI);
    for (;;) {
        int count = 0;
        if (sockets != nullptr) {
            // Locked only while the sockets are checked, so the poll or sleep below does not hold
            // up the worker.
            std::lock_guard lock(mutex_);
            for (WaitItem& item : *sockets) {
                const int r = core_.readiness(item.socket, item.stream);
                // Returns before any list is compacted, so the caller's lists keep all their
                // entries.
                if (r == kErrNotSocket || r == kErrBadArgument) return r;
                // A socket in error reports all the events asked for, so the caller goes on to use
                // it and meets the error there.
                item.ready = r < 0 ? item.events : (r & item.events);
                if (item.ready != 0) ++count;
            }
        }
        const uint32_t elapsed = platform::tick_elapsed(start, platform::tick_ms());
        const bool last = timeout_ms != kWaitForever && elapsed >= timeout_ms;
        // The plain descriptors' poll doubles as the 1 ms pause.
        const int pause_ms = (count > 0 || last) ? 0 : 1;
        if (!fds.empty()) {
            // Cleared in each round because an interrupted poll may leave old values behind; EINTR
            // then simply counts as nothing ready.
            for (pollfd& p : fds)
                p.revents = 0;
            if (::poll(fds.data(), fds.size(), pause_ms) < 0 && errno != EINTR) return kErrSystem;
        } else if (pause_ms > 0) {
            platform::sleep_ms(1);
        }
        std::vector<bool> fd_ready(fds.size(), false);
        for (size_t i = 0; i < fds.size(); ++i) {
            // Errors and hang-ups count as ready whatever was asked for, otherwise a dead
            // descriptor would be waited on until the time-out.
            const short wanted = fds[i].events | POLLERR | POLLHUP | POLLNVAL;
            if ((fds[i].revents & wanted) != 0) {
                fd_ready[i] = true;
                ++count;
            }
        }
        // On a time-out with nothing ready this same path empties the lists and returns 0.
        if (count > 0 || last) {
            if (sockets != nullptr) {
                std::erase_if(*sockets, [](const WaitItem& w) { return w.ready == 0; });
            }
            for (std::vector<int>* list : {read_fds, write_fds, except_fds}) {
                if (list == nullptr) continue;
                std::vector<int> kept;
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (origins[i].list == list && fd_ready[i])
                        kept.push_back((*list)[origins[i].index]);
                }
                *list = std::move(kept);
            }
            return count;
        }
    }
}

int Runtime::set_option(Handle socket, int code, int32_t value) {
    std::lock_guard lock(mutex_);
    // The core checks first; the UDP socket is touched only after it has accepted the option.
    const int r = core_.set_option(socket, code, value);
    if (r != kOk) return r;
    const int fd = port_fd_locked(socket);
    switch (code) {
        case kOptSendBuffer:
            return set_int_option(fd, SOL_SOCKET, SO_SNDBUF, value);
        case kOptReceiveBuffer:
        case kOptUdpReceiveBuffer:
            return set_int_option(fd, SOL_SOCKET, SO_RCVBUF, value);
        case kOptReuseAddress:
        case kOptReuseBeforeConnect:
            // The option acts on the descriptor, and so on each transport socket sharing it. Any
            // non-zero value becomes 1.
            return set_int_option(fd, SOL_SOCKET, SO_REUSEADDR, value != 0 ? 1 : 0);
        // Options such as kOptNonBlocking need no change to the UDP socket, so the core's
        // acceptance is the result.
        default:
            return kOk;
    }
}

int Runtime::peer_address(Handle socket, Endpoint* peer) {
    std::lock_guard lock(mutex_);
    return core_.peer_address(socket, peer);
}

int Runtime::close(Handle socket) {
    std::lock_guard lock(mutex_);
    const int r = core_.close(socket);
    if (r == kOk) {
        // Wake before erase, since wake() finds the condition through the map. Blocked threads run
        // on once the mutex is free and ask the core about the closed handle.
        wake(socket);
        waiters_.erase(socket);
    }
    return r;
}

}  // namespace halvex::rudp
