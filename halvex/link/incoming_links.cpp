/*
 * Keeps the TCP and reliable-UDP links that peers open to one local port until a link attempt
 * takes them. No thread runs here: each take call first drops stale links, then drains both
 * listeners into their queues, then picks from its own queue. One mutex guards the queues and the
 * list of claims, so attempts on several threads can share the object. An attempt registers its
 * claim first and passes it to every take call.
 */
#include "halvex/link/incoming_links.h"

#include <sys/socket.h>

#include <algorithm>

#include "platform/base/clock.h"

namespace halvex::link {

namespace net = platform::net;

namespace {

constexpr int kBacklog = 5;

// Returns an invalid socket when nothing is pending or accept fails, and writes `peer` only on
// success. The listener must be non-blocking, as `open` makes it, or the call would stall while
// the mutex is held.
net::Socket accept_now(const net::Socket& listener, net::Endpoint* peer) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&from), &len,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return {};
    *peer = net::Endpoint::from_sockaddr(from);
    return net::Socket(fd);
}

// Looking at the front alone is enough, because links are pushed at the back with a tick read
// under the mutex, so the front is the oldest. With a limit of 15000 ms, a link that waited
// exactly 15000 stays and one at 15001 goes.
template <typename Queue>
void drop_old(Queue& q, uint32_t now, uint32_t max_wait_ms) {
    while (!q.empty() && platform::tick_elapsed(q.front().since_ms, now) > max_wait_ms) {
        q.pop_front();
    }
}

// A full queue gives up its oldest link to make room, so its size never passes `max`.
template <typename Queue, typename Link>
void push_bounded(Queue& q, Link link, net::Endpoint peer, uint32_t now, size_t max) {
    if (q.size() == max) q.pop_front();
    q.push_back({std::move(link), peer, now});
}

}  // namespace

bool is_candidate(std::span<const wire::LinkCandidate> candidates, net::Endpoint peer) {
    return std::any_of(candidates.begin(), candidates.end(), [&](const wire::LinkCandidate& c) {
        // An address of 0 in a candidate matches nobody, not even a peer whose own address is 0.
        return c.ip != 0 && c.ip == peer.ip && c.port == peer.port;
    });
}

std::unique_ptr<IncomingLinks> IncomingLinks::open(uint16_t port) {
    net::Socket tcp = net::tcp_socket();
    if (!tcp || net::set_reuse(tcp, true) < 0 || net::bind_to(tcp, {0, port}) < 0 ||
        net::listen_on(tcp, kBacklog) < 0 || net::set_nonblocking(tcp, true) < 0) {
        return nullptr;
    }
    net::Socket udp = net::udp_socket();
    if (!udp || net::set_reuse(udp, false) < 0 || net::bind_to(udp, {0, port}) < 0) return nullptr;
    // The wrapper takes over the UDP socket, so from here on the owned handle is what keeps the
    // port open.
    rudp::OwnedSocket listener(rudp::create_wrapping(std::move(udp)));
    if (!listener || rudp::listen(listener.get()) < 0 ||
        rudp::set_option(listener.get(), rudp::kOptNonBlocking, 1) < 0) {
        return nullptr;
    }
    return std::unique_ptr<IncomingLinks>(
        new IncomingLinks(std::move(tcp), std::move(listener), port));
}

IncomingLinks::~IncomingLinks() = default;

IncomingLinks::Claim::~Claim() {
    std::lock_guard lock(owner_.mutex_);
    // List iterators stay valid while other claims come and go, so each claim can erase exactly
    // its own entry in any order.
    owner_.claims_.erase(it_);
}

std::unique_ptr<IncomingLinks::Claim> IncomingLinks::claim(
    std::span<const wire::LinkCandidate> candidates) {
    std::lock_guard lock(mutex_);
    claims_.emplace_front(candidates.begin(), candidates.end());
    return std::unique_ptr<Claim>(new Claim(*this, claims_.begin()));
}

// The mutex must be held. The first pass finds a link from the claim's own candidates, even behind
// older strangers; the second takes a link that no claim names. With A unclaimed and older, and B
// named by this claim, B is picked first and A on the next call.
template <typename Queue>
auto IncomingLinks::pick_locked(Queue& queue, const Claim& claim) {
    const auto ours = std::find_if(queue.begin(), queue.end(),
                                   [&](const auto& w) { return is_candidate(*claim.it_, w.peer); });
    if (ours != queue.end()) return ours;
    return std::find_if(queue.begin(), queue.end(), [&](const auto& w) {
        return std::none_of(claims_.begin(), claims_.end(),
                            [&](const auto& c) { return is_candidate(c, w.peer); });
    });
}

void IncomingLinks::accept_pending_locked() {
    const uint32_t now = platform::tick_ms();
    drop_old(tcp_waiting_, now, kMaxWaitMs);
    drop_old(rudp_waiting_, now, kMaxWaitMs);
    // At most 16 accepts per listener and call, so a steady stream of connections cannot hold the
    // mutex forever.
    for (size_t i = 0; i < kMaxWaiting; ++i) {
        net::Endpoint peer;
        net::Socket s = accept_now(tcp_, &peer);
        if (!s) break;
        push_bounded(tcp_waiting_, std::move(s), peer, now, kMaxWaiting);
    }
    for (size_t i = 0; i < kMaxWaiting; ++i) {
        net::Endpoint peer;
        const rudp::Handle h = rudp::accept(rudp_listener_.get(), &peer);
        if (h <= 0) break;
        push_bounded(rudp_waiting_, rudp::OwnedSocket(h), peer, now, kMaxWaiting);
    }
}

net::Socket IncomingLinks::take_tcp(const Claim& claim, net::Endpoint* peer) {
    std::lock_guard lock(mutex_);
    accept_pending_locked();
    const auto it = pick_locked(tcp_waiting_, claim);
    if (it == tcp_waiting_.end()) return {};
    // The link is moved out before the erase, which destroys the queue entry.
    net::Socket s = std::move(it->link);
    *peer = it->peer;
    tcp_waiting_.erase(it);
    return s;
}

rudp::OwnedSocket IncomingLinks::take_rudp(const Claim& claim, net::Endpoint* peer) {
    std::lock_guard lock(mutex_);
    accept_pending_locked();
    const auto it = pick_locked(rudp_waiting_, claim);
    if (it == rudp_waiting_.end()) return {};
    rudp::OwnedSocket s = std::move(it->link);
    *peer = it->peer;
    rudp_waiting_.erase(it);
    return s;
}

}  // namespace halvex::link
