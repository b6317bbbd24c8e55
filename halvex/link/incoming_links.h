// The client's listeners on its mapped port (TCP and reliable UDP), shared by
// every link attempt that runs at once.
//
// A link that comes in belongs to whichever attempt has its peer among the
// device's candidates, so accepted links wait here, by peer address, until
// the attempt that expects that peer takes them; an attempt never sees (or
// proves itself to) a peer it does not expect. Links nobody takes are closed
// after a while, and at most a few wait at once.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "halvex/rudp/rudp.h"
#include "halvex/wire/link_candidate.h"
#include "platform/base/net.h"

namespace halvex::link {

// True when `peer` is one of `candidates` (address and port).
bool is_candidate(std::span<const wire::LinkCandidate> candidates, platform::net::Endpoint peer);

class IncomingLinks {
public:
    static constexpr size_t kMaxWaiting = 16;
    static constexpr uint32_t kMaxWaitMs = 15000;

    // Listens on `port` (TCP with a backlog of 5, and a reliable-UDP listener
    // on a UDP socket of the same port). Nothing when either cannot be made.
    static std::unique_ptr<IncomingLinks> open(uint16_t port);
    ~IncomingLinks();
    IncomingLinks(const IncomingLinks&) = delete;
    IncomingLinks& operator=(const IncomingLinks&) = delete;

    uint16_t port() const { return port_; }
    int tcp_listener_fd() const { return tcp_.fd(); }
    rudp::Handle rudp_listener() const { return rudp_listener_.get(); }

    // Accepts what is pending and hands over the oldest waiting link whose
    // peer is among `candidates`; an invalid socket / kNoSocket when none.
    platform::net::Socket take_tcp(std::span<const wire::LinkCandidate> candidates,
                                   platform::net::Endpoint* peer);
    rudp::OwnedSocket take_rudp(std::span<const wire::LinkCandidate> candidates,
                                platform::net::Endpoint* peer);

private:
    template <typename Link>
    struct Waiting {
        Link link;
        platform::net::Endpoint peer;
        uint32_t since_ms = 0;
    };

    IncomingLinks(platform::net::Socket tcp, rudp::OwnedSocket listener, uint16_t port)
        : tcp_(std::move(tcp)), rudp_listener_(std::move(listener)), port_(port) {}
    void accept_pending_locked();

    std::mutex mutex_;
    platform::net::Socket tcp_;
    rudp::OwnedSocket rudp_listener_;
    uint16_t port_;
    std::deque<Waiting<platform::net::Socket>> tcp_waiting_;
    std::deque<Waiting<rudp::OwnedSocket>> rudp_waiting_;
};

}  // namespace halvex::link
