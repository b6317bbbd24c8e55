// TCP relay: each accepted connection is joined to a new connection to the
// target; each direction of the byte stream goes through a stream-mode
// impaired path. Reading stops while a direction holds too much, so a slow
// path pushes back on the sender as a slow link would.
#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <string>

#include "tools/netlab/relay_engine.h"

namespace netlab {
namespace {

namespace net = platform::net;

constexpr size_t kReadChunk = 16384;
// Checked before a read, not during it, so one last chunk can go over: 262143 bytes held plus a
// read of 16384 makes 278527.
constexpr size_t kMaxBufferedBytes = 256 * 1024;  // per direction
constexpr uint64_t kConnectTimeoutMs = 10000;

// Carries bytes in stages: a socket read pushes into the path, run_timers moves due bytes to the
// matching out string, and flush writes that string to the other socket. A failed connection is
// only marked dead where the failure is found; reap erases it at the end of the pass, so
// references held during the pass stay valid.
class TcpEngine final : public Relay::Engine {
public:
    TcpEngine(const RelayConfig& config, net::Socket listener)
        : config_(config), listener_(std::move(listener)), buffer_(kReadChunk) {}

    // Rebuilds polled_ in parallel with the descriptors. The listener sits at index 0, so
    // descriptor i belongs to polled_[i - 1]; the first connection has its client at 1 and its
    // server at 2.
    void add_fds(std::vector<pollfd>& fds) override {
        polled_.clear();
        fds.push_back({listener_.fd(), POLLIN, 0});
        for (auto& [id, c] : conns_) {
            short client_events = 0, server_events = 0;
            // Both the bytes still in the path and those waiting for the socket count, so either a
            // long delay or a slow receiver stops the reading.
            if (!c.client_eof && buffered(c.up, c.up_out) < kMaxBufferedBytes)
                client_events |= POLLIN;
            if (!c.down_out.empty()) client_events |= POLLOUT;
            if (!c.connected) {
                // A non-blocking connect reports its end, good or bad, as writability.
                server_events |= POLLOUT;
            } else {
                if (!c.server_eof && buffered(c.down, c.down_out) < kMaxBufferedBytes)
                    server_events |= POLLIN;
                if (!c.up_out.empty()) server_events |= POLLOUT;
            }
            // A socket with nothing to wait for is left out: a peer that
            // has hung up would otherwise wake the loop without end.
            fds.push_back({client_events ? c.client.fd() : -1, client_events, 0});
            // An entry is added even when the descriptor is -1, which poll ignores, because handle
            // relies on the positions matching.
            polled_.push_back({id, false});
            fds.push_back({server_events ? c.server.fd() : -1, server_events, 0});
            polled_.push_back({id, true});
        }
    }

    void handle(const pollfd* fds, size_t count, uint64_t now_ms) override {
        // Connections accepted here have no entry in polled_ yet; they are first watched after the
        // next add_fds.
        if (count > 0 && fds[0].revents) accept_clients(now_ms);
        for (size_t i = 1; i < count && i - 1 < polled_.size(); ++i) {
            if (!fds[i].revents) continue;
            auto [id, server_side] = polled_[i - 1];
            auto it = conns_.find(id);
            // The client's event may have marked the connection dead just before the server's
            // event of the same pass is reached.
            if (it == conns_.end() || it->second.dead) continue;
            Conn& c = it->second;
            if (server_side) {
                on_server(c, fds[i].revents, now_ms);
            } else {
                on_client(c, fds[i].revents, now_ms);
            }
        }
        reap();
    }

    std::optional<uint64_t> next_due_ms() const override {
        std::optional<uint64_t> due;
        auto take = [&](std::optional<uint64_t> d) {
            if (d && (!due || *d < *due)) due = d;
        };
        for (auto& [id, c] : conns_) {
            take(c.up.next_due_ms());
            take(c.down.next_due_ms());
            // Without the connect deadline, a target that never answers would give the loop no due
            // time to wake for.
            if (!c.connected) take(c.connect_deadline_ms);
        }
        return due;
    }

