// UDP relay: one upstream socket per client address, so that replies find
// their way back to the client that asked.
#include <sys/socket.h>

#include <cerrno>
#include <map>

#include "tools/netlab/relay_engine.h"

namespace netlab {
namespace {

namespace net = platform::net;

// Larger than the biggest UDP payload over IPv4 (65507 bytes), so a datagram is not truncated.
constexpr size_t kMaxDatagram = 65536;
// Bounds the time one busy socket can keep the thread from timers and other sessions; what remains
// is still readable at the next poll.
constexpr int kBurst = 256;  // datagrams read from one socket per wake-up
constexpr int kSocketBufferBytes = 1 << 20;

// Packs address and port into 48 bits without overlap: ip value 0x7F000001 with port 5000 (0x1388)
// gives 0x7F0000011388.
uint64_t endpoint_key(net::Endpoint e) {
    return (static_cast<uint64_t>(e.ip) << 16) | e.port;
}

// All clients share one path per direction, and the session id travels as the packet's tag to find
// the right socket again on the way out. Reading only queues datagrams; sending happens in
// run_timers, even with no delay configured.
class UdpEngine final : public Relay::Engine {
public:
    UdpEngine(const RelayConfig& config, net::Socket listener)
        : config_(config),
          listener_(std::move(listener)),
          up_(config.up, derive_seed(config.seed, 0), PathMode::kDatagrams),
          down_(config.down, derive_seed(config.seed, 1), PathMode::kDatagrams),
          buffer_(kMaxDatagram) {}

    void add_fds(std::vector<pollfd>& fds) override {
        polled_.clear();
        fds.push_back({listener_.fd(), POLLIN, 0});
        for (auto& [id, session] : sessions_) {
            fds.push_back({session.upstream.fd(), POLLIN, 0});
            polled_.push_back(id);
        }
    }

    void handle(const pollfd* fds, size_t count, uint64_t now_ms) override {
        if (count > 0 && fds[0].revents) read_clients(now_ms);
        // The listener has no entry in polled_, hence the offset of one. Sessions made by
        // read_clients in this pass are first polled next time.
        for (size_t i = 1; i < count && i - 1 < polled_.size(); ++i) {
            if (!fds[i].revents) continue;
            auto it = sessions_.find(polled_[i - 1]);
            if (it != sessions_.end()) read_upstream(it->first, it->second, now_ms);
        }
    }

    std::optional<uint64_t> next_due_ms() const override {
        auto a = up_.next_due_ms();
        auto b = down_.next_due_ms();
        if (a && b) return std::min(*a, *b);
        // With at most one path holding something, this yields that path's time, or nothing when
        // both are idle. Session expiry sets no due time of its own.
        return a ? a : b;
    }

