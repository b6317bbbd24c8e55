// The simulated device's LAN discovery responder (UDP, default port 7999).
//
// Answers "SEARCH" with one REPLY per simulated device and "HELO <sn>" with
// the REPLY of that device only, each carrying the 17 keys; numbers are
// written in decimal and in hexadecimal, and the separators vary, as devices
// in the field do. Bind it inside a network namespace: searches are
// broadcasts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/base/net.h"
#include "tools/devsim/device_config.h"

namespace devsim {

class DiscoveryService {
public:
    explicit DiscoveryService(DeviceConfig config);
    ~DiscoveryService();
    DiscoveryService(const DiscoveryService&) = delete;
    DiscoveryService& operator=(const DiscoveryService&) = delete;

    bool start(std::string* error);
    void stop();
    uint16_t port() const { return port_; }
    int searches() const { return searches_.load(); }
    int replies() const { return replies_.load(); }

    // The REPLY datagram of simulated device `index` (0-based).
    std::string reply_for(int index) const;
    std::string serial_for(int index) const;

private:
    void loop();

    DeviceConfig config_;
    platform::net::Socket socket_;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::atomic<int> searches_{0};
    std::atomic<int> replies_{0};
};

}  // namespace devsim
