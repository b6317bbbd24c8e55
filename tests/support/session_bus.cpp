/*
 * Starts a private dbus-daemon on a socket in a temporary folder, then the accessibility launcher
 * as its client, and polls each with dbus-send until it replies. The launcher needs a session bus
 * that already answers, so the order matters. The first step to fail leaves its message in error_,
 * so ok() holds only after both replied.
 */
#include "tests/support/session_bus.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/support/programs.h"
#include "tools/netlab/process.h"

namespace test_support {

namespace {

// Generous: a busy machine starts a bus slowly.
constexpr auto kBusStartLimit = std::chrono::seconds(60);
constexpr auto kBusLookAgain = std::chrono::milliseconds(50);

bool Answers(const std::vector<std::string>& call, const std::vector<std::string>& env) {
    const auto deadline = std::chrono::steady_clock::now() + kBusStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The deadline is checked between calls, so one begun just before it may still end later
        // and count.
        if (run_program(call, env).status == 0) return true;
        std::this_thread::sleep_for(kBusLookAgain);
    }
    return false;
}

}  // namespace

SessionBus::SessionBus(const std::string& display)
    : address_("unix:path=" + (dir_.path() / "bus").string()), display_(display) {
    // The accessibility bus's socket goes under the runtime folder, which
    // must be the user's alone.
    ::chmod(dir_.path().c_str(), 0700);
    // With --nofork the spawned process stays the daemon itself, so bus_ holds the daemon.
    bus_ = netlab::Process::spawn({"dbus-daemon", "--session", "--nofork", "--address=" + address_},
                                  {});
    if (!bus_ ||
        !Answers({"dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.DBus",
                  "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"},
                 {})) {
        error_ = "the session bus did not start";
        return;
    }
    // env sets the variables, then becomes the launcher, so accessibility_ holds the launcher
    // itself.
    std::vector<std::string> launcher = {"env"};
    for (const std::string& e : client_env())
        launcher.push_back(e);
    launcher.insert(launcher.end(), {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    accessibility_ = netlab::Process::spawn(launcher, {});
    if (!accessibility_ ||
        !Answers({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                  "org.a11y.Bus.GetAddress"},
                 client_env())) {
        error_ = "the accessibility bus did not start";
    }
}

SessionBus::~SessionBus() {
    // The launcher goes before the bus it is connected to; dir_, with the socket, outlives both.
    accessibility_.reset();
    bus_.reset();
}

std::vector<std::string> SessionBus::client_env() const {
    return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "XDG_RUNTIME_DIR=" + dir_.path().string(),
            "DISPLAY=" + display_};
}

}  // namespace test_support
