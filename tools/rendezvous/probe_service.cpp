/*
 * Answers NAT probes on one or two UDP sockets from a single thread. start() opens the sockets and
 * records their endpoints before it launches loop(), which from then on only reads them and so
 * needs no lock. The stop flag and the probe counter are atomic because other threads touch them
 * while the loop runs.
 */
#include "tools/rendezvous/probe_service.h"

#include <poll.h>

#include "halvex/wire/control_header.h"
#include "platform/base/byte_order.h"
#include "platform/base/thread_start.h"
#include "tools/rendezvous/device_protocol.h"

namespace rendezvous {

namespace net = platform::net;
namespace wire = halvex::wire;

namespace {

constexpr int kPollMs = 100;

bool open_udp(const std::string& address, uint16_t port, net::Socket* s, net::Endpoint* at,
              std::string* error) {
    const auto ip = net::parse_ipv4(address);
    *s = net::udp_socket();
    if (!ip || !*s || net::bind_to(*s, {*ip, port}) < 0) {
        *error = "cannot bind UDP " + address + ":" + std::to_string(port);
        return false;
    }
    *at = {*ip, net::local_endpoint(*s)->port};
    return true;
}

}  // namespace

bool ProbeService::start(std::string* error) {
    if (!open_udp(config_.address1, config_.port, &s1_, &end1_, error)) return false;
    if (!config_.address2.empty()) {
        // If this fails the first socket stays open until stop(), which the destructor also calls.
        if (!open_udp(config_.address2, config_.port, &s2_, &end2_, error)) return false;
    } else {
        // Lets loop() fill in the alternate address without a special case.
        end2_ = end1_;
    }
    if (!platform::TryStartThread(thread_, [this] { loop(); })) {
        *error = "the system refused a thread";
        return false;
    }
    return true;
}

// The join comes before the closes because the loop polls these descriptors. A second call, as
// from the destructor, finds no thread to join.
void ProbeService::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    s1_.close();
    s2_.close();
}

void ProbeService::loop() {
    while (!stopping_.load()) {
        pollfd fds[2] = {{s1_.fd(), POLLIN, 0}, {s2_.fd(), POLLIN, 0}};
        const nfds_t n = s2_ ? 2 : 1;
        // Time-out and error both lead back to the check of the stop flag.
        if (::poll(fds, n, kPollMs) <= 0) continue;
        for (nfds_t i = 0; i < n; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const net::Socket& s = i == 0 ? s1_ : s2_;
            const net::Endpoint other = i == 0 ? end2_ : end1_;
            uint8_t buffer[64];
            net::Endpoint from;
            const ssize_t got = net::recv_from(s, buffer, sizeof buffer, &from);
            // Compared as signed, so a negative error result is dropped too and never reaches the
            // cast to size_t.
            if (got < static_cast<ssize_t>(wire::kControlHeaderSize)) continue;
            const auto h = wire::decode_control_header({buffer, static_cast<size_t>(got)});
            if (!h || h->is_response() || h->command != wire::command::kNatProbe) continue;
            // Counted before the silent check, so a test can see that probes arrived though none
            // was answered.
            ++probes_;
            if (config_.silent) continue;
            // Seen address at 0 and port at 4, alternate address at 8 and port at 12, all
            // big-endian; the bytes between stay zero.
            uint8_t answer[wire::kNatProbeAnswerPayload] = {};
            platform::store_be32(answer, from.ip);
            platform::store_be16(answer + 4, from.port);
            platform::store_be32(answer + 8, other.ip);
            platform::store_be16(answer + 12, other.port);
            const auto packet =
                encode_response(wire::command::kNatProbe, 0, answer, wire::PacketClass::kAnonymous);
            net::send_to(s, packet.data(), packet.size(), from);
        }
    }
}

}  // namespace rendezvous
