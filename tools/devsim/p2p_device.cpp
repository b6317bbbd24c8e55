/*
 * Owns the device's UDP socket and everything that runs on it. The UDP thread repeats a pass of
 * probing, punching, accepting reliable connections and reaping links, then reads the socket and
 * routes each datagram. Sessions recorded from offers wait in sessions_ until a client proves
 * itself by punch or on the stream, and add_link turns the resulting connection into a running
 * link. The lists and counters shared with the registration thread and the workers are guarded by
 * mutex_. Shutdown has a fixed order: threads, links, listener, and the socket last.
 */
#include "tools/devsim/p2p_device.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "halvex/conn/rudp_transport.h"
#include "halvex/wire/control_header.h"
#include "halvex/wire/link_packets.h"
#include "platform/base/clock.h"
#include "platform/base/netif.h"
#include "platform/base/thread_start.h"
#include "tools/devsim/device_config.h"

namespace devsim {

namespace net = platform::net;
namespace wire = halvex::wire;
namespace rudp = halvex::rudp;

namespace {

// Upper bound on the idle wait of one udp_loop pass, so punch timing, accepts and the reaction to
// stopping_ can lag by about this much.
constexpr uint32_t kPollMs = 20;
constexpr uint32_t kProbeEveryMs = 15000;
constexpr size_t kDatagram = 1500;
constexpr uint16_t kDefaultProbePort = 3480;

// Empty and unparsable text both give nullopt, which start treats as not configured instead of
// failing.
std::optional<net::Endpoint> endpoint_of(const std::string& text) {
    uint32_t ip = 0;
    uint16_t port = 0;
    if (text.empty() || !parse_endpoint(text, &ip, &port)) return std::nullopt;
    return net::Endpoint{ip, port};
}

}  // namespace

// serial_ is computed from config_, not from the parameter, which has been moved from by then.
// This relies on config_ being declared before serial_.
P2pDevice::P2pDevice(P2pConfig config, int index, P2pCommandHandlerFactory factory)
    : config_(std::move(config)),
      index_(index),
      serial_(p2p_serial_for(config_, index)),
      factory_(std::move(factory)) {}

P2pDevice::~P2pDevice() {
    stop();
}

// Sets up the socket, then the listener on it, then the endpoints, then the threads. On false,
// *error holds the reason, so the pointer must not be null.
bool P2pDevice::start(std::string* error) {
    const auto ip = net::parse_ipv4(config_.bind_address);
    // With port 8600, device 2 binds 8602. Zero is kept as zero for any index, since adding the
    // index would turn an ephemeral port into a fixed low one.
    const uint16_t port =
        config_.udp_port == 0 ? 0 : static_cast<uint16_t>(config_.udp_port + index_);
    udp_ = net::udp_socket();
    if (!ip || !udp_ || net::bind_to(udp_, {*ip, port}) < 0) {
        *error = "cannot bind P2P UDP " + config_.bind_address + ":" + std::to_string(port);
        return false;
    }
    // Read back after binding, because an ephemeral port is known only now. Candidates are
    // advertised with it and word_for compares it with the mapped port.
    port_ = net::local_endpoint(udp_)->port;
    // The listener shares the socket's descriptor but does not receive for itself: on_datagram
    // hands it packets through rudp::deliver. The socket therefore has to stay open for longer
    // than the listener and its connections.
    listener_.reset(rudp::create_fed(udp_.fd()));
    if (!listener_ || rudp::listen(listener_.get()) < 0 ||
        rudp::set_option(listener_.get(), rudp::kOptNonBlocking, 1) < 0) {
        *error = "cannot start the reliable-UDP listener";
        return false;
    }
    rendezvous_ = endpoint_of(config_.rendezvous);
    probe_ = endpoint_of(config_.probe);
    // With no usable probe address, the rendezvous host is probed on the default port; with
    // neither, probe_ stays empty and no probe is sent.
    if (!probe_ && rendezvous_) probe_ = net::Endpoint{rendezvous_->ip, kDefaultProbePort};
    // Threads start last because they read port_, listener_, rendezvous_ and probe_ without a
    // lock. If the second thread is refused the first is already running, so the failure path goes
    // through stop to join it.
    if (!platform::TryStartThread(udp_thread_, [this] { udp_loop(); }) ||
        (rendezvous_ &&
         !platform::TryStartThread(registration_thread_, [this] { registration_loop(); }))) {
        *error = "the system refused a thread";
        stop();
        return false;
    }
    return true;
}

void P2pDevice::stop() {
    halt();
    // Asked after halt, when the UDP thread that sets the flag has been joined, so a link accepted
    // at the last moment still gets its linger.
    if (needs_linger()) platform::sleep_ms(kReliableLingerMs);
    release_socket();
}

bool P2pDevice::needs_linger() const {
    std::lock_guard lock(mutex_);
    return had_reliable_links_;
}

// Call it after halt, since the UDP thread uses udp_ without a lock. Clearing the flag keeps a
// second stop, such as the destructor's after an explicit one, from sleeping again.
void P2pDevice::release_socket() {
    {
        std::lock_guard lock(mutex_);
        had_reliable_links_ = false;
    }
    udp_.close();
}

void P2pDevice::halt() {
    stopping_.store(true);
    // Joined before the workers are collected, because on_offer spawns workers from this thread.
    if (registration_thread_.joinable()) registration_thread_.join();
    std::list<Worker> workers;
    {
        // The list is taken out under the lock and joined without it: a worker that finishes its
        // open calls add_link, which needs mutex_, and would deadlock against a join made under
        // it. Swapping a std::list keeps each Worker at its address, which the running thread
        // still writes to.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& w : workers) {
        if (w.thread.joinable()) w.thread.join();
    }
    // Workers and the UDP thread both add links, so the links are collected after these joins. The
    // listener is reset later still, as udp_loop delivers to it and accepts from it.
    if (udp_thread_.joinable()) udp_thread_.join();
    std::vector<std::unique_ptr<P2pLink>> links;
    {
        std::lock_guard lock(mutex_);
        // Links are stopped outside the lock because one that is still proving its peer may be
        // calling prove_on_stream, which takes mutex_.
        links.swap(links_);
    }
    for (auto& l : links)
        l->stop();
    links.clear();
    listener_.reset();
}

P2pDeviceStats P2pDevice::stats() const {
    std::lock_guard lock(mutex_);
    P2pDeviceStats s;
    s.links_made = links_made_;
    // A finished link stays listed until the next udp_loop pass erases it, so finished ones are
    // left out here. links_made counts every link since the device was built.
    s.links_open = static_cast<int>(
        std::count_if(links_.begin(), links_.end(), [](const auto& l) { return !l->finished(); }));
    s.punches_refused = punches_refused_;
    s.registered = registered_.load();
    return s;
}

std::vector<wire::LinkCandidate> P2pDevice::local_candidates(uint16_t port) const {
    std::vector<wire::LinkCandidate> out;
    const std::string& given =
        config_.local_address.empty() ? config_.bind_address : config_.local_address;
    const auto ip = net::parse_ipv4(given);
    if (ip && *ip != 0) {
        out.push_back({*ip, port, wire::candidate_kind::kAddress});
        return out;
    }
    for (const auto& a : platform::netif::ipv4_addresses()) {
        if (!a.up || a.loopback || a.ip == 0) continue;
        out.push_back({a.ip, port, wire::candidate_kind::kAddress});
        // Ten interface addresses at most, so a UDP accept carries no more than eleven candidates
        // once the reflexive one is added.
        if (out.size() == 10) break;
    }
    return out;
}

// Describes this device to the client. first and reflexive must match how the caller ordered its
// candidate list: local addresses first, then the one the probe server saw.
wire::ConnectionWord P2pDevice::word_for(uint8_t mode, bool tcp, size_t first,
                                         size_t reflexive) const {
    wire::ConnectionWord w;
    w.mode = mode;
    w.simultaneous_open = tcp;
    const uint32_t mapped = mapped_ip_.load();
    const auto locals = local_candidates(port_);
    // Before a probe answer the mapped address is 0 and the device reports itself open. Afterwards
    // it is open only if the probe server saw one of its own addresses; a private local address
    // seen as a public one gives kBehindNat.
    const bool open = mapped == 0 || std::any_of(locals.begin(), locals.end(),
                                                 [&](const auto& c) { return c.ip == mapped; });
    w.nat_type = open ? wire::nat_type::kOpen : wire::nat_type::kBehindNat;
    // False until a probe answer arrives, as the mapped port is still 0 while port_ is not. It
    // describes the UDP port even in a word for a TCP offer.
    w.port_preserved = mapped_port_.load() == port_;
    w.first_group_count = static_cast<uint8_t>(first);
    w.reflexive_count = static_cast<uint8_t>(reflexive);
    return w;
}

// Takes mutex_, so callers must not hold it. Finished workers are joined here first, which is
// quick because done is set as the thread's last step; without this they would pile up until halt.
void P2pDevice::spawn(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done.load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    // The thread keeps a reference to this element, which a std::list leaves in place while others
    // are added or erased.
    Worker& w = workers_.emplace_back();
    // Refused a thread, the work is dropped, as by a device out of threads.
    if (!platform::TryStartThread(w.thread, [&w, work = std::move(work)] {
            work();
            w.done.store(true);
        })) {
        // The lock has been held since the element was added, so the last one is still ours.
        workers_.pop_back();
    }
}

// Called on the UDP thread for reliable UDP and on a worker for TCP. A non-empty prove is for a
// peer that has not shown its password yet and must do so on the stream.
void P2pDevice::add_link(std::unique_ptr<halvex::conn::LinkTransport> transport, P2pLinkKind kind,
                         net::Endpoint peer, std::string user, P2pLink::Prove prove) {
    P2pLinkInfo info;
    info.serial = serial_;
    info.device_index = index_;
    info.kind = kind;
    info.user = std::move(user);
    info.peer = peer;
    auto link = std::make_unique<P2pLink>(std::move(transport), std::move(info), factory_,
                                          std::move(prove));
    {
        // Counted before it serves: a peer that got an answer sees it made.
        std::lock_guard lock(mutex_);
        ++links_made_;
    }
    // Started without the lock, because proving the peer leads back into prove_on_stream, which
    // takes mutex_.
    link->start();
    std::lock_guard lock(mutex_);
    if (kind == P2pLinkKind::kUdp) had_reliable_links_ = true;
    links_.push_back(std::move(link));
}

// ---------------------------------------------------------------------------
// UDP thread

void P2pDevice::send_probe() {
    if (!probe_) return;
    const auto request = wire::encode_nat_probe_request();
    // Sent from the device's own UDP socket, so the address and port in the answer are the mapping
    // of the port clients will punch to.
    net::send_to(udp_, request.data(), request.size(), *probe_);
}

void P2pDevice::udp_loop() {
    uint32_t last_probe = platform::tick_ms();
    send_probe();
    uint8_t buffer[kDatagram];
    while (!stopping_.load()) {
        const uint32_t now = platform::tick_ms();
        if (platform::tick_elapsed(last_probe, now) >= kProbeEveryMs) {
            send_probe();
            last_probe = now;
        }
        punch_towards_clients(now);
        accept_reliable();
        {
            std::lock_guard lock(mutex_);
            std::erase_if(links_, [](const auto& l) { return l->finished(); });
        }
        // Timeout and error both return to the top, so the periodic work goes on when no traffic
        // arrives.
        if (net::poll_readable(udp_.fd(), kPollMs) != 1) continue;
        // At most 64 datagrams a pass, so heavy traffic cannot hold up punching, accepts or the
        // check of stopping_. The limit also ends the loop when recvfrom keeps failing with
        // another error.
        for (int i = 0; i < 64; ++i) {
            sockaddr_in sa{};
            socklen_t len = sizeof sa;
            const ssize_t n = ::recvfrom(udp_.fd(), buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&sa), &len);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                continue;
            }
            on_datagram({buffer, static_cast<size_t>(n)}, net::Endpoint::from_sockaddr(sa));
        }
    }
}

