// The client's listeners on its mapped port (TCP and reliable UDP), shared by
// every link attempt that runs at once.
//
// A link may come from any address and port (a device behind a NAT that
// changes ports, or one that advertises no candidates): the punch exchange
// on it, not its source, decides whose it is. Accepted links wait here
// until an attempt takes them. An attempt that runs holds a claim on its
// candidates: a link from one of them goes to that attempt only, and a link
// from no claimed candidate goes to whichever attempt asks first (a device
// that gets the punch of another session drops the link and connects
// again). Links nobody takes are closed after a while, and at most a few
// wait at once.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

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

    // An attempt's claim on the links from its candidates, while it lives.
    class Claim {
    public:
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        friend class IncomingLinks;
        using List = std::list<std::vector<wire::LinkCandidate>>;
        Claim(IncomingLinks& owner, List::iterator it) : owner_(owner), it_(it) {}
        IncomingLinks& owner_;
        List::iterator it_;
    };
    // The claim must end before this object does.
    std::unique_ptr<Claim> claim(std::span<const wire::LinkCandidate> candidates);

    uint16_t port() const { return port_; }
    int tcp_listener_fd() const { return tcp_.fd(); }
    rudp::Handle rudp_listener() const { return rudp_listener_.get(); }

    // Accepts what is pending and hands over the oldest waiting link whose
    // peer is among the claim's candidates, or else the oldest whose peer no
    // claim names; an invalid socket / kNoSocket when none.
    platform::net::Socket take_tcp(const Claim& claim, platform::net::Endpoint* peer);
    rudp::OwnedSocket take_rudp(const Claim& claim, platform::net::Endpoint* peer);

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
    template <typename Queue>
    auto pick_locked(Queue& queue, const Claim& claim);

    std::mutex mutex_;
    platform::net::Socket tcp_;
    rudp::OwnedSocket rudp_listener_;
    uint16_t port_;
    std::deque<Waiting<platform::net::Socket>> tcp_waiting_;
    std::deque<Waiting<rudp::OwnedSocket>> rudp_waiting_;
    Claim::List claims_;
};

}  // namespace halvex::link
