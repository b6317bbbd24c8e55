// A D-Bus session bus of the test's own with the accessibility bus started
// on it (at-spi-bus-launcher), as on a person's desktop: Qt's accessibility
// bridge connects to both. Everything ends with the object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace netlab {
class Process;
}

namespace test_support {

class SessionBus {
public:
    // Starts both on the X display `display` and waits (bounded) until the
    // accessibility bus is known on the session bus.
    explicit SessionBus(const std::string& display);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // "NAME=value" for a client of the bus.
    std::vector<std::string> client_env() const;

private:
    TempDir dir_;  // the bus's socket and the runtime folder
    std::string address_;
    std::string display_;
    std::unique_ptr<netlab::Process> bus_;
    std::unique_ptr<netlab::Process> accessibility_;
    std::string error_;
};

}  // namespace test_support