void P2pDevice::on_datagram(std::span<const uint8_t> datagram, net::Endpoint from) {
    if (datagram.empty()) return;
    if (datagram[0] & 0x80) {
        rudp::deliver(listener_.get(), datagram, from);
        return;
    }
    const auto h = wire::decode_control_header(datagram);
    if (!h) return;
    if (h->command == wire::command::kNatProbe && h->is_response()) {
        // Only the probe host's address is compared, not its port.
        if (!probe_ || !(from.ip == probe_->ip)) return;
        const auto answer = wire::decode_nat_probe_answer(datagram);
        if (!answer) return;
        mapped_ip_.store(answer->mapped_ip);
        mapped_port_.store(answer->mapped_port);
        // Set after both values: registration_loop waits on this flag and then advertises them.
        probed_.store(true);
    } else if (h->command == wire::command::kLanConnect && !h->is_response()) {
        const size_t held = datagram.size() - wire::kControlHeaderSize;
        // The header's length is limited to what arrived: a header that claims 100 bytes with 40
        // present yields 40.
        on_lan_request(
            datagram.subspan(wire::kControlHeaderSize, std::min<size_t>(h->length, held)), from);
    } else if (h->command == wire::command::kPunch && !h->is_response()) {
        on_udp_punch(datagram, from);
    }
}

