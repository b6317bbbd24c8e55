// A device for the device-object tests: devsim with a clip and its sound in
// a network namespace, reached by one road (a LAN link; UDP hole punching
// or TCP simultaneous open through the rendezvous server, client and device
// each behind a port-preserving NAT), and the client side started in the
// client's namespace. The client's link settings come from a halvex.ini of
// the test's own (no UPnP).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tools/netlab/lab.h"

namespace veltro_device_test {

inline constexpr const char* kSerial = "VDEV00000001";
inline constexpr const char* kUser = "admin";
inline constexpr const char* kPassword = "pane-pw";

enum class Road { kLan, kUdp, kTcp };

struct RoadCase {
    const char* name;
    Road road;
    uint32_t link_kind;  // what the device's flags say (1 LAN, 2 UDP, 3 TCP)
};

// The clip devsim streams: 352 x 288, 50 frames, a key frame every 25.
std::string device_clip();

class DeviceLab {
public:
    DeviceLab();
    ~DeviceLab();
    DeviceLab(const DeviceLab&) = delete;
    DeviceLab& operator=(const DeviceLab&) = delete;

    // Builds the namespaces, starts the peers and, on the NAT roads, the
    // client side. False and `*error` when something did not come up.
    bool up(Road road, std::string* error);

    // The identifier that asks for this road, and the rendezvous server.
    std::string device_id() const;
    std::string server() const { return server_; }

    // More devsim arguments for the next start (before `up`).
    void set_device_args(std::vector<std::string> args) { device_args_ = std::move(args); }
    // The client's namespace, for a thread that enters it itself.
    std::string client_netns() const { return lab_ ? lab_->netns("client") : std::string(); }

    // Runs `fn` on a thread in the client's namespace (threads it starts
    // stay there).
    bool in_client(const std::function<void()>& fn, std::string* error = nullptr);

    // Ends devsim (the device goes silent and away) and starts it again.
    void stop_device();
    bool start_device(std::string* error = nullptr);

private:
    bool wait_for_log(const std::string& path, const std::string& text);
    std::string log_path(const std::string& name);

    test_support::TempDir dir_;
    Road road_ = Road::kLan;
    std::unique_ptr<netlab::Lab> lab_;
    std::unique_ptr<netlab::Process> rendezvous_;
    std::unique_ptr<netlab::Process> device_;
    std::string server_;
    std::string server_log_;
    std::vector<std::string> device_args_;
    int device_starts_ = 0;
    bool client_started_ = false;
};

}  // namespace veltro_device_test
