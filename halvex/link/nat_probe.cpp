/*
 * Finds out how the NAT in front of the client maps UDP ports. probe_nat asks the server and then,
 * where useful, the alternate address named in the first answer; classify_nat compares the two
 * mapped ports, and nat_word_from packs the result into a connection word. Both probes must leave
 * from the same socket, since another socket would get a mapping of its own and the ports would
 * say nothing about each other.
 */
#include "halvex/link/nat_probe.h"

#include "halvex/link/local_addresses.h"
#include "platform/base/clock.h"

namespace halvex::link {

namespace net = platform::net;

namespace {
// Room for an answer a little longer than the 36 bytes, so that a long one
// is seen as bad rather than cut to fit.
constexpr size_t kProbeBuffer = 64;
}  // namespace

ProbeExchange exchange_probe(const net::Socket& socket, net::Endpoint server,
                             const LinkTimings& timings) {
    ProbeExchange out;
    const auto request = wire::encode_nat_probe_request();
    for (int attempt = 0; attempt < timings.nat_probe_attempts; ++attempt) {
        // A failed send uses up an attempt without waiting; if every send fails, the result stays
        // kProbeNoAnswer.
        if (net::send_to(socket, request.data(), request.size(), server) < 0) continue;
        const uint32_t start = platform::tick_ms();
        for (;;) {
            const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
            if (spent >= timings.nat_probe_wait_ms) break;
            // The wait shrinks by the time already spent, so datagrams from strangers cannot
            // prolong an attempt: if one arrives after 300 of 1000 ms, the next poll lasts at most
            // 700.
            if (net::poll_readable(socket.fd(), timings.nat_probe_wait_ms - spent) != 1) break;
            uint8_t buffer[kProbeBuffer];
            net::Endpoint from;
            const ssize_t n = net::recv_from(socket, buffer, sizeof buffer, &from);
            if (n < 0 || !(from == server)) continue;
            const auto answer = wire::decode_nat_probe_answer({buffer, static_cast<size_t>(n)});
            if (!answer) {
                out.result = kProbeBadAnswer;
                return out;
            }
            out.result = 0;
            out.answer = *answer;
            return out;
        }
    }
    return out;
}

NatProbeReport classify_nat(const std::optional<wire::NatProbeAnswer>& first,
                            const std::optional<wire::NatProbeAnswer>& second, uint16_t local_port,
                            const std::vector<uint32_t>& locals) {
    NatProbeReport r;
    if (!first) return r;
    r.answered = true;
    r.mapped_ip = first->mapped_ip;
    r.mapped_port = first->mapped_port;
    if (is_local_address(locals, first->mapped_ip)) {
        r.nat_type = wire::nat_type::kOpen;
        return r;
    }
    r.nat_type = wire::nat_type::kBehindNat;
    r.port_preserved = first->mapped_port == local_port;
    if (second && second->mapped_port != first->mapped_port) {
        r.nat_type = wire::nat_type::kPortChanging;
        // The difference wraps at 16 bits: 40000 then 40002 gives 2, but 40002 then 40000 gives
        // 65534, which is too large to be stored as a step.
        r.port_step = static_cast<uint16_t>(second->mapped_port - first->mapped_port);
    }
    return r;
}

NatProbeReport probe_nat(net::Endpoint server, const std::vector<uint32_t>& locals,
                         const LinkTimings& timings) {
    net::Socket socket = net::udp_socket();
    // Port 0 lets the system choose; the chosen port is read back below because classify_nat needs
    // it to tell whether the NAT kept it.
    if (!socket || net::bind_to(socket, {0, 0}) < 0) return {};
    const auto local = net::local_endpoint(socket);
    if (!local) return {};
    const ProbeExchange first = exchange_probe(socket, server, timings);
    if (first.result != 0) return {};
    std::optional<wire::NatProbeAnswer> second;
    // A local mapped address already settles the type as open, and a zero alternate address or
    // port leaves nobody to ask. Without a second answer the type stays kBehindNat.
    if (!is_local_address(locals, first.answer.mapped_ip) && first.answer.alternate_ip != 0 &&
        first.answer.alternate_port != 0) {
        const ProbeExchange again = exchange_probe(
            socket, {first.answer.alternate_ip, first.answer.alternate_port}, timings);
        if (again.result == 0) second = again.answer;
    }
    return classify_nat(first.answer, second, local->port, locals);
}

bool needs_step_confirmation(const NatProbeReport& report) {
    return report.nat_type == wire::nat_type::kPortChanging && report.port_step != 0 &&
           report.port_step < kMaxStoredPortStep;
}

wire::ConnectionWord nat_word_from(const NatProbeReport& report,
                                   const std::optional<NatProbeReport>& confirm) {
    wire::ConnectionWord w;
    w.nat_type = report.nat_type;
    w.port_preserved = report.port_preserved;
    // Steps of 2 and 2 are stored as 2, while 2 and 3 store nothing. The type of `confirm` needs
    // no test, because classify_nat sets a nonzero step only for kPortChanging. The narrowing cast
    // is lossless since the step is below 8.
    if (needs_step_confirmation(report) && confirm && confirm->port_step == report.port_step) {
        w.port_step = static_cast<uint8_t>(report.port_step);
    }
    return w;
}

}  // namespace halvex::link