void P2pDevice::on_udp_punch(std::span<const uint8_t> datagram, net::Endpoint from) {
    if (config_.faults & kP2pFaultNoUdp) return;
    const auto request = parse_punch_request(datagram);
    if (!request || !request->from_client) return;
    PunchReply reply;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const UdpSession& s) {
            return s.session == request->body.session;
        });
        // A punch for an unknown or expired session gets no answer at all, not even a refusal.
        if (it == sessions_.end()) return;
        const PunchVerdict verdict =
            verify_punch(*request, serial_, config_.user, config_.password);
        reply = reply_to_punch(verdict, it->session, config_);
        if (reply.accepted) {
            // Proved before the answer goes: the client connects at once.
            it->proved_peer = from;
            // The user field has a fixed size and may be full with no terminating zero, so the
            // length is bounded by the field.
            it->user.assign(reinterpret_cast<const char*>(request->body.user.data()),
                            strnlen(reinterpret_cast<const char*>(request->body.user.data()),
                                    request->body.user.size()));
        } else if (!reply.packets.empty()) {
            ++punches_refused_;
        }
    }
    // Sent in the order reply_to_punch built them, which matters when a forged refusal has to
    // precede the real answer.
    for (const auto& p : reply.packets)
        net::send_to(udp_, p.data(), p.size(), from);
}

