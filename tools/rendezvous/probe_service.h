// The NAT probe server (UDP, default port 3480) on two addresses: each
// answers a NAT probe with the address and port it saw and with the other
// address as the alternate server.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/base/net.h"

namespace rendezvous {

struct ProbeConfig {
    std::string address1 = "0.0.0.0";
    std::string address2;  // empty: one address only (the alternate is the first)
    uint16_t port = 3480;  // 0: ephemeral (both sockets get their own)
    bool silent = false;   // read probes, answer none
};

class ProbeService {
public:
    explicit ProbeService(ProbeConfig config) : config_(std::move(config)) {}
    ~ProbeService() { stop(); }
    ProbeService(const ProbeService&) = delete;
    ProbeService& operator=(const ProbeService&) = delete;

    bool start(std::string* error);
    void stop();
    platform::net::Endpoint endpoint1() const { return end1_; }
    platform::net::Endpoint endpoint2() const { return end2_; }
    int probes() const { return probes_.load(); }

private:
    void loop();

    ProbeConfig config_;
    platform::net::Socket s1_, s2_;
    platform::net::Endpoint end1_, end2_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> probes_{0};
    std::thread thread_;
};

}  // namespace rendezvous
