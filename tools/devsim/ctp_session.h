// One connection of the simulated device's CTP service.
#pragma once

#include <mutex>
#include <string>

#include "platform/base/net.h"

namespace devsim {

class CtpService;

class CtpSession {
public:
    CtpSession(CtpService& service, platform::net::Socket socket);
    // Serves requests until the peer closes or the service stops.
    void run();
    // Sends bytes with the service's write faults.
    void send(const std::string& bytes);
    // Wakes run() out of its wait (the socket is shut down).
    void shutdown();
    bool is_alarm_channel() const { return alarm_; }

private:
    void handle(const std::string& name, const std::string& headers, const std::string& body);
    // Reads nothing more until the service stops (kFaultStopReading).
    void stall();

    CtpService& service_;
    platform::net::Socket socket_;
    std::mutex write_mutex_;
    bool alarm_ = false;
    bool stalled_ = false;
};

}  // namespace devsim
