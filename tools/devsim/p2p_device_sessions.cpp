// The set-up side of a simulated device: registration with the rendezvous
// server, its offers, LAN connect requests, and simultaneous opens.
#include <algorithm>

#include "halvex/conn/tcp_transport.h"
#include "halvex/wire/control_header.h"
#include "platform/base/byte_order.h"
#include "platform/base/clock.h"
#include "tools/devsim/p2p_device.h"
#include "tools/devsim/p2p_tcp_open.h"
#include "tools/rendezvous/control_stream.h"

namespace devsim {

namespace net = platform::net;
namespace wire = halvex::wire;

namespace {

constexpr uint32_t kPollMs = 100;
constexpr uint32_t kReconnectMs = 1000;
constexpr uint32_t kProbeWaitMs = 1500;
constexpr uint32_t kConnectMs = 3000;
constexpr int kBacklog = 5;
// The answer to a LAN request is 48 zero bytes, the connection word in 4 bytes, then the
// candidates.
constexpr size_t kLanAnswerWordOffset = 48;

}  // namespace

void P2pDevice::registration_loop() {
    // Registering after the first probe answer lets the first offer carry
    // the address the probe server saw.
    const uint32_t start = platform::tick_ms();
    // With no probe answer this runs the full 1.5 s and registration goes ahead without a mapped
    // address.
    while (!stopping_.load() && !probed_.load() &&
           platform::tick_elapsed(start, platform::tick_ms()) < kProbeWaitMs) {
        platform::sleep_ms(10);
    }
    while (!stopping_.load()) {
        net::Socket line = net::tcp_socket();
        if (!line || net::connect_with_timeout(line, *rendezvous_, kConnectMs) < 0) {
            // Ten waits of 100 ms rather than one of a second, so halt does not wait long for this
            // thread.
            for (uint32_t w = 0; w < kReconnectMs && !stopping_.load(); w += kPollMs) {
                platform::sleep_ms(kPollMs);
            }
            continue;
        }
        const auto hello = rendezvous::encode_register(serial_);
        if (net::send_all(line, hello.data(), hello.size(), kConnectMs) < 0) continue;
        const auto answer = rendezvous::read_control_packet(line, kConnectMs, stopping_);
        if (!answer || answer->header.command != rendezvous::device_command::kRegister ||
            answer->header.status != 0) {
            continue;
        }
        registered_.store(true);
        // registered_ is true only while this loop reads the line. Other commands and undecodable
        // offers are skipped; a failed read drops the line and the outer loop connects again.
        // Offers are handled on this thread, so a slow on_offer delays the next one.
        while (!stopping_.load()) {
            const auto p = rendezvous::read_control_packet(line, 0, stopping_);
            if (!p) break;
            if (p->header.command != rendezvous::device_command::kOffer) continue;
            const auto offer = rendezvous::decode_terms(p->payload);
            if (offer) on_offer(*offer, line);
        }
        registered_.store(false);
    }
}

// TCP offers get a port and a worker each; UDP offers become an entry in sessions_ that the UDP
// thread punches for. line is valid only during the call, so no worker may capture it.
void P2pDevice::on_offer(const rendezvous::SessionTerms& offer, const net::Socket& line) {
    if (offer.word.mode == static_cast<uint8_t>(wire::LinkMode::kTcp)) {
        net::Socket listener = shared_tcp_socket(0, 0);
        if (!listener || net::listen_on(listener, kBacklog) < 0) return;
        const uint16_t port = net::local_endpoint(listener)->port;
        // std::function needs a copyable callable, so the socket is shared by pointer and moved
        // out once, inside the worker.
        auto held = std::make_shared<net::Socket>(std::move(listener));
        if (config_.ephemeral) {
            // No candidates, told on the registration line, so the server
            // adds no address of ours either: the client only sees us come.
            rendezvous::SessionTerms accept;
            accept.session = offer.session;
            accept.word = word_for(static_cast<uint8_t>(wire::LinkMode::kTcp), true, 0, 0);
            const auto bytes = rendezvous::encode_accept(accept);
            // Sent before the worker starts, so nothing is opened when the server could not be
            // told.
            if (net::send_all(line, bytes.data(), bytes.size(), kConnectMs) < 0) return;
            spawn([this, offer, port, held] {
                open_tcp(offer.session, offer.candidates, std::move(*held), port,
                         P2pLinkKind::kTcp);
            });
            return;
        }
        // A listener and a server connection from one port of our own: the
        // server sees that port and tells the client.
        spawn([this, offer, port, held] {
            rendezvous::SessionTerms accept;
            accept.session = offer.session;
            accept.candidates = local_candidates(port);
            accept.word = word_for(static_cast<uint8_t>(wire::LinkMode::kTcp), true,
                                   accept.candidates.size(), 0);
            // Bound to the port the listener already holds, which works because both come from
            // shared_tcp_socket. The connection blocks for up to 3 s, hence the worker.
            net::Socket report = shared_tcp_socket(0, port);
            if (!report || net::connect_with_timeout(report, *rendezvous_, kConnectMs) < 0) return;
            const auto bytes = rendezvous::encode_accept(accept);
            if (net::send_all(report, bytes.data(), bytes.size(), kConnectMs) < 0) return;
            report.close();
            open_tcp(offer.session, offer.candidates, std::move(*held), port, P2pLinkKind::kTcp);
        });
        return;
    }
    UdpSession session;
    session.session = offer.session;
    session.client = offer.candidates;
    session.started_ms = platform::tick_ms();
    // Set back by one interval so the first punch is due at once: started at 5000 with an interval
    // of 300 gives 4700, and the next pass already finds 300 ms elapsed.
    session.last_punch_ms = session.started_ms - config_.punch_interval_ms;
    {
        std::lock_guard lock(mutex_);
        // Listed before the accept goes out, so a client that punches immediately finds its
        // session.
        sessions_.push_back(session);
    }
    rendezvous::SessionTerms accept;
    accept.session = offer.session;
    if (!config_.ephemeral) accept.candidates = local_candidates(port_);
    size_t reflexive = 0;
    const uint32_t mapped = mapped_ip_.load();
    // The address the probe server saw is added only if it is not already a local one. It goes
    // last, since the word gives the counts in that order: two local addresses and a mapped one
    // make three candidates, counted as 2 and 1.
    if (mapped != 0 && !config_.ephemeral &&
        std::none_of(accept.candidates.begin(), accept.candidates.end(),
                     [&](const auto& c) { return c.ip == mapped; })) {
        accept.candidates.push_back({mapped, mapped_port_.load(), wire::candidate_kind::kAddress});
        reflexive = 1;
    }
    accept.word = word_for(static_cast<uint8_t>(wire::LinkMode::kUdp), false,
                           accept.candidates.size() - reflexive, reflexive);
    const auto bytes = rendezvous::encode_accept(accept);
    // If this fails the session stays listed until its punch window ends.
    net::send_all(line, bytes.data(), bytes.size(), kConnectMs);
}

// Runs on the UDP thread, so only the listener and the answer are made here and the open goes to a
// worker. Each request, a repeated one included, gets a listener, port and worker of its own.
void P2pDevice::on_lan_request(std::span<const uint8_t> payload, net::Endpoint from) {
    constexpr size_t kFixed = wire::kSessionIdSize + 4;
    if (payload.size() < kFixed) return;
    wire::SessionId session;
    std::copy_n(payload.begin(), session.size(), session.begin());
    // The word sits at byte 16, right behind the session id, and says how many candidates follow
    // it.
    const auto client_word = wire::ConnectionWord::decode(platform::load_le32(payload.data() + 16));
    const auto client =
        wire::decode_candidates(payload.subspan(kFixed), client_word.candidate_count());

    net::Socket listener = shared_tcp_socket(0, 0);
    if (!listener || net::listen_on(listener, kBacklog) < 0) return;
    const uint16_t port = net::local_endpoint(listener)->port;
    const auto mine =
        config_.ephemeral ? std::vector<wire::LinkCandidate>{} : local_candidates(port);
    wire::ConnectionWord word;
    word.mode = static_cast<uint8_t>(wire::LinkMode::kLan);
    word.simultaneous_open = true;
    word.nat_type = wire::nat_type::kOpen;
    word.first_group_count = static_cast<uint8_t>(mine.size());
    // Everything not written below stays zero. Without candidates, as in ephemeral mode, the
    // answer is just the 52 bytes up to the end of the word.
    std::vector<uint8_t> answer(kLanAnswerWordOffset + 4 + mine.size() * wire::kCandidateSize, 0);
    platform::store_le32(answer.data() + kLanAnswerWordOffset, word.encode());
    for (size_t i = 0; i < mine.size(); ++i) {
        wire::encode_candidate(mine[i],
                               answer.data() + kLanAnswerWordOffset + 4 + i * wire::kCandidateSize);
    }
    const auto packet =
        rendezvous::encode_response(wire::command::kLanConnect, 0, answer, wire::PacketClass::kLan);
    // Copied into a vector the worker can own, since the work outlives this call and the datagram
    // buffer is reused for the next read.
    std::vector<wire::LinkCandidate> client_list(client.view().begin(), client.view().end());
    auto held = std::make_shared<net::Socket>(std::move(listener));
    spawn([this, session, client_list, port, held] {
        open_tcp(session, client_list, std::move(*held), port, P2pLinkKind::kLan);
    });
    // Sent once the port is listening, so a client may connect as soon as it reads the answer.
    net::send_to(udp_, packet.data(), packet.size(), from);
}

// Worker body: blocks in device_tcp_open until a link is up or the attempt ends. stopping_ is
// passed in so that halt can cut the wait short and join the worker. Without a link nothing is
// added or counted.
void P2pDevice::open_tcp(wire::SessionId session, std::vector<wire::LinkCandidate> client,
                         net::Socket listener, uint16_t port, P2pLinkKind kind) {
    DeviceTcpOpen link =
        device_tcp_open(std::move(listener), port, client, session, serial_, config_, stopping_);
    if (!link.link) return;
    add_link(std::make_unique<halvex::conn::TcpTransport>(std::move(link.link)), kind, link.peer,
             link.user);
}

}  // namespace devsim
