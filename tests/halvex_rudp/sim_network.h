// A simulated datagram network on virtual time for the transport's core.
//
// Hosts run their own `Core` against one shared ManualClock; datagrams
// travel with a delay and, per the impairment settings, are lost, duplicated
// or held back (so later ones overtake them), all from a fixed seed: a run is
// the same every time. Raw endpoints have no core: what reaches them is kept
// for the test to read, and the test sends hand-made datagrams from them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "halvex/rudp/core.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"

namespace halvex::rudp::sim {

using platform::net::Endpoint;

struct Impairment {
    uint32_t delay_ms = 10;      // one way
    double loss = 0.0;           // probability a datagram is dropped
    double duplicate = 0.0;      // probability it arrives twice
    double reorder = 0.0;        // probability it is held back
    uint32_t hold_back_ms = 25;  // the most a held-back datagram waits extra
};

struct Datagram {
    uint32_t at_ms = 0;  // when it was sent
    Endpoint from;
    Endpoint to;
    std::vector<uint8_t> bytes;
};

class Network;

class Host final : private CoreOutput {
public:
    Host(Network& net, uint32_t ip, CoreConfig config);
    Core& core() { return core_; }
    uint32_t ip() const { return ip_; }
    // A UDP socket on `number`; returns the core's id for it.
    PortId open_port(uint16_t number);
    Endpoint endpoint(PortId port) const { return {ip_, ports_.at(port)}; }
    bool port_released(PortId port) const { return released_.count(port) != 0; }

private:
    friend class Network;
    void transmit(PortId port, const Endpoint& to, std::span<const uint8_t> datagram) override;
    bool connect_port(PortId, const Endpoint&) override { return false; }
    void post_note(Handle socket, int stream) override { notes_.push_back({socket, stream}); }
    // Nobody blocks in the simulation: tests look at the sockets after each
    // step, so a wake-up needs no record.
    void wake(Handle) override {}
    void release_port(PortId port) override { released_.insert(port); }
    void run_notes();

    Network& net_;
    uint32_t ip_;
    Core core_;
    std::map<PortId, uint16_t> ports_;
    PortId next_port_ = 1;
    struct Note {
        Handle socket;
        int stream;
    };
    std::vector<Note> notes_;
    std::set<PortId> released_;
};

class Network {
public:
    explicit Network(uint32_t seed = 1, uint32_t start_ms = 1000);

    platform::ManualClock& clock() { return clock_; }
    uint32_t now() const { return clock_.now_ms(); }

    Host& add_host(uint32_t ip, CoreConfig config = {});
    // An endpoint without a core whose arrivals are kept in `inbox(ep)`.
    void add_raw(const Endpoint& ep) { raw_[key(ep)]; }
    std::vector<Datagram>& inbox(const Endpoint& ep) { return raw_.at(key(ep)); }
    // Sends a datagram from a raw endpoint (impairments apply).
    void send_raw(const Endpoint& from, const Endpoint& to, std::vector<uint8_t> bytes);

    void set_impairment(const Impairment& i) { impairment_ = i; }
    // Datagrams for which this returns true are dropped (before impairments).
    std::function<bool(const Datagram&)> drop_if;
    // Every datagram handed to the network, when set.
    std::vector<Datagram>* log = nullptr;

    // Runs the network and the hosts' passes for `ms` of virtual time.
    void run_for(uint32_t ms);
    // Runs until `done` holds (checked after every event) or `max_ms` passes;
    // returns whether it held.
    bool run_until(const std::function<bool()>& done, uint32_t max_ms);

    uint64_t delivered() const { return delivered_; }

private:
    friend class Host;
    static uint64_t key(const Endpoint& e) { return (uint64_t{e.ip} << 16) | e.port; }
    void submit(Datagram d);
    bool chance(double p);
    void deliver(const Datagram& d);
    void step_to(uint32_t t);

    platform::ManualClock clock_;
    std::mt19937 rng_;
    Impairment impairment_;
    std::vector<std::unique_ptr<Host>> hosts_;
    std::map<uint64_t, std::vector<Datagram>> raw_;
    // Pending arrivals by (time, order of sending).
    std::multimap<std::pair<uint32_t, uint64_t>, Datagram> in_flight_;
    uint64_t order_ = 0;
    uint64_t delivered_ = 0;
};

}  // namespace halvex::rudp::sim