    void run_timers(uint64_t now_ms) override {
        for (auto& [id, c] : conns_) {
            if (!c.connected && now_ms >= c.connect_deadline_ms) {
                connect_failures_++;
                c.dead = true;
                continue;
            }
            // Release, flush and close run in this order so that an end of stream can follow the
            // last byte in the same pass. While the connect is pending, bytes for the server
            // gather in up_out.
            release(c.up, c.up_out, now_ms);
            release(c.down, c.down_out, now_ms);
            flush(c);
            pass_on_close(c);
        }
        reap();
    }

    RelayCounters counters() const override {
        // Starts from the path totals of erased connections and adds the live ones. The remaining
        // fields are engine-wide and overwrite whatever closed_ holds.
        RelayCounters c = closed_;
        for (auto& [id, conn] : conns_) {
            c.up += conn.up.counters();
            c.down += conn.down.counters();
        }
        c.sessions = sessions_made_;
        c.refused = refused_;
        c.send_errors = send_errors_;
        c.connect_failures = connect_failures_;
        return c;
    }

private:
    struct Conn {
        Conn(const RelayConfig& config, uint64_t id, net::Socket client_socket,
             net::Socket server_socket, uint64_t now_ms)
            : id(id),
              client(std::move(client_socket)),
              server(std::move(server_socket)),
              up(config.up, derive_seed(config.seed, 2 * id), PathMode::kStream),
              down(config.down, derive_seed(config.seed, 2 * id + 1), PathMode::kStream),
              connect_deadline_ms(now_ms + kConnectTimeoutMs) {}

        uint64_t id;
        net::Socket client;
        net::Socket server;
        ImpairedPath up;       // client -> server
        ImpairedPath down;     // server -> client
        std::string up_out;    // due bytes not yet taken by the server socket
        std::string down_out;  // due bytes not yet taken by the client socket
        uint64_t connect_deadline_ms;
        bool connected = false;
        bool client_eof = false;
        bool server_eof = false;
        bool server_shut = false;  // our write side towards the server is closed
        bool client_shut = false;
        bool dead = false;
    };

    static size_t buffered(const ImpairedPath& path, const std::string& out) {
        return path.queued_bytes() + out.size();
    }

    // Takes clients until accept4 fails, which includes an empty queue. A client over the limit is
    // still accepted first, so it leaves the queue and is counted instead of waiting there.
    void accept_clients(uint64_t now_ms) {
        for (;;) {
            int fd = accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            net::Socket client(fd);
            if (conns_.size() >= config_.max_sessions) {
                refused_++;
                continue;
            }
            net::Socket server = net::tcp_socket();
            if (!server) {
                connect_failures_++;
                continue;
            }
            // Must come before connect, which would otherwise hold up the relay's only thread, and
            // with it the other connections.
            net::set_nonblocking(server, true);
            sockaddr_in target = config_.target.to_sockaddr();
            if (connect(server.fd(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
                errno != EINPROGRESS) {
                connect_failures_++;
                continue;
            }
            const uint64_t id = ++last_id_;
            // Built in place inside the map node, so Conn needs to be neither copied nor moved.
            conns_.emplace(
                std::piecewise_construct, std::forward_as_tuple(id),
                std::forward_as_tuple(config_, id, std::move(client), std::move(server), now_ms));
            sessions_made_++;
        }
    }

    // Reads what a socket has; false when the connection must go.
    bool read_into(net::Socket& from, ImpairedPath& path, bool& eof, uint64_t id, uint64_t now_ms) {
        // One read per event, at most 16384 bytes, lets the other connections have their turn;
        // poll reports whatever is left again.
        ssize_t n = recv(from.fd(), buffer_.data(), buffer_.size(), MSG_DONTWAIT);
        if (n > 0) {
            path.push(Packet{id, {buffer_.begin(), buffer_.begin() + n}}, now_ms);
            return true;
        }
        if (n == 0) {
            // End of stream is not a failure: the opposite direction may still be carrying data.
            eof = true;
            return true;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }

    void on_client(Conn& c, short revents, uint64_t now_ms) {
        // Hang-up and error events also lead to a read, since recv is what tells an orderly end
        // (0) from a reset (-1).
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!c.client_eof && !read_into(c.client, c.up, c.client_eof, c.id, now_ms))
                c.dead = true;
        }
        if (revents & POLLOUT) flush(c);
        pass_on_close(c);
    }

    void on_server(Conn& c, short revents, uint64_t now_ms) {
        if (!c.connected) {
            int err = 0;
            socklen_t len = sizeof err;
            // Fetches the outcome of the pending connect; poll alone does not tell success from
            // refusal.
            getsockopt(c.server.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                connect_failures_++;
                c.dead = true;
                return;
            }
            if (!(revents & POLLOUT)) return;
            c.connected = true;
        }
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!c.server_eof && !read_into(c.server, c.down, c.server_eof, c.id, now_ms))
                c.dead = true;
        }
        // Done without testing for POLLOUT, because client bytes may have piled up in up_out
        // before the connection was made.
        flush(c);
        pass_on_close(c);
    }

