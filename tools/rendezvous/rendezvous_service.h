// The rendezvous test server (TCP, default port 8126).
//
// Devices register on a connection they keep open; a client's connect
// request (command 11) for a registered device becomes an offer to that
// device with a fresh session (libsodium random), and the device's accept
// becomes the client's answer. Fault modes make the server misbehave
// towards clients on purpose.
//
// Threads: one accept thread and one thread per connection (at most
// kMaxConnections at once); `stop` ends and joins them all.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "halvex/wire/control_header.h"
#include "platform/base/net.h"
#include "tools/rendezvous/device_protocol.h"

namespace rendezvous {

enum class ServerFault : uint8_t {
    kNone = 0,
    kSilent,        // read the request, never answer
    kClose,         // close the connection after the request
    kWrongCommand,  // answer with command 12 instead of 11
    kRefuse,        // answer with status `refuse_status`
};

// Statuses the server itself puts in an answer.
inline constexpr uint8_t kStatusDeviceOffline = 6;
inline constexpr uint8_t kStatusDeviceSilent = 7;

struct RendezvousConfig {
    std::string bind_address = "0.0.0.0";
    uint16_t port = 8126;  // 0: ephemeral
    ServerFault fault = ServerFault::kNone;
    uint8_t refuse_status = 5;
    uint32_t device_answer_ms = 5000;
    // One line on stdout per registration and per client request (for tests
    // that run the server as a program and wait for a device).
    bool log_events = false;
};

class RendezvousService {
public:
    static constexpr int kMaxConnections = 256;

    explicit RendezvousService(RendezvousConfig config) : config_(std::move(config)) {}
    ~RendezvousService() { stop(); }
    RendezvousService(const RendezvousService&) = delete;
    RendezvousService& operator=(const RendezvousService&) = delete;

    bool start(std::string* error);
    void stop();
    platform::net::Endpoint endpoint() const { return endpoint_; }
    int registered() const;
    int requests() const { return requests_.load(); }
    // Changes the fault mode for the requests that come after.
    void set_fault(ServerFault fault) { fault_.store(fault); }

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    struct DeviceLine {
        platform::net::Socket socket;
        std::mutex send_mutex;
    };
    struct Pending {
        bool done = false;
        uint8_t status = 0;
        SessionTerms device;
    };

    void accept_loop();
    void serve(platform::net::Socket s, platform::net::Endpoint peer);
    void serve_device(std::shared_ptr<DeviceLine> line, const std::string& id);
    void serve_client(const platform::net::Socket& s, platform::net::Endpoint peer,
                      std::span<const uint8_t> request);
    void take_accept(const halvex::wire::ControlHeader& header, std::span<const uint8_t> payload,
                     const platform::net::Endpoint* observed);
    void reap_locked();
    void log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    RendezvousConfig config_;
    std::atomic<ServerFault> fault_{ServerFault::kNone};
    platform::net::Socket listener_;
    platform::net::Endpoint endpoint_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread accept_thread_;

    mutable std::mutex log_mutex_;
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::map<std::string, std::shared_ptr<DeviceLine>> devices_;
    std::map<halvex::wire::SessionId, std::shared_ptr<Pending>> pending_;

    std::mutex workers_mutex_;
    std::list<Worker> workers_;
};

}  // namespace rendezvous
