// The roads through the rendezvous server: the connection request, then
// UDP hole punching (mode 2) or TCP simultaneous open (mode 3).
#include <vector>

#include "halvex/conn/rudp_transport.h"
#include "halvex/link/link_roads.h"
#include "halvex/link/local_addresses.h"
#include "halvex/link/nat_probe.h"
#include "halvex/link/server_request.h"
#include "halvex/link/setup_results.h"
#include "halvex/link/udp_punch.h"
#include "halvex/wire/link_packets.h"

namespace halvex::link {

namespace net = platform::net;

namespace {

constexpr int kBacklog = 5;

// The request's own host goes before the configured one. Neither being set and a name that does
// not resolve both give nothing, which the roads report as an unreachable server.
std::optional<net::Endpoint> rendezvous_server(const LinkRequest& request,
                                               const LinkSettings& settings) {
    const std::string& host =
        request.server_host.empty() ? settings.rendezvous_host : request.server_host;
    if (host.empty()) return std::nullopt;
    const auto ip = net::resolve_ipv4(host);
    if (!ip) return std::nullopt;
    return net::Endpoint{*ip, settings.rendezvous_port};
}

net::Socket udp_on_any_port() {
    net::Socket s = net::udp_socket();
    // A socket that cannot be bound is closed, so callers have a single test for both failures.
    if (s && net::bind_to(s, {0, 0}) < 0) s.close();
    return s;
}

// A TCP socket bound, with address and port sharing, to `port` (0: any).
net::Socket shared_tcp(uint16_t port) {
    net::Socket s = net::tcp_socket();
    // Sharing is set before the bind, because it is looked at when the port is claimed; set later,
    // a second socket could not join the same port.
    if (s && (net::set_reuse(s, true) < 0 || net::bind_to(s, {0, port}) < 0)) s.close();
    return s;
}

// The NAT type 5 without a known step changes its mapping per destination:
// a socket that talked to the probe server shows the device nothing useful.
bool unpredictable(const wire::ConnectionWord& nat) {
    // A port-changing NAT with a step of 2 still counts as predictable; only a step of 0 makes it
    // unpredictable.
    return nat.nat_type == wire::nat_type::kPortChanging && nat.port_step == 0;
}

}  // namespace

LinkOutcome link_by_udp(const LinkRequest& request, ClientState& state,
                        const LinkSettings& settings) {
    LinkOutcome out;
    out.mode = wire::LinkMode::kUdp;
    const auto locals = local_ipv4_addresses(settings);
    if (locals.empty()) {
        out.result = setup_result::kNoLocalAddress;
        return out;
    }
    const auto server = rendezvous_server(request, settings);
    if (!server) {
        out.result = setup_result::kServerUnreachable;
        return out;
    }
    // One copy serves the whole attempt, so the choice to probe and the word sent to the server
    // rest on the same NAT data.
    const wire::ConnectionWord nat = state.nat_word();

    net::Socket main = udp_on_any_port();
    std::vector<wire::LinkCandidate> reflexive;
    // An open network needs no probe, and the reflexive list then stays empty.
    if (nat.nat_type != wire::nat_type::kOpen) {
        // Without a known probe server, the rendezvous server's address is tried on the probe
        // port.
        const net::Endpoint probe =
            state.probe_server().value_or(net::Endpoint{server->ip, settings.probe_port});
        // The probe goes out from `main` itself, since the mapped port it reports belongs to the
        // socket that sent it.
        const ProbeExchange ex = exchange_probe(main, probe, settings.timings);
        if (ex.result != 0) {
            out.result =
                ex.result == kProbeBadAnswer ? setup_result::kBadReply : setup_result::kNoAnswer;
            return out;
        }
        state.note_mapped_address(ex.answer.mapped_ip);
        // A mapped address that is also a local one means no translation took place, and the local
        // candidates below already name it.
        if (!is_local_address(locals, ex.answer.mapped_ip)) {
            reflexive.push_back(
                {ex.answer.mapped_ip, ex.answer.mapped_port, wire::candidate_kind::kAddress});
        }
        // The assignment closes the probed socket and continues with a new one on another port.
        if (unpredictable(nat)) main = udp_on_any_port();
    }
    // This test also covers the replacement socket just made.
    if (!main) {
        out.result = setup_result::kNoLink;
        return out;
    }
    // Read only now, after the possible swap, so that the candidates name the socket that will do
    // the punching.
    const uint16_t port = net::local_endpoint(main).value_or(net::Endpoint{}).port;
    std::vector<wire::LinkCandidate> first;
    for (uint32_t ip : locals)
        first.push_back({ip, port, wire::candidate_kind::kAddress});
    const uint32_t upnp_ip = state.upnp_address();
    const uint16_t mapped_port = state.mapped_port();
    // Both halves are needed: an address without a mapped port, or a port without an address, is
    // not offered.
    if (upnp_ip != 0 && mapped_port != 0) {
        first.push_back({upnp_ip, mapped_port, wire::candidate_kind::kUpnpMapped});
    }
    // The NAT fields are kept, and only the mode and the kind of opening are set for this road.
    wire::ConnectionWord word = nat;
    word.mode = static_cast<uint8_t>(wire::LinkMode::kUdp);
    word.simultaneous_open = false;
    const auto server_request =
        wire::encode_server_connect_request(request.device_id, word, first, reflexive);
    if (!server_request) {
        out.result = setup_result::kBadReply;
        return out;
    }
    // The server is asked over a TCP socket of its own, so `main` stays free for the punching.
    const ServerAnswerResult answer =
        ask_server(net::tcp_socket(), *server, *server_request, settings.timings);
    if (answer.result != 0) {
        out.result = answer.result;
        return out;
    }
    // The server answers with the road asked for; another is not one we
    // prepared sockets for.
    if (answer.answer.device_word.simultaneous_open) {
        out.result = setup_result::kBadReply;
        return out;
    }
    const auto punch = wire::encode_punch_packet(answer.answer.session, request.device_id,
                                                 request.user, request.password);
    if (!punch) {
        out.result = setup_result::kBadReply;
        return out;
    }
    // The check is tied to the session and candidates from the server's answer, so it cannot be
    // built any earlier.
    const PunchCheck check(answer.answer.session, answer.answer.candidates, request.device_id,
                           request.password);
    // Held in a local so that the raw pointer passed on stays valid during the punching.
    const auto incoming = state.incoming();
    UdpPunchResult link = udp_hole_punch(std::move(main), check, *punch, incoming.get(), settings);
    out.result = link.result;
    if (link.result != 0) return out;
    out.peer = link.peer.to_sockaddr();
    out.transport = std::make_unique<conn::RudpTransport>(std::move(link.link));
    return out;
}

// Unlike the UDP road, this one neither probes nor looks up local addresses, and it sends the
// server empty candidate lists. Two TCP sockets are prepared first: one to talk to the server, one
// to listen for the device.
LinkOutcome link_by_tcp(const LinkRequest& request, ClientState& state,
                        const LinkSettings& settings) {
    LinkOutcome out;
    out.mode = wire::LinkMode::kTcp;
    const auto server = rendezvous_server(request, settings);
    if (!server) {
        out.result = setup_result::kServerUnreachable;
        return out;
    }
    const wire::ConnectionWord nat = state.nat_word();
    net::Socket connection = shared_tcp(0);
    // If the first socket failed, 0 merely stands in here; the test after the second socket ends
    // the attempt.
    const uint16_t port =
        connection ? net::local_endpoint(connection).value_or(net::Endpoint{}).port : uint16_t{0};
    // Normally both sockets share one port: if the server connection got 50000, the listener is
    // bound to 50000 too. Behind an unpredictable NAT the listener gets a port of its own, as the
    // mapping made towards the server would not hold for the device.
    net::Socket main = shared_tcp(unpredictable(nat) ? 0 : port);
    // The listener must be ready before the server is asked, because the device may start
    // connecting once it hears of the request.
    if (!connection || !main || net::listen_on(main, kBacklog) < 0) {
        out.result = setup_result::kServerUnreachable;
        return out;
    }
    // Read from the listener and not reused from the connection, since the two ports differ when
    // the NAT is unpredictable.
    const uint16_t main_port = net::local_endpoint(main).value_or(net::Endpoint{}).port;
    wire::ConnectionWord word = nat;
    word.mode = static_cast<uint8_t>(wire::LinkMode::kTcp);
    word.simultaneous_open = true;
    const auto server_request =
        wire::encode_server_connect_request(request.device_id, word, {}, {});
    if (!server_request) {
        out.result = setup_result::kBadReply;
        return out;
    }
    // The connection socket is given away here, while the listener stays open through the
    // exchange.
    const ServerAnswerResult answer =
        ask_server(std::move(connection), *server, *server_request, settings.timings);
    if (answer.result != 0) {
        out.result = answer.result;
        return out;
    }
    // The reverse of the UDP road's test: this road has only TCP sockets ready, so an answer
    // without simultaneous open cannot be used.
    if (!answer.answer.device_word.simultaneous_open) {
        out.result = setup_result::kBadReply;
        return out;
    }
    finish_by_tcp_open(request, state, settings, answer.answer.session, answer.answer.candidates,
                       std::move(main), main_port, out);
    return out;
}

}  // namespace halvex::link
