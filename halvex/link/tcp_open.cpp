#include "halvex/link/tcp_open.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "platform/base/clock.h"

namespace halvex::link {

namespace net = platform::net;

namespace {

// Bounds the connections one attempt keeps (targets and those that came in).
constexpr size_t kMaxRoads = 64;
// Answers without our session that a connection may carry before ours.
constexpr int kForeignAnswers = 4;

enum class Stage : uint8_t { kNone = 0, kConnecting, kAwaitingAnswer, kRetryLater, kDone };

// One road to the device: an outgoing connect to a candidate, or a
// connection that came in.
struct Road {
    net::Socket socket;
    net::Endpoint peer;
    bool outgoing = false;
    Stage stage = Stage::kNone;
    int retries_left = kConnectRetries;
    int restarts_left = kConnectRetries;  // after resets while waiting for the answer
    int foreign_left = kForeignAnswers;   // answers of no attempt of ours, skipped
    PunchAnswerBuffer answer;
};

// A non-blocking socket bound to `port` that starts a connect to `peer`.
// Stage kConnecting, kAwaitingAnswer (connected at once) or kDone (failed).
Stage start_connect(Road& road, uint16_t port) {
    road.answer.reset();
    road.socket = net::tcp_socket();
    if (!road.socket || net::set_reuse(road.socket, true) < 0 ||
        net::bind_to(road.socket, {0, port}) < 0 || net::set_nonblocking(road.socket, true) < 0) {
        road.socket.close();
        return Stage::kDone;
    }
    const sockaddr_in sa = road.peer.to_sockaddr();
    if (::connect(road.socket.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        return Stage::kAwaitingAnswer;
    }
    if (errno == EINPROGRESS || errno == EINTR) return Stage::kConnecting;
    road.socket.close();
    return errno == ECONNREFUSED ? Stage::kRetryLater : Stage::kDone;
}

bool send_punch(const net::Socket& s, std::span<const uint8_t> punch) {
    const ssize_t n = ::send(s.fd(), punch.data(), punch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == static_cast<ssize_t>(punch.size());
}

int socket_error(const net::Socket& s) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

class TcpOpen {
public:
    TcpOpen(uint16_t port, const PunchCheck& check, std::span<const uint8_t> punch)
        : port_(port), check_(check), punch_(punch) {}

    void add_targets() {
        size_t n = 0;
        for (const auto& c : check_.candidates().view()) {
            if (c.ip == 0 || n == kMaxTcpTargets) continue;
            ++n;
            Road r;
            r.outgoing = true;
            r.peer = {c.ip, c.port};
            r.stage = start_connect(r, port_);
            after_connect_started(r);
            roads_.push_back(std::move(r));
        }
    }

    // A connection that came in from `peer`, whatever its port: a device
    // behind a NAT that changes ports, or one that advertised nothing,
    // connects from a port nobody told us. It gets the punch packet (its
    // digest is bound to this attempt's session), and only an answer with
    // that session makes it the link.
    void add_incoming(net::Socket s, net::Endpoint peer) {
        Road r;
        r.socket = std::move(s);
        r.peer = peer;
        net::set_nonblocking(r.socket, true);
        r.stage = send_punch(r.socket, punch_) ? Stage::kAwaitingAnswer : Stage::kDone;
        if (r.stage == Stage::kDone) r.socket.close();
        roads_.push_back(std::move(r));
    }

    void restart_waiting() {
        for (Road& r : roads_) {
            if (r.stage != Stage::kRetryLater) continue;
            r.stage = start_connect(r, port_);
            after_connect_started(r);
        }
    }

    void fill_poll(std::vector<pollfd>& fds, std::vector<size_t>& owners) const {
        for (size_t i = 0; i < roads_.size(); ++i) {
            const Road& r = roads_[i];
            if (r.stage == Stage::kConnecting) {
                fds.push_back({r.socket.fd(), POLLOUT, 0});
            } else if (r.stage == Stage::kAwaitingAnswer) {
                fds.push_back({r.socket.fd(), POLLIN, 0});
            } else {
                continue;
            }
            owners.push_back(i);
        }
    }

    void on_ready(size_t index, short revents) {
        Road& r = roads_[index];
        if (r.stage == Stage::kConnecting) {
            on_connect_done(r);
        } else if (r.stage == Stage::kAwaitingAnswer && (revents & (POLLIN | POLLERR | POLLHUP))) {
            on_readable(r);
            if (result_ == 0) winner_ = index;
        }
    }

    bool finished() const { return result_ != kNoLink; }
    bool full() const { return roads_.size() >= kMaxRoads; }

    TcpOpenResult take_result() {
        TcpOpenResult out;
        out.result = result_;
        if (result_ == 0 && winner_ < roads_.size()) {
            Road& w = roads_[winner_];
            out.link = std::move(w.socket);
            net::set_nonblocking(out.link, false);
            out.peer = net::peer_endpoint(out.link).value_or(w.peer);
        }
        return out;
    }

private:
    void after_connect_started(Road& r) {
        if (r.stage == Stage::kAwaitingAnswer && !send_punch(r.socket, punch_)) drop(r);
        if (r.stage == Stage::kRetryLater && --r.retries_left < 0) r.stage = Stage::kDone;
    }

    void on_connect_done(Road& r) {
        const int error = socket_error(r.socket);
        if (error == 0) {
            r.stage = Stage::kAwaitingAnswer;
            if (!send_punch(r.socket, punch_)) drop(r);
            return;
        }
        r.socket.close();
        if (error == ECONNREFUSED) {
            r.stage = --r.retries_left >= 0 ? Stage::kRetryLater : Stage::kDone;
        } else if (error == ECONNABORTED) {
            r.stage = start_connect(r, port_);
            after_connect_started(r);
        } else {
            r.stage = Stage::kDone;
        }
    }

    void on_readable(Road& r) {
        const int missing = r.answer.missing();
        if (missing <= 0) {
            drop(r);
            return;
        }
        const ssize_t n = ::recv(r.socket.fd(), r.answer.write_position(),
                                 static_cast<size_t>(missing), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n <= 0) {
            // An outgoing connection reset by the peer starts again from the
            // same port; anything else is given up.
            const bool reset = n < 0 && errno == ECONNRESET;
            r.socket.close();
            if (r.outgoing && reset && --r.restarts_left >= 0) {
                r.stage = start_connect(r, port_);
                after_connect_started(r);
            } else {
                r.stage = Stage::kDone;
            }
            return;
        }
        r.answer.commit(static_cast<size_t>(n));
        const int still = r.answer.missing();
        if (still > 0) return;
        if (still < 0) {
            drop(r);
            return;
        }
        const AnswerVerdict v = check_.judge_answer(r.answer.block());
        if (v.kind == AnswerKind::kAccepted) {
            result_ = 0;
        } else if (v.kind == AnswerKind::kRefused && v.status == kPunchRefusedOnTcp) {
            result_ = kPunchRefusedOnTcp;
            drop(r);
        } else if (v.kind == AnswerKind::kForeign && --r.foreign_left >= 0) {
            // Not this attempt's answer (forged or stale): ours may follow.
            r.answer.reset();
        } else {
            drop(r);
        }
    }

    static void drop(Road& r) {
        r.socket.close();
        r.stage = Stage::kDone;
    }

    const uint16_t port_;
    const PunchCheck& check_;
    std::span<const uint8_t> punch_;
    std::vector<Road> roads_;
    size_t winner_ = SIZE_MAX;
    int result_ = kNoLink;
};

}  // namespace

TcpOpenResult tcp_simultaneous_open(net::Socket listener, uint16_t port, const PunchCheck& check,
                                    std::span<const uint8_t> punch_packet, IncomingLinks* incoming,
                                    const LinkSettings& settings) {
    const LinkTimings& t = settings.timings;
    platform::Clock& clock = settings.clock_or_system();
    net::set_nonblocking(listener, true);

    TcpOpen open(port, check, punch_packet);
    const auto claim = incoming != nullptr ? incoming->claim(check.candidates().view()) : nullptr;
    open.add_targets();

    // Links on the shared listener: another attempt may have accepted ours
    // into the waiting list, so the list is asked every wait, not only when
    // the listener is readable.
    auto take_waiting = [&] {
        if (incoming == nullptr) return;
        for (;;) {
            net::Endpoint peer;
            net::Socket s = incoming->take_tcp(*claim, &peer);
            if (!s || open.full()) break;
            open.add_incoming(std::move(s), peer);
        }
    };
    const uint32_t started = clock.now_ms();
    // The window is measured on the clock; the count of waits bounds it too,
    // whatever the clock does.
    const uint32_t max_waits = t.tcp_open_window_ms / std::max<uint32_t>(t.tcp_open_wait_ms, 1) + 2;
    for (uint32_t wait = 0; wait < max_waits && !open.finished(); ++wait) {
        if (platform::tick_elapsed(started, clock.now_ms()) >= t.tcp_open_window_ms) break;
        open.restart_waiting();
        take_waiting();
        if (open.finished()) break;
        std::vector<pollfd> fds{{listener.fd(), POLLIN, 0}};
        std::vector<size_t> owners{SIZE_MAX};
        if (incoming != nullptr) {
            fds.push_back({incoming->tcp_listener_fd(), POLLIN, 0});
            owners.push_back(SIZE_MAX - 1);
        }
        open.fill_poll(fds, owners);
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(t.tcp_open_wait_ms));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (size_t i = 0; i < fds.size() && !open.finished(); ++i) {
            if (fds[i].revents == 0) continue;
            if (owners[i] == SIZE_MAX) {
                for (size_t k = 0; k < IncomingLinks::kMaxWaiting; ++k) {
                    sockaddr_in from{};
                    socklen_t len = sizeof from;
                    const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&from),
                                             &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (fd < 0) break;
                    net::Socket s(fd);
                    if (!open.full())
                        open.add_incoming(std::move(s), net::Endpoint::from_sockaddr(from));
                }
            } else if (owners[i] == SIZE_MAX - 1) {
                take_waiting();
            } else {
                open.on_ready(owners[i], fds[i].revents);
            }
        }
    }
    listener.close();
    return open.take_result();
}

}  // namespace halvex::link
