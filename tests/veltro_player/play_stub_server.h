// A "PLAY" server on loopback for the tests: accepts one connection, reads
// the request line, answers with the given reply text and then sends the
// given stream bytes and closes. Bounded in time; joined when it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/net.h"

namespace player_test {

class PlayStubServer {
public:
    // An empty reply sends nothing and holds the connection until the
    // client gives up. A reply delay holds the reply that long after the
    // request came (a slow host).
    PlayStubServer(std::string reply, std::vector<uint8_t> stream, uint32_t reply_delay_ms = 0);
    ~PlayStubServer();

    uint16_t port() const { return port_; }
    // What the client sent before the server answered (up to the first LF,
    // or everything that came within the wait).
    std::string request() const;
    int connections() const { return connections_.load(); }

private:
    void Serve();

    std::string reply_;
    std::vector<uint8_t> stream_;
    uint32_t reply_delay_ms_ = 0;
    platform::net::Socket listener_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::string request_;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace player_test
