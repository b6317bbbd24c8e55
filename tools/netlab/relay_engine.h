// Internal to the relay: the protocol engines that its thread drives.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/net.h"
#include "tools/netlab/relay.h"

namespace netlab {

// Contract: all calls come from the relay's thread. `add_fds` appends the
// descriptors to watch; the next `handle` gets exactly those back with their
// events. `run_timers` sends what has fallen due.
class Relay::Engine {
public:
    virtual ~Engine() = default;
    virtual void add_fds(std::vector<pollfd>& fds) = 0;
    virtual void handle(const pollfd* fds, size_t count, uint64_t now_ms) = 0;
    virtual std::optional<uint64_t> next_due_ms() const = 0;
    virtual void run_timers(uint64_t now_ms) = 0;
    virtual RelayCounters counters() const = 0;
};

std::unique_ptr<Relay::Engine> make_udp_engine(const RelayConfig& config,
                                               platform::net::Socket listener);
std::unique_ptr<Relay::Engine> make_tcp_engine(const RelayConfig& config,
                                               platform::net::Socket listener);

uint64_t relay_now_ms();
// A different, reproducible seed for each path made from one relay seed.
uint64_t derive_seed(uint64_t seed, uint64_t stream);

}  // namespace netlab
