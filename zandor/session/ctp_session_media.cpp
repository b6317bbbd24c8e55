// Media set-up of a session: the "require" exchange over TCP, UDP or
// multicast, and the receiver that then runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

#include "platform/base/net.h"
#include "zandor/ctp/ctp_conn.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"
#include "zandor/session/ctp_session.h"
#include "zandor/session/media_exchange.h"

namespace zandor {

namespace net = platform::net;

namespace {

constexpr size_t kGroupTextSize = 17;  // "mcip": at most 16 characters

// The device's address and port as the control connection sees them.
bool ControlPeer(const CCtpConn& conn, net::Endpoint* peer) {
    // Climbs from a connection without a command socket to the nearest ancestor that has one; if
    // the top of the chain has none either, there is no peer to report.
    const CCtpConn* c = &conn;
    while (c->command_fd() < 0 && c->parent())
        c = c->parent();
    const int fd = c->command_fd();
    if (fd < 0) return false;
    // The descriptor still belongs to the connection, so the wrapper has to release it before any
    // return; otherwise its destructor would close the control connection.
    net::Socket borrowed(fd);
    auto endpoint = net::peer_endpoint(borrowed);
    borrowed.release();
    if (!endpoint) return false;
    *peer = *endpoint;
    return true;
}

bool IsMulticastGroup(uint32_t ip) {
    return (ip & 0xF0000000u) == 0xE0000000u;
}

}  // namespace

// Returns 0 or an error code. The local objects own the socket and the receiver until the end, so
// an early return leaves the session's stored receiver as it was.
int32_t CCtpSession::SetupMedia(uint32_t media_type, bool video) {
    char body_text[96];
    std::snprintf(body_text, sizeof body_text, "-sessid %s\r\n-media %s\r\n\r\n",
                  SessionId().c_str(), CtpMediaName(media_type));
    const std::string body = body_text;

    net::Endpoint peer;
    // An attached connection skips the lookup and leaves `peer` unset, which works because its
    // branch gets the socket by connect-back and never reads `peer`.
    if (!conn_->attached() && !ControlPeer(*conn_, &peer)) return kCtpNotConnected;
    // Loaded once, so the set-up branch and the later choice of receiver cannot see two different
    // transports.
    const uint32_t transport = transport_in_use_.load();

    net::Socket socket;
    std::vector<uint8_t> initial;
    std::string require_body;
    if (conn_->attached() || transport == kTransportTcp) {
        if (conn_->attached()) {
            // A device behind a NAT: it connects back for the medium.
            int fd = -1;
            if (const int32_t r = conn_->RequestConnectBack(&fd)) return r;
            socket = net::Socket(fd);
        } else {
            socket = net::tcp_socket();
            if (!socket) return kCtpNoSocket;
            if (net::connect_with_timeout(socket, peer, kMediaSetupTimeoutMs) != 0)
                return kCtpHostDown;
        }
        MediaExchangeResult reply =
            MediaExchange(socket.fd(), "require", body, kMediaSetupTimeoutMs);
        if (reply.code != 0) return reply.code;
        // Stream bytes read together with the reply go to the receiver, which parses them before
        // it reads the socket; dropping them would lose the start of the stream.
        initial = std::move(reply.rest);
    } else if (transport == kTransportMulticast) {
        char group_text[kGroupTextSize] = {};
        int32_t port = 0;
        CtpKeyTable keys[] = {
            {"mcip", kCtpKeyChars, group_text, sizeof group_text, nullptr},
            {"mcport", kCtpKeyInt, &port, 0, nullptr},
        };
        const int32_t saved = conn_->timeout_ms();
        // Multicast asks over the control connection, so its time-out is changed for this one
        // query and put back before the result is checked, on failure too.
        conn_->set_timeout_ms(static_cast<int32_t>(kMediaSetupTimeoutMs));
        const int32_t r = conn_->Query("require", body.c_str(), keys, 2, 0);
        conn_->set_timeout_ms(saved);
        if (r != 0) return r;
        auto group = net::parse_ipv4(group_text);
        if (!group || !IsMulticastGroup(*group) || port <= 0 || port > 0xFFFF) return kCtpBadBody;
        socket = net::udp_socket();
        if (!socket) return kCtpNoSocket;
        net::set_reuse(socket, false);
        if (net::bind_to(socket, {0, static_cast<uint16_t>(port)}) != 0) return kCtpSocketError;
        ip_mreq membership{};
        // The parsed address is in host order, while the membership structure wants network order.
        membership.imr_multiaddr.s_addr = htonl(*group);
        membership.imr_interface.s_addr = htonl(INADDR_ANY);
        if (::setsockopt(socket.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership,
                         sizeof membership) != 0)
            return kCtpSocketError;
    } else {
        socket = net::udp_socket();
        if (!socket) return kCtpNoSocket;
        if (net::bind_to(socket, {0, 0}) != 0) return kCtpSocketError;
        // The result is not checked because the receiver keeps the body and sends it again for
        // each silent second before the first datagram.
        net::send_to(socket, body.data(), body.size(), peer);
        require_body = body;
    }
    net::set_buffer_sizes(socket, kMediaReceiveBufferBytes, 0);

    ReceiverSink& sink = video ? video_sink_ : audio_sink_;
    std::unique_ptr<CMediaReceiver> receiver;
    // Must repeat the condition that chose the socket above, since a stream receiver needs the
    // connected TCP socket and a datagram receiver needs `peer`.
    if (conn_->attached() || transport == kTransportTcp) {
        receiver = std::make_unique<CStreamReceiver>(sink, std::move(socket), std::move(initial));
    } else {
        // Only the device's address may feed the session; for a device on
        // an attached link the control connection's peer is that address.
        receiver = std::make_unique<CDatagramReceiver>(
            sink, std::move(socket), peer.ip, std::move(require_body), peer, keepalive_ms_);
    }
    // Set before Begin because the new thread may call the sink at once; taken back if the thread
    // does not start.
    sink.active = true;
    if (!receiver->Begin()) {
        sink.active = false;
        return kCtpOtherError;
    }
    (video ? video_receiver_ : audio_receiver_) = std::move(receiver);
    return 0;
}

}  // namespace zandor
