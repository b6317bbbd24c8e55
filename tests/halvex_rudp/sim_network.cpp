/*
 * Moves datagrams between simulated hosts in virtual time, on one thread. A core's output enters
 * through transmit, and submit applies loss, duplication and delay before queueing each copy by
 * arrival time. run_until picks the next moment at which something can happen, and step_to sets
 * the clock, delivers what is due, then lets each host advance and handle its notes. Deliveries
 * can make a core transmit again, which feeds the same queue.
 */
#include "tests/halvex_rudp/sim_network.h"

#include <algorithm>

namespace halvex::rudp::sim {

Host::Host(Network& net, uint32_t ip, CoreConfig config)
    : net_(net), ip_(ip), core_(*this, net.clock(), config) {}

PortId Host::open_port(uint16_t number) {
    const PortId id = next_port_++;
    ports_[id] = number;
    return id;
}

void Host::transmit(PortId port, const Endpoint& to, std::span<const uint8_t> datagram) {
    auto it = ports_.find(port);
    if (it == ports_.end()) return;
    Datagram d;
    d.at_ms = net_.now();
    d.from = {ip_, it->second};
    d.to = to;
    d.bytes.assign(datagram.begin(), datagram.end());
    net_.submit(std::move(d));
}

void Host::run_notes() {
    // As the worker does with the notification socket: notes posted while
    // these run wait for the next round.
    std::vector<Note> notes;
    notes.swap(notes_);
    for (const Note& n : notes)
        core_.note(n.socket, n.stream);
}

Network::Network(uint32_t seed, uint32_t start_ms) : clock_(start_ms), rng_(seed) {}

Host& Network::add_host(uint32_t ip, CoreConfig config) {
    hosts_.push_back(std::make_unique<Host>(*this, ip, config));
    return *hosts_.back();
}

bool Network::chance(double p) {
    // Returning before the draw means a disabled impairment uses up no random numbers. With p =
    // 0.05, draws of 0 to 49999 out of a million count as a hit.
    if (p <= 0.0) return false;
    return static_cast<double>(rng_() % 1000000u) < p * 1000000.0;
}

void Network::submit(Datagram d) {
    if (log != nullptr) log->push_back(d);
    if (drop_if && drop_if(d)) return;
    if (chance(impairment_.loss)) return;
    const int copies = chance(impairment_.duplicate) ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        uint32_t delay = impairment_.delay_ms;
        // The zero check also guards the modulo below.
        if (chance(impairment_.reorder) && impairment_.hold_back_ms > 0) {
            delay += 1 + rng_() % impairment_.hold_back_ms;
        }
        if (i == 1) delay += 1 + rng_() % 5;
        // The running order number keeps datagrams due in the same millisecond in the order they
        // were sent.
        in_flight_.emplace(std::make_pair(d.at_ms + delay, order_++), d);
    }
}

void Network::send_raw(const Endpoint& from, const Endpoint& to, std::vector<uint8_t> bytes) {
    Datagram d;
    d.at_ms = now();
    d.from = from;
    d.to = to;
    d.bytes = std::move(bytes);
    submit(std::move(d));
}

void Network::deliver(const Datagram& d) {
    ++delivered_;
    auto raw = raw_.find(key(d.to));
    if (raw != raw_.end()) {
        raw->second.push_back(d);
        return;
    }
    for (auto& h : hosts_) {
        if (h->ip_ != d.to.ip) continue;
        for (auto& [port, number] : h->ports_) {
            // A released port stays in ports_, so it has to be filtered out here.
            if (number == d.to.port && !h->port_released(port)) {
                h->core_.datagram_in(port, d.bytes, d.from);
                return;
            }
        }
    }
}

void Network::step_to(uint32_t t) {
    clock_.set(t);
    while (!in_flight_.empty() && !platform::tick_before(t, in_flight_.begin()->first.first)) {
        Datagram d = std::move(in_flight_.begin()->second);
        // Erased before delivery, because deliver may add new entries to the queue.
        in_flight_.erase(in_flight_.begin());
        deliver(d);
    }
    for (auto& h : hosts_) {
        h->core_.advance();
        h->run_notes();
    }
}

bool Network::run_until(const std::function<bool()>& done, uint32_t max_ms) {
    const uint32_t end = now() + max_ms;
    for (;;) {
        for (auto& h : hosts_)
            h->run_notes();
        if (done && done()) return true;
        // Checked after `done`, so the condition gets a last look at the deadline itself.
        if (!platform::tick_before(now(), end)) return false;
        uint32_t next = end;
        // At least 1 ms ahead, so a pass that is already due cannot stall the clock. From 1000, a
        // pass due in 40 ms and an arrival at 1010 give a step to 1010.
        for (auto& h : hosts_)
            next = std::min(next, now() + std::max(1u, h->core_.ms_until_next_pass()));
        if (!in_flight_.empty())
            next = std::min(next, std::max(now(), in_flight_.begin()->first.first));
        step_to(next);
    }
}

void Network::run_for(uint32_t ms) {
    run_until(nullptr, ms);
}

}  // namespace halvex::rudp::sim
