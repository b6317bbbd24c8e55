// A user-space impairment relay for UDP or TCP (the kernel's netem is not
// available here). It listens on one endpoint and forwards to a target,
// impairing each direction as configured ("up": from the clients to the
// target, "down": back).
//
// UDP: every client address gets its own upstream socket, so the target's
// replies go back to the client that sent the request; an idle mapping is
// forgotten after `udp_idle_ms`.
// TCP: every accepted connection gets its own connection to the target; the
// byte stream is delayed (delay, jitter, rate) but never lost, duplicated or
// reordered (see impairment.h); half-closes are passed on.
//
//   netlab::RelayConfig config;
//   config.target = {platform::net::kLoopback, server_port};
//   config.up.loss = 0.1;
//   auto relay = netlab::Relay::start(config, &error);
//   send to relay->local_endpoint() ...
//   netlab::RelayCounters c = relay->counters();
//
// The relay runs on its own thread, owned by the object: `stop` (and the
// destructor) ends and joins it. Counters stay readable after `stop`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/net.h"
#include "platform/base/wake.h"
#include "tools/netlab/impairment.h"

namespace netlab {

enum class RelayProtocol { kUdp, kTcp };

struct RelayConfig {
    RelayProtocol protocol = RelayProtocol::kUdp;
    platform::net::Endpoint listen{platform::net::kLoopback, 0};  // port 0: any free port
    platform::net::Endpoint target;
    Impairment up;
    Impairment down;
    uint64_t seed = 1;
    uint32_t udp_idle_ms = 60000;
    uint32_t max_sessions = 256;  // UDP client mappings or TCP connections at once
};

struct RelayCounters {
    PathCounters up;
    PathCounters down;
    uint64_t sessions = 0;          // client mappings or connections made
    uint64_t refused = 0;           // refused at the session limit
    uint64_t send_errors = 0;       // sends the kernel refused (buffer full, reset)
    uint64_t connect_failures = 0;  // TCP: target unreachable
};

class Relay {
public:
    // Binds the listening endpoint and starts the relay's thread; nullptr and
    // `*error` when the endpoint cannot be bound.
    static std::unique_ptr<Relay> start(const RelayConfig& config, std::string* error);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // The bound endpoint (the port that port 0 became).
    platform::net::Endpoint local_endpoint() const { return local_; }
    RelayCounters counters() const;
    // Ends and joins the relay's thread; idempotent.
    void stop();

    class Engine;  // one per protocol, private to the relay's sources

private:
    Relay() = default;
    void loop();

    platform::net::Endpoint local_;
    std::unique_ptr<Engine> engine_;
    platform::Wake wake_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex counters_mutex_;
    RelayCounters counters_;
};

// KEY=VALUE lines (UP_RECEIVED=..., DOWN_DROPPED=..., SESSIONS=...).
std::string format_counters(const RelayCounters& counters);

}  // namespace netlab
