/*
 * Makes a link to a device on the same network. The lookup gives the device's address and port, a
 * listening TCP socket is opened, and its port is offered to the device on each local address. The
 * device's answer brings its own candidates, with which the shared last step opens the connection.
 * Each step needs the one before it, and the first failure ends the road with its result code.
 */
#include <algorithm>

#include "halvex/link/lan_lookup.h"
#include "halvex/link/lan_request.h"
#include "halvex/link/link_roads.h"
#include "halvex/link/local_addresses.h"
#include "halvex/link/setup_results.h"
#include "halvex/wire/link_packets.h"
#include "platform/base/random.h"

namespace halvex::link {

namespace net = platform::net;

namespace {
constexpr int kBacklog = 5;
}  // namespace

LinkOutcome link_on_lan(const LinkRequest& request, ClientState& state,
                        const LinkSettings& settings) {
    LinkOutcome out;
    out.mode = wire::LinkMode::kLan;
    const auto found = lan_lookup(request.device_id, settings);
    if (found.empty()) {
        out.result = setup_result::kDeviceNotFound;
        return out;
    }
    // The record that arrived first is used. The reference points into `found`, which lives until
    // the function returns.
    const LanDeviceInfo& device = found.front();
    const auto device_ip = net::parse_ipv4(device.address);
    // The range is checked before the port is narrowed to 16 bits, where 65536 would turn into 0.
    if (!device_ip || device.p2p_port <= 0 || device.p2p_port > 65535) {
        out.result = setup_result::kBadReply;
        return out;
    }
    const auto locals = local_ipv4_addresses(settings);
    if (locals.empty()) {
        out.result = setup_result::kNoAnswer;
        return out;
    }
    net::Socket main = net::tcp_socket();
    // The socket listens before the request goes out, since the device may connect as soon as it
    // has read the port from the candidates.
    if (!main || net::set_reuse(main, true) < 0 || net::bind_to(main, {0, 0}) < 0 ||
        net::listen_on(main, kBacklog) < 0) {
        out.result = setup_result::kNoAnswer;
        return out;
    }
    const uint16_t port = net::local_endpoint(main).value_or(net::Endpoint{}).port;

    // On this road the client makes up the session id itself; on the server roads it comes with
    // the server's answer.
    wire::SessionId session;
    platform::random_bytes(session.data(), session.size());
    std::vector<wire::LinkCandidate> mine;
    for (uint32_t ip : locals)
        mine.push_back({ip, port, wire::candidate_kind::kAddress});
    const auto lan_request = wire::encode_lan_connect_request(session, mine);
    if (!lan_request) {
        out.result = setup_result::kNoAnswer;
        return out;
    }
    const LanAnswerResult answer = ask_device_on_lan(
        {*device_ip, static_cast<uint16_t>(device.p2p_port)}, *lan_request, settings.timings);
    if (answer.result != 0) {
        out.result = answer.result;
        return out;
    }
    wire::ConnectionWord device_word = answer.answer.device_word;
    device_word.nat_type = wire::nat_type::kOpen;
    // A LAN link is made by simultaneous open: a device that answers
    // otherwise did not understand the request.
    if (!device_word.simultaneous_open) {
        out.result = setup_result::kBadReply;
        return out;
    }
    // The listener is handed over here, and the result and the link come back through `out`.
    finish_by_tcp_open(request, state, settings, session, answer.answer.candidates, std::move(main),
                       port, out);
    return out;
}

}  // namespace halvex::link