    void run_timers(uint64_t now_ms) override {
        out_.clear();
        up_.pop_due(now_ms, out_);
        for (auto& packet : out_) {
            auto it = sessions_.find(packet.tag);
            // Ids are not reused, so a datagram delayed beyond its session's life is dropped
            // rather than handed to another client.
            if (it == sessions_.end()) continue;  // expired meanwhile
            // A failed send is counted and not retried; the datagram is simply lost, as UDP
            // allows.
            if (send(it->second.upstream.fd(), packet.bytes.data(), packet.bytes.size(),
                     MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
                send_errors_++;
        }
        out_.clear();
        down_.pop_due(now_ms, out_);
        for (auto& packet : out_) {
            auto it = sessions_.find(packet.tag);
            if (it == sessions_.end()) continue;
            // Replies leave through the listening socket, so the client sees them come from the
            // address it sent to.
            if (net::send_to(listener_, packet.bytes.data(), packet.bytes.size(),
                             it->second.client) < 0)
                send_errors_++;
        }
        expire(now_ms);
    }

    RelayCounters counters() const override {
        RelayCounters c;
        c.up = up_.counters();
        c.down = down_.counters();
        c.sessions = sessions_made_;
        c.refused = refused_;
        c.send_errors = send_errors_;
        return c;
    }

private:
    struct Session {
        net::Endpoint client;
        net::Socket upstream;
        uint64_t last_ms = 0;
    };

    void read_clients(uint64_t now_ms) {
        for (int i = 0; i < kBurst; ++i) {
            net::Endpoint from;
            ssize_t n = net::recv_from(listener_, buffer_.data(), buffer_.size(), &from);
            // A length of 0 is a valid empty datagram and is forwarded; only a negative result
            // ends the burst.
            if (n < 0) return;  // drained (or an ICMP error for an earlier send)
            auto id = session_for(from, now_ms);
            if (!id) continue;
            up_.push(Packet{*id, {buffer_.begin(), buffer_.begin() + n}}, now_ms);
        }
    }

    void read_upstream(uint64_t id, Session& session, uint64_t now_ms) {
        for (int i = 0; i < kBurst; ++i) {
            ssize_t n = recv(session.upstream.fd(), buffer_.data(), buffer_.size(), MSG_DONTWAIT);
            if (n < 0) return;  // drained, or the target refused an earlier datagram
            // Replies keep a mapping alive too, so a client that only listens is not forgotten
            // while the target is sending.
            session.last_ms = now_ms;
            down_.push(Packet{id, {buffer_.begin(), buffer_.begin() + n}}, now_ms);
        }
    }

    std::optional<uint64_t> session_for(net::Endpoint client, uint64_t now_ms) {
        auto found = by_client_.find(endpoint_key(client));
        if (found != by_client_.end()) {
            // Relies on both maps being changed together: an id missing from sessions_ would make
            // operator[] create an empty session.
            sessions_[found->second].last_ms = now_ms;
            return found->second;
        }
        // Only new clients are refused at the limit; known ones were served above.
        if (sessions_.size() >= config_.max_sessions) {
            refused_++;
            return std::nullopt;
        }
        net::Socket upstream = net::udp_socket();
        if (!upstream) {
            send_errors_++;
            return std::nullopt;
        }
        net::set_nonblocking(upstream, true);
        net::set_buffer_sizes(upstream, kSocketBufferBytes, kSocketBufferBytes);
        sockaddr_in target = config_.target.to_sockaddr();
        // Connecting sets the destination for send and makes the kernel accept datagrams from the
        // target alone on this socket.
        if (connect(upstream.fd(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            send_errors_++;
            return std::nullopt;
        }
        const uint64_t id = ++last_id_;
        sessions_.emplace(id, Session{client, std::move(upstream), now_ms});
        by_client_.emplace(endpoint_key(client), id);
        sessions_made_++;
        return id;
    }

    void expire(uint64_t now_ms) {
        // Scans at most once per second, so a mapping can outlive its idle time a little. With
        // 60000 ms and last traffic at 1000, it may go from 61000 on.
        if (now_ms < next_expiry_check_ms_) return;
        next_expiry_check_ms_ = now_ms + 1000;
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (now_ms - it->second.last_ms >= config_.udp_idle_ms) {
                // Erased first because the key is computed from the session that the next line
                // destroys.
                by_client_.erase(endpoint_key(it->second.client));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }

    RelayConfig config_;
    net::Socket listener_;
    ImpairedPath up_;
    ImpairedPath down_;
    std::vector<uint8_t> buffer_;
    std::vector<Packet> out_;
    std::map<uint64_t, Session> sessions_;
    std::map<uint64_t, uint64_t> by_client_;
    std::vector<uint64_t> polled_;
    uint64_t last_id_ = 0;
    uint64_t sessions_made_ = 0;
    uint64_t refused_ = 0;
    uint64_t send_errors_ = 0;
    uint64_t next_expiry_check_ms_ = 0;
};

}  // namespace

std::unique_ptr<Relay::Engine> make_udp_engine(const RelayConfig& config, net::Socket listener) {
    return std::make_unique<UdpEngine>(config, std::move(listener));
}

}  // namespace netlab
