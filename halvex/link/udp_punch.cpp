#include "halvex/link/udp_punch.h"

#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "platform/base/clock.h"

namespace halvex::link {

namespace net = platform::net;

namespace {

constexpr size_t kDatagramBuffer = 1500;
constexpr int kDatagramsPerWait = 64;
// Answers without our session that a connection may carry before ours.
constexpr int kForeignAnswers = 4;

// A reliable-UDP road to the device: the connect towards its mapped
// candidate, or a connection that came to the client's mapped port.
struct StreamRoad {
    rudp::OwnedSocket socket;
    platform::net::Endpoint peer;
    bool connected = false;  // the punch packet went out on it
    int foreign_left = kForeignAnswers;
    PunchAnswerBuffer answer;

    void drop() {
        socket.reset();
        connected = false;
        foreign_left = kForeignAnswers;
        answer.reset();
    }
};

class UdpPunch {
public:
    UdpPunch(net::Socket main_socket, const PunchCheck& check, std::span<const uint8_t> punch,
             IncomingLinks* incoming)
        : main_(std::move(main_socket)),
          check_(check),
          punch_(punch),
          incoming_(incoming),
          claim_(incoming != nullptr ? incoming->claim(check.candidates().view()) : nullptr) {}

    void punch_round() {
        // Our own punches go to the candidates only; a device that reaches
        // us from elsewhere gets ours once its punch proved it. The socket is
        // non-blocking: a full buffer loses a datagram, which the next round
        // sends again.
        const auto view = check_.candidates().view();
        for (size_t i = view.size(); i-- > 0;) {
            const auto& c = view[i];
            if (c.kind != wire::candidate_kind::kAddress || c.ip == 0) continue;
            net::send_to(main_, punch_.data(), punch_.size(), {c.ip, c.port});
        }
        if (mapped_tried_) return;
        mapped_tried_ = true;
        for (const auto& c : view) {
            if (c.kind != wire::candidate_kind::kUpnpMapped || c.ip == 0) continue;
            outgoing_.socket.reset(rudp::create());
            outgoing_.peer = {c.ip, c.port};
            if (!outgoing_.socket ||
                rudp::set_option(outgoing_.socket.get(), rudp::kOptNonBlocking, 1) < 0) {
                outgoing_.drop();
                break;
            }
            const int r = rudp::connect(outgoing_.socket.get(), outgoing_.peer);
            if (r != rudp::kErrWouldBlock && r != rudp::kOk) outgoing_.drop();
            break;
        }
    }

    // One wait; false when nothing happened in it.
    bool wait_once(uint32_t wait_ms) {
        std::vector<rudp::WaitItem> items;
        if (outgoing_.socket) {
            items.push_back({outgoing_.socket.get(), 0,
                             outgoing_.connected ? rudp::kReadable : rudp::kWritable, 0});
        }
        if (accepted_.socket) items.push_back({accepted_.socket.get(), 0, rudp::kReadable, 0});
        if (incoming_ != nullptr && !accepted_.socket) {
            items.push_back({incoming_->rudp_listener(), rudp::kAnyStream, rudp::kReadable, 0});
        }
        std::vector<int> reads{main_.fd()};
        const int ready = rudp::wait_many(&items, &reads, nullptr, nullptr, wait_ms);
        // Another attempt may have accepted a link of ours into the waiting
        // list: it is asked after every wait, not only when the listener
        // is readable.
        if (!finished()) take_incoming();
        if (ready <= 0) return false;
        if (!reads.empty()) read_datagrams();
        for (const rudp::WaitItem& item : items) {
            if (finished()) break;
            if (outgoing_.socket && item.socket == outgoing_.socket.get()) {
                on_stream_ready(outgoing_);
            } else if (accepted_.socket && item.socket == accepted_.socket.get()) {
                on_stream_ready(accepted_);
            } else if (incoming_ != nullptr && item.socket == incoming_->rudp_listener()) {
                take_incoming();
            }
        }
        return true;
    }

    bool finished() const { return result_ != kNoLinkYet; }

    UdpPunchResult finish() {
        UdpPunchResult out;
        if (!finished()) return out;
        out.result = result_;
        if (result_ != 0) return out;
        if (winner_ != nullptr) {
            out.link = std::move(winner_->socket);
            out.peer = winner_->peer;
            outgoing_.drop();
            accepted_.drop();
            main_.close();
        } else {
            // Won by plain UDP: the main socket carries the link to the peer.
            outgoing_.drop();
            accepted_.drop();
            out.link.reset(rudp::create_wrapping(std::move(main_)));
            out.peer = udp_peer_;
            if (!out.link || rudp::connect(out.link.get(), udp_peer_) != rudp::kOk) {
                out.link.reset();
                out.result = setup_result::kNoLink;
                return out;
            }
        }
        rudp::set_option(out.link.get(), rudp::kOptNonBlocking, 0);
        rudp::set_option(out.link.get(), rudp::kOptUdpReceiveBuffer, kLinkReceiveBuffer);
        return out;
    }

private:
    static constexpr int kNoLinkYet = -1;

