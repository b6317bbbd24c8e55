/*
 * Brings clients and simulated devices together over TCP. The accept thread gives each connection
 * a worker, whose first packet makes it a device line, a single accept or a client request. A
 * client's worker files a Pending under a new session, sends an offer down the device's line and
 * sleeps on answered_ until take_accept, run by another worker, fills it in or time runs out.
 * mutex_ guards devices_ and pending_, workers_mutex_ the worker list, and each line's send_mutex
 * the writes to that device.
 */
#include "tools/rendezvous/rendezvous_service.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/random.h"
#include "platform/base/thread_start.h"
#include "tools/rendezvous/control_stream.h"

namespace rendezvous {

namespace net = platform::net;
namespace wire = halvex::wire;

namespace {

constexpr uint32_t kPollMs = 100;
// Keeps a connection that sends nothing from holding a worker for good. It covers the first packet
// only; a registered device may stay quiet without limit.
constexpr uint32_t kFirstPacketMs = 10000;

// A failed send isn't reported. An offer lost this way shows up as a device that didn't answer in
// time.
void send_bytes(const net::Socket& s, const std::vector<uint8_t>& bytes) {
    net::send_all(s, bytes.data(), bytes.size(), 5000);
}

}  // namespace

void RendezvousService::log(const char* format, ...) const {
    if (!config_.log_events) return;
    // Held for the whole line, so that lines from different workers don't mix.
    std::lock_guard lock(log_mutex_);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

bool RendezvousService::start(std::string* error) {
    // Kept in an atomic apart from the config; each client request loads it anew.
    fault_.store(config_.fault);
    const auto ip = net::parse_ipv4(config_.bind_address);
    listener_ = net::tcp_socket();
    if (!ip || !listener_ || net::set_reuse(listener_, false) < 0 ||
        net::bind_to(listener_, {*ip, config_.port}) < 0 || net::listen_on(listener_, 64) < 0) {
        *error =
            "cannot listen on TCP " + config_.bind_address + ":" + std::to_string(config_.port);
        return false;
    }
    // Asks the socket for its port, since a configured 0 lets the system choose one.
    endpoint_ = {*ip, net::local_endpoint(listener_)->port};
    if (!platform::TryStartThread(accept_thread_, [this] { accept_loop(); })) {
        *error = "the system refused a thread";
        listener_.close();
        return false;
    }
    return true;
}

// The accept thread is joined first, so no worker can be added after the list is taken. The
// listener is closed last because that thread polls it.
void RendezvousService::stop() {
    stopping_ = true;
    if (accept_thread_.joinable()) accept_thread_.join();
    // Wakes workers that wait for a device's accept, so they needn't sit out device_answer_ms.
    answered_.notify_all();
    std::list<Worker> workers;
    {
        std::lock_guard lock(workers_mutex_);
        // Swapping a std::list moves no elements, so the reference each running worker holds to
        // its own entry stays valid.
        workers.swap(workers_);
    }
    for (Worker& w : workers) {
        if (w.thread.joinable()) w.thread.join();
    }
    listener_.close();
}

int RendezvousService::registered() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(devices_.size());
}

// The caller holds workers_mutex_. Setting `done` is the last thing a worker does, so the join
// hardly waits.
void RendezvousService::reap_locked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done.load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void RendezvousService::accept_loop() {
    while (!stopping_.load()) {
        int error = 0;
        net::Endpoint peer;
        net::Socket s = net::accept_with_timeout(listener_, kPollMs, &peer, &error);
        // No connection within the slice, or an error: look at the stop flag again.
        if (!s) continue;
        std::lock_guard lock(workers_mutex_);
        // Finished workers are removed before the count, so that only running ones use up the
        // limit. At the limit the new connection is dropped without an answer.
        reap_locked();
        if (workers_.size() >= static_cast<size_t>(kMaxConnections)) continue;
        // The entry must exist before the thread, which writes `done` into it, and must not move
        // afterwards; a list guarantees that.
        Worker& w = workers_.emplace_back();
        // Refused a thread, the connection is closed unserved.
        if (!platform::TryStartThread(w.thread, [this, &w, peer, sock = std::move(s)]() mutable {
                serve(std::move(sock), peer);
                w.done.store(true);
            })) {
            workers_.pop_back();
        }
    }
}

// Owns the connection, which ends when this returns. A first packet with an unknown command gets
// no answer.
void RendezvousService::serve(net::Socket s, net::Endpoint peer) {
    const auto first = read_control_packet(s, kFirstPacketMs, stopping_);
    if (!first) return;
    switch (first->header.command) {
        case device_command::kRegister: {
            // Shared, because a client's worker may still be sending on the line after the device
            // has gone or registered again.
            auto line = std::make_shared<DeviceLine>();
            line->socket = std::move(s);
            serve_device(std::move(line), device_id_of(first->payload));
            return;
        }
        case device_command::kAccept:
            // This connection was opened for the accept alone, so its peer address is worth
            // passing to the client. An accept on the registration line passes null instead.
            take_accept(first->header, first->payload, &peer);
            return;
        case wire::command::kServerConnect:
            // Counted before faults are applied, so a request that is met with a fault counts as
            // well.
            ++requests_;
            serve_client(s, peer, first->payload);
            return;
        default:
            return;
    }
}

void RendezvousService::serve_device(std::shared_ptr<DeviceLine> line, const std::string& id) {
    if (id.empty()) return;
    // Answered before it is listed: an offer sent on a line listed first
    // could reach the device ahead of its answer.
    {
        std::lock_guard send_lock(line->send_mutex);
        send_bytes(line->socket, encode_response(device_command::kRegister, 0));
    }
    {
        std::lock_guard lock(mutex_);
        // A second registration under the same identifier replaces the first. The older line is
        // still read until it ends, but gets no new offers.
        devices_[id] = line;
    }
    log("registered %s", id.c_str());
    while (!stopping_.load()) {
        // Without a time limit: the loop ends on close, error, stop or a malformed packet.
        // Commands other than accept are ignored.
        const auto p = read_control_packet(line->socket, 0, stopping_);
        if (!p) break;
        if (p->header.command == device_command::kAccept)
            take_accept(p->header, p->payload, nullptr);
    }
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(id);
    // Compares the line as well as the identifier. If a device registers on line A and then on B,
    // the end of A must not remove the entry for B.
    if (it != devices_.end() && it->second == line) devices_.erase(it);
}

void RendezvousService::take_accept(const wire::ControlHeader& header,
                                    std::span<const uint8_t> payload,
                                    const net::Endpoint* observed) {
    auto terms = decode_terms(payload);
    if (!terms) return;
    // The candidate and its count are added together, because the client's answer has no other
    // count. With the reflexive count at its maximum the observed address is left out.
    if (observed != nullptr && terms->word.reflexive_count < wire::kMaxReflexiveCandidates) {
        terms->candidates.push_back({observed->ip, observed->port, wire::candidate_kind::kAddress});
        ++terms->word.reflexive_count;
    }
    std::lock_guard lock(mutex_);
    const auto it = pending_.find(terms->session);
    // The client has stopped waiting, or the session was never offered; the accept is dropped.
    if (it == pending_.end()) return;
    // Set for refusals too: `done` says that the device answered, `status` what it said.
    it->second->done = true;
    it->second->status = header.status;
    it->second->device = std::move(*terms);
    answered_.notify_all();
}

void RendezvousService::serve_client(const net::Socket& s, net::Endpoint peer,
                                     std::span<const uint8_t> request) {
    // The identifier fills bytes 0 to 31 and the connection word 32 to 35; candidates start at 52.
    constexpr size_t kRequestFixed = 52;
    // Read once, so a change of fault midway can't split one request between two behaviours.
    // Faults come before the size check and so apply to short requests as well.
    const ServerFault fault = fault_.load();
    if (fault == ServerFault::kClose) return;
    if (fault == ServerFault::kSilent) {
        // Reads and discards until the client leaves, so it sees an open connection that never
        // answers.
        uint8_t sink[256];
        while (!stopping_.load()) {
            const int ready = net::poll_readable(s.fd(), kPollMs);
            if (ready < 0) return;
            if (ready > 0 && net::recv_some(s, sink, sizeof sink) <= 0) return;
        }
        return;
    }
    if (fault == ServerFault::kWrongCommand) {
        send_bytes(s, encode_client_answer({}, wire::command::kLanConnect));
        return;
    }
    if (fault == ServerFault::kRefuse) {
        send_bytes(s, encode_response(wire::command::kServerConnect, config_.refuse_status));
        return;
    }
    if (request.size() < kRequestFixed) return;
    const std::string id = device_id_of(request);
    SessionTerms offer;
    offer.word = wire::ConnectionWord::decode(platform::load_le32(request.data() + 32));
    log("request %s mode %u from %s", id.c_str(), offer.word.mode, peer.to_string().c_str());
    // For a simultaneous open the client's address as seen here is the only candidate, and any
    // list in the request is ignored.
    if (offer.word.simultaneous_open) {
        offer.candidates.push_back({peer.ip, peer.port, wire::candidate_kind::kAddress});
    } else {
        const auto list =
            wire::decode_candidates(request.subspan(kRequestFixed), offer.word.candidate_count());
        offer.candidates.assign(list.view().begin(), list.view().end());
    }
    // The session is the key by which the accept finds its way back, so two requests for one
    // device are kept apart.
    platform::random_bytes(offer.session.data(), offer.session.size());

    std::shared_ptr<DeviceLine> line;
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(id);
        if (it != devices_.end()) line = it->second;
        // Filed before the offer goes out; an accept that came back sooner would find no entry and
        // be dropped. Without a device nothing is filed, so nothing is left to remove.
        if (line) pending_[offer.session] = pending;
    }
    if (!line) {
        send_bytes(s, encode_response(wire::command::kServerConnect, kStatusDeviceOffline));
        return;
    }
    {
        // Keeps offers from several clients from interleaving on one line. mutex_ isn't held here,
        // so a slow device doesn't hold up other requests.
        std::lock_guard send_lock(line->send_mutex);
        send_bytes(line->socket, encode_offer(offer));
    }
    std::unique_lock lock(mutex_);
    // The wait releases mutex_, which take_accept needs. All requests share answered_, so a
    // wake-up may be for another session and the condition is tested again.
    answered_.wait_for(lock, std::chrono::milliseconds(config_.device_answer_ms),
                       [&] { return pending->done || stopping_.load(); });
    // Once the entry is gone, no accept can reach `pending`, so its status and terms can be read
    // after the unlock.
    pending_.erase(offer.session);
    const bool done = pending->done;
    lock.unlock();
    // Reached on time-out and also when the service stops during the wait.
    if (!done) {
        send_bytes(s, encode_response(wire::command::kServerConnect, kStatusDeviceSilent));
    } else if (pending->status != 0) {
        // The device's own refusal status goes to the client unchanged.
        send_bytes(s, encode_response(wire::command::kServerConnect, pending->status));
    } else {
        send_bytes(s, encode_client_answer(pending->device));
    }
}

}  // namespace rendezvous