void P2pDevice::punch_towards_clients(uint32_t now) {
    std::vector<std::pair<std::vector<uint8_t>, net::Endpoint>> out;
    {
        std::lock_guard lock(mutex_);
        // Expiry also removes a proved session whose client never connected. With a window of
        // 10000 ms a session goes on the first pass at or past 10000.
        std::erase_if(sessions_, [&](const UdpSession& s) {
            return platform::tick_elapsed(s.started_ms, now) >= config_.punch_window_ms;
        });
        for (UdpSession& s : sessions_) {
            if (s.proved_peer || (config_.faults & kP2pFaultNoUdp)) continue;
            if (platform::tick_elapsed(s.last_punch_ms, now) < config_.punch_interval_ms) continue;
            // Stamped before encoding, so a packet that cannot be encoded is retried at the normal
            // interval and not on every pass.
            s.last_punch_ms = now;
            const auto punch = wire::encode_punch_packet(s.session, serial_, "", "");
            if (!punch) continue;
            for (const auto& c : s.client) {
                if (c.kind != wire::candidate_kind::kAddress || c.ip == 0) continue;
                // Only collected here and sent once the lock is released, so other threads do not
                // wait for the sends.
                out.push_back({{punch->begin(), punch->end()}, {c.ip, c.port}});
            }
        }
    }
    for (const auto& [bytes, to] : out)
        net::send_to(udp_, bytes.data(), bytes.size(), to);
}

void P2pDevice::accept_reliable() {
    for (;;) {
        net::Endpoint peer;
        const rudp::Handle h = rudp::accept(listener_.get(), &peer);
        // The non-blocking listener gives no handle when nothing is waiting, which ends the loop.
        if (h <= 0) return;
        rudp::OwnedSocket socket(h);
        rudp::set_option(h, rudp::kOptNonBlocking, 0);
        std::optional<std::string> proved_user;
        {
            std::lock_guard lock(mutex_);
            // Matches on the exact endpoint the accepted punch came from. A client that connects
            // from another port is not found and has to prove itself on the stream.
            const auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& s) {
                return s.proved_peer && *s.proved_peer == peer;
            });
            if (it != sessions_.end()) {
                // The link is made: the session hands out no second one.
                proved_user = it->user;
                sessions_.erase(it);
            }
        }
        auto transport = std::make_unique<halvex::conn::RudpTransport>(std::move(socket));
        if (proved_user) {
            add_link(std::move(transport), P2pLinkKind::kUdp, peer, *proved_user);
        } else {
            add_link(std::move(transport), P2pLinkKind::kUdp, peer, {},
                     [this, peer](std::span<const uint8_t> packet) {
                         return prove_on_stream(packet, peer);
                     });
        }
    }
}

PunchReply P2pDevice::prove_on_stream(std::span<const uint8_t> packet, net::Endpoint) {
    const auto request = parse_punch_request(packet);
    if (!request) return {};
    std::lock_guard lock(mutex_);
    // The session must still be listed, so a proof on the stream has to arrive within the punch
    // window.
    const bool known = std::any_of(sessions_.begin(), sessions_.end(), [&](const UdpSession& s) {
        return s.session == request->body.session;
    });
    if (!known) return {};
    const PunchVerdict verdict = verify_punch(*request, serial_, config_.user, config_.password);
    PunchReply reply = reply_to_punch(verdict, request->body.session, config_);
    if (!reply.accepted && !reply.packets.empty()) ++punches_refused_;
    return reply;
}

}  // namespace devsim