    void read_datagrams() {
        uint8_t buffer[kDatagramBuffer];
        for (int i = 0; i < kDatagramsPerWait && !finished(); ++i) {
            sockaddr_in sa{};
            socklen_t len = sizeof sa;
            const ssize_t n = ::recvfrom(main_.fd(), buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&sa), &len);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                continue;  // an ICMP error of an earlier datagram
            }
            const net::Endpoint from = net::Endpoint::from_sockaddr(sa);
            // The source proves nothing (a device behind a NAT that changes
            // ports sends from a port it could not advertise): the payload does.
            const DatagramVerdict v = check_.judge_datagram({buffer, static_cast<size_t>(n)});
            switch (v.action) {
                case DatagramAction::kSendPunch:
                    net::send_to(main_, punch_.data(), punch_.size(), from);
                    break;
                case DatagramAction::kAccept:
                    udp_peer_ = from;
                    result_ = 0;
                    break;
                case DatagramAction::kRefuse:
                    result_ = v.status;
                    break;
                case DatagramAction::kIgnore:
                    break;
            }
        }
    }

    void take_incoming() {
        if (incoming_ == nullptr || accepted_.socket) return;
        net::Endpoint peer;
        rudp::OwnedSocket s = incoming_->take_rudp(*claim_, &peer);
        if (!s) return;
        accepted_.socket = std::move(s);
        accepted_.peer = peer;
        rudp::set_option(accepted_.socket.get(), rudp::kOptNonBlocking, 1);
        send_punch(accepted_);
    }

    void send_punch(StreamRoad& road) {
        if (rudp::send(road.socket.get(), 0, punch_.data(), punch_.size(), rudp::kDontWait) !=
            rudp::kOk) {
            road.drop();
            return;
        }
        road.connected = true;
    }

    void on_stream_ready(StreamRoad& road) {
        if (!road.connected) {
            // The connect finished (or failed: the wait reports its error).
            if (rudp::wait(road.socket.get(), 0, rudp::kWritable, 0) == 1) {
                send_punch(road);
            } else {
                road.drop();
            }
            return;
        }
        for (;;) {
            const int missing = road.answer.missing();
            if (missing <= 0) {
                road.drop();
                return;
            }
            int stream = 0;
            const int n = rudp::receive(road.socket.get(), &stream, road.answer.write_position(),
                                        static_cast<size_t>(missing), rudp::kDontWait);
            if (n == rudp::kErrWouldBlock) return;
            if (n <= 0) {
                road.drop();
                return;
            }
            road.answer.commit(static_cast<size_t>(n));
            const int still = road.answer.missing();
            if (still > 0) continue;
            if (still < 0) {
                road.drop();
                return;
            }
            const AnswerVerdict v = check_.judge_answer(road.answer.block());
            if (v.kind == AnswerKind::kAccepted) {
                winner_ = &road;
                result_ = 0;
            } else if (v.kind == AnswerKind::kRefused) {
                result_ = v.status;
            } else if (--road.foreign_left >= 0) {
                // Not this attempt's answer (forged or stale): ours may follow.
                road.answer.reset();
                continue;
            } else {
                road.drop();
            }
            return;
        }
    }

    net::Socket main_;
    const PunchCheck& check_;
    std::span<const uint8_t> punch_;
    IncomingLinks* incoming_;
    std::unique_ptr<IncomingLinks::Claim> claim_;
    StreamRoad outgoing_;
    StreamRoad accepted_;
    bool mapped_tried_ = false;
    StreamRoad* winner_ = nullptr;
    net::Endpoint udp_peer_;
    int result_ = kNoLinkYet;
};

}  // namespace

UdpPunchResult udp_hole_punch(net::Socket main_socket, const PunchCheck& check,
                              std::span<const uint8_t> punch_packet, IncomingLinks* incoming,
                              const LinkSettings& settings) {
    const LinkTimings& t = settings.timings;
    net::set_nonblocking(main_socket, true);
    UdpPunch punch(std::move(main_socket), check, punch_packet, incoming);
    // A round lasts while something keeps arriving; a peer that never stops
    // sending must not keep the attempt alive, so the whole attempt is also
    // bounded by twice its quiet length.
    const uint32_t started = platform::tick_ms();
    const uint32_t limit_ms = static_cast<uint32_t>(t.punch_rounds) * t.punch_wait_ms * 2;
    for (int round = 0; round < t.punch_rounds && !punch.finished(); ++round) {
        punch.punch_round();
        while (!punch.finished()) {
            if (platform::tick_elapsed(started, platform::tick_ms()) >= limit_ms) {
                return punch.finish();
            }
            if (!punch.wait_once(t.punch_wait_ms)) break;
        }
    }
    return punch.finish();
}

}  // namespace halvex::link
