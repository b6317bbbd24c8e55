// A CTP/1.0 device on loopback for the configuration tests: it logs in one
// user, answers "cfgsvr -list" with a configurable identity, records every
// other request and answers it from a table of canned replies.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/net.h"

namespace zandor::testing {

struct FakeIdentity {
    int32_t rights = 3;
    int32_t device_type = 12;
    int32_t hardware_flags = 1;
    std::string software_version = "2.2.8";
    int32_t video_channels = 2;
    int32_t alarm_inputs = 2;
    int32_t alarm_outputs = 1;
};

struct SeenRequest {
    std::string name;
    std::string body;
};

class FakeCtpDevice {
public:
    explicit FakeCtpDevice(FakeIdentity identity = {});
    ~FakeCtpDevice();

    uint16_t port() const { return port_; }
    // The raw reply (status line, headers, body) to a command; a command
    // without one gets "200 OK" and no body.
    void set_reply(const std::string& name, const std::string& raw);
    // A 200 reply carrying `body` with its Content-Length.
    void set_body(const std::string& name, const std::string& body);
    std::vector<SeenRequest> requests();
    // The last request other than login and "cfgsvr"; empty when none.
    SeenRequest last();

private:
    void accept_loop();
    void serve(platform::net::Socket client);
    std::string answer(const std::string& name, const std::string& body);

    FakeIdentity identity_;
    platform::net::Socket listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> sessions_;
    std::map<std::string, std::string> replies_;
    std::vector<SeenRequest> requests_;
};

}  // namespace zandor::testing
