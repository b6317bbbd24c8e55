// A device's side of talk, on loopback: a TCP service that answers the CTP
// login ("cfgusr", "cfgsvr", "setalrm", "keepalive") and takes "playaudio"
// messages on any of its connections, and a UDP socket on the same port
// number that takes them as datagrams. Every message is checked against the
// exact header form; anything else counts as malformed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/net.h"

namespace talktest {

// Splits a byte stream into "playaudio" messages.
class PlayAudioReader {
public:
    // Appends bytes; complete messages' payloads go to `out`. Other CTP
    // requests are handed to `other` (name, body) when given.
    void feed(const uint8_t* data, size_t bytes, std::vector<std::vector<uint8_t>>* out,
              const std::function<void(const std::string&, const std::string&)>& other = {});
    bool malformed() const { return malformed_; }

private:
    std::string buffer_;
    bool malformed_ = false;
};

class TalkDevice {
public:
    TalkDevice();
    ~TalkDevice();
    TalkDevice(const TalkDevice&) = delete;
    TalkDevice& operator=(const TalkDevice&) = delete;

    bool ok() const { return udp_.valid() && listener_.valid(); }
    uint16_t port() const { return port_; }
    platform::net::Endpoint endpoint() const { return {platform::net::kLoopback, port_}; }

    // Payloads received so far over TCP (in arrival order) and over UDP.
    std::vector<std::vector<uint8_t>> stream_payloads() const;
    std::vector<std::vector<uint8_t>> datagram_payloads() const;
    bool malformed() const { return malformed_.load(); }
    int alarm_channels() const { return alarm_channels_.load(); }

    // Waits until `done` holds (checked under the device's lock after every
    // arrival) or `timeout_ms` passed.
    bool wait(const std::function<bool(const TalkDevice&)>& done, uint32_t timeout_ms) const;

private:
    struct Session {
        platform::net::Socket socket;
        PlayAudioReader reader;
    };

    void serve();
    void answer(Session& session, const std::string& name);

    platform::net::Socket listener_;
    platform::net::Socket udp_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> malformed_{false};
    std::atomic<int> alarm_channels_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::vector<uint8_t>> stream_;
    std::vector<std::vector<uint8_t>> datagrams_;
    uint64_t generation_ = 0;  // arrivals
    std::thread thread_;
};

}  // namespace talktest