    static void release(ImpairedPath& path, std::string& out, uint64_t now_ms) {
        std::vector<Packet> due;
        path.pop_due(now_ms, due);
        for (auto& p : due)
            out.append(p.bytes.begin(), p.bytes.end());
    }

    // Writes as much as each socket takes; false on a broken socket.
    bool write_some(net::Socket& to, std::string& out) {
        while (!out.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
            // that would end the process.
            ssize_t n = send(to.fd(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                out.erase(0, static_cast<size_t>(n));
                continue;
            }
            // A full socket buffer is no error; the rest stays in the string, and add_fds then
            // asks for POLLOUT.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
            send_errors_++;
            return false;
        }
        return true;
    }

    void flush(Conn& c) {
        if (c.dead) return;
        // Until the target is connected up_out is left alone, as a send on the unconnected socket
        // could fail and kill the connection.
        if (c.connected && !write_some(c.server, c.up_out)) c.dead = true;
        if (!write_some(c.client, c.down_out)) c.dead = true;
    }

    // An end of stream goes on once everything before it has been delivered.
    void pass_on_close(Conn& c) {
        if (c.dead) return;
        // Both the path and the out string must be empty: bytes still delayed in the path would
        // otherwise be cut off by the shutdown. Only the write side is closed, so the reverse
        // direction keeps running.
        if (c.client_eof && c.connected && !c.server_shut && c.up.empty() && c.up_out.empty()) {
            shutdown(c.server.fd(), SHUT_WR);
            c.server_shut = true;
        }
        if (c.server_eof && !c.client_shut && c.down.empty() && c.down_out.empty()) {
            shutdown(c.client.fd(), SHUT_WR);
            c.client_shut = true;
        }
    }

    void reap() {
        for (auto it = conns_.begin(); it != conns_.end();) {
            Conn& c = it->second;
            // Both write sides are shut only after both ends of stream were seen and both
            // directions drained, so a normal finish loses nothing. The counters are saved before
            // the erase to keep the totals from dropping.
            if (c.dead || (c.server_shut && c.client_shut)) {
                closed_.up += c.up.counters();
                closed_.down += c.down.counters();
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
    }

    RelayConfig config_;
    net::Socket listener_;
    std::vector<uint8_t> buffer_;
    std::map<uint64_t, Conn> conns_;
    std::vector<std::pair<uint64_t, bool>> polled_;  // (connection, server side) per pollfd
    RelayCounters closed_;                           // paths of connections already gone
    uint64_t last_id_ = 0;
    uint64_t sessions_made_ = 0;
    uint64_t refused_ = 0;
    uint64_t send_errors_ = 0;
    uint64_t connect_failures_ = 0;
};

}  // namespace

std::unique_ptr<Relay::Engine> make_tcp_engine(const RelayConfig& config, net::Socket listener) {
    return std::make_unique<TcpEngine>(config, std::move(listener));
}

}  // namespace netlab
