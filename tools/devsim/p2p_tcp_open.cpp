/*
 * Races accepted and outgoing TCP connections in one poll loop until a punch packet on one of them
 * is accepted. Every connection is a Road, which moves from connecting to collecting the packet
 * and then either becomes the link or is closed. Failed outgoing roads are tried again after a
 * pause, while a road whose packet was refused is finished. The loop runs in the caller's thread
 * and keeps its state in local variables.
 */
#include "tools/devsim/p2p_tcp_open.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "halvex/wire/control_header.h"
#include "halvex/wire/link_packets.h"
#include "platform/base/clock.h"
#include "tools/devsim/p2p_punch.h"

namespace devsim {

namespace net = platform::net;
namespace wire = halvex::wire;

namespace {

constexpr uint32_t kWaitMs = 50;
constexpr uint32_t kRetryMs = 200;

// An outgoing road that has no socket and is not dead waits for `retry_at`; `dead` is final.
// `connecting` selects what poll waits for, and `bytes` holds the part of the punch packet read so
// far.
struct Road {
    net::Socket socket;
    net::Endpoint target;  // outgoing: the candidate
    bool outgoing = false;
    bool connecting = false;
    bool dead = false;
    uint32_t retry_at = 0;
    std::vector<uint8_t> bytes;
};

void start_connect(Road& r, uint16_t port) {
    // A retry is a new connection, so a partial packet from the previous one must not be joined to
    // its bytes.
    r.bytes.clear();
    r.socket = shared_tcp_socket(0, port);
    if (!r.socket || net::set_nonblocking(r.socket, true) < 0) {
        r.dead = true;
        return;
    }
    const sockaddr_in sa = r.target.to_sockaddr();
    const int rc = ::connect(r.socket.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc == 0) {
        r.connecting = false;
    } else if (errno == EINPROGRESS) {
        r.connecting = true;
    } else {
        // A closed socket with a retry time is the state that the main loop looks for when it
        // restarts roads.
        r.socket.close();
        r.retry_at = platform::tick_ms() + kRetryMs;
    }
}

}  // namespace

// Reuse is set before the bind because it has to be in place when the port is claimed, which the
// listener and other roads may already hold. On failure the returned socket is closed and tests
// false.
net::Socket shared_tcp_socket(uint32_t ip, uint16_t port) {
    net::Socket s = net::tcp_socket();
    if (s && (net::set_reuse(s, true) < 0 || net::bind_to(s, {ip, port}) < 0)) s.close();
    return s;
}

DeviceTcpOpen device_tcp_open(net::Socket listener, uint16_t port,
                              std::span<const wire::LinkCandidate> client_candidates,
                              const wire::SessionId& session, const std::string& serial,
                              const P2pConfig& config, const std::atomic<bool>& stopping) {
    DeviceTcpOpen out;
    net::set_nonblocking(listener, true);
    const uint16_t from_port = config.ephemeral ? uint16_t{0} : port;
    std::vector<Road> roads;
    for (const auto& c : client_candidates) {
        if (c.ip == 0) continue;
        Road r;
        r.outgoing = true;
        r.target = {c.ip, c.port};
        start_connect(r, from_port);
        roads.push_back(std::move(r));
    }
    const uint32_t start = platform::tick_ms();
    while (!stopping.load() &&
           platform::tick_elapsed(start, platform::tick_ms()) < config.punch_window_ms) {
        const uint32_t now = platform::tick_ms();
        for (Road& r : roads) {
            if (r.outgoing && !r.dead && !r.socket && platform::tick_before(r.retry_at, now)) {
                start_connect(r, from_port);
            }
        }
        std::vector<pollfd> fds{{listener.fd(), POLLIN, 0}};
        // Runs parallel to `fds`: the index of the road behind each entry, with SIZE_MAX for the
        // listener. Indices stay valid when an accept below makes `roads` reallocate; references
        // would not.
        std::vector<size_t> owner{SIZE_MAX};
        for (size_t i = 0; i < roads.size(); ++i) {
            if (roads[i].dead || !roads[i].socket) continue;
            fds.push_back({roads[i].socket.fd(),
                           static_cast<short>(roads[i].connecting ? POLLOUT : POLLIN), 0});
            owner.push_back(i);
        }
        // The short timeout bounds how late the stop flag, the end of the window and due retries
        // are noticed while no socket is active.
        if (::poll(fds.data(), fds.size(), static_cast<int>(kWaitMs)) <= 0) continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            if (owner[k] == SIZE_MAX) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&from), &len,
                                         SOCK_CLOEXEC | SOCK_NONBLOCK);
                // Roads are never erased, so dead ones count towards the 64 too. Beyond that a
                // connection is still accepted, to take it off the listener's queue, and then
                // dropped.
                if (fd >= 0 && roads.size() < 64) {
                    Road r;
                    r.socket = net::Socket(fd);
                    r.target = net::Endpoint::from_sockaddr(from);
                    roads.push_back(std::move(r));
                } else if (fd >= 0) {
                    net::Socket drop(fd);
                }
                continue;
            }
            Road& r = roads[owner[k]];
            // Writability only says that the connect has ended; SO_ERROR tells whether it
            // succeeded. The punch packet is read in a later round, once poll reports data.
            if (r.connecting) {
                int error = 0;
                socklen_t len = sizeof error;
                ::getsockopt(r.socket.fd(), SOL_SOCKET, SO_ERROR, &error, &len);
                if (error == 0) {
                    r.connecting = false;
                } else {
                    r.socket.close();
                    r.retry_at = platform::tick_ms() + kRetryMs;
                }
                continue;
            }
            uint8_t buffer[wire::kPunchPacketSize];
            // Asks only for the rest of the packet: with 40 bytes held, kPunchPacketSize - 40.
            // Anything the client sends after it stays in the socket for the user of the link.
            const size_t want = wire::kPunchPacketSize - r.bytes.size();
            const ssize_t n = ::recv(r.socket.fd(), buffer, want, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                r.socket.close();
                // A connection lost before its packet was complete is worth another connect if
                // this side opened it; an accepted one can only be replaced by the client.
                if (r.outgoing) {
                    r.retry_at = platform::tick_ms() + kRetryMs;
                } else {
                    r.dead = true;
                }
                continue;
            }
            r.bytes.insert(r.bytes.end(), buffer, buffer + n);
            if (r.bytes.size() < wire::kPunchPacketSize) continue;
            const auto request = parse_punch_request(r.bytes);
            // A packet that does not parse or names another session keeps kNone, and
            // reply_to_punch still decides what is sent for it.
            PunchVerdict verdict = PunchVerdict::kNone;
            if (request && request->body.session == session) {
                verdict = verify_punch(*request, serial, config.user, config.password);
            }
            const PunchReply reply = reply_to_punch(verdict, session, config);
            for (const auto& p : reply.packets) {
                net::send_all(r.socket, p.data(), p.size(), 1000);
            }
            if (!reply.accepted) {
                r.socket.close();
                r.dead = true;
                continue;
            }
            out.link = std::move(r.socket);
            net::set_nonblocking(out.link, false);
            out.peer = net::peer_endpoint(out.link).value_or(r.target);
            // The user is a fixed-size field that need not end in a NUL when full, so its length
            // is capped at the field's size.
            out.user.assign(reinterpret_cast<const char*>(request->body.user.data()),
                            strnlen(reinterpret_cast<const char*>(request->body.user.data()),
                                    request->body.user.size()));
            return out;
        }
    }
    return out;
}

}  // namespace devsim
