/*
 * Sets up a small network lab with separate namespaces and runs a simulated P2P device in it,
 * reached over the LAN or through a rendezvous server behind NAT. up() builds the lab, then starts
 * the server where the road needs one, then the device, then the client library, each step waiting
 * for the one before. Progress of the spawned programs is read from their log files. A device can
 * be stopped and started again while the lab stays up.
 */
#include "tests/veltro_device/device_lab.h"

#include <cstdlib>

#include "halvex/kvp2p.h"
#include "tests/support/h264_clips.h"
#include "tests/support/wait.h"

namespace veltro_device_test {

namespace {

constexpr uint32_t kPeerStartMs = 20000;

// Falls back to the working directory when CORVANE_BIN_DIR is not set.
std::string bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

}  // namespace

std::string device_clip() {
    return test_support::h264_clip({.width = 352, .height = 288, .frames = 50});
}

DeviceLab::DeviceLab() {
    // The client's link settings: no port mapping (there is no gateway
    // that maps), everything else as shipped.
    test_support::write_text(dir_.path() / "halvex.ini", "[P2P]\nUpnp=0\n");
    // Set in the constructor, before up() initialises the client library in this process.
    setenv("CORVANE_CONFIG_DIR", dir_.path().c_str(), 1);
}

// The client goes first, and only if its init succeeded. The lab goes last because the other
// processes were spawned in it.
DeviceLab::~DeviceLab() {
    if (client_started_) KVP2pClientDeinit();
    device_.reset();
    rendezvous_.reset();
    lab_.reset();
}

std::string DeviceLab::log_path(const std::string& name) {
    return (dir_.path() / name).string();
}

bool DeviceLab::wait_for_log(const std::string& path, const std::string& text) {
    return test_support::wait_until(
        [&] { return test_support::read_text(path).find(text) != std::string::npos; },
        kPeerStartMs);
}

bool DeviceLab::up(Road road, std::string* error) {
    road_ = road;
    lab_ = netlab::Lab::up(
        road == Road::kLan ? netlab::LabOptions::lan(1) : netlab::LabOptions::nat(), error);
    if (!lab_) return false;
    if (road != Road::kLan) {
        server_ = lab_->value("SERVER_IP");
        server_log_ = log_path("rendezvous.log");
        rendezvous_ =
            lab_->spawn("server",
                        {bin("rendezvous"), "--bind", "0.0.0.0", "--probe", server_, "--probe2",
                         lab_->value("SERVER_IP2"), "--log", "--max-seconds", "600"},
                        server_log_, error);
        // The device registers with this server, so it must not start before the log shows the
        // server at work.
        if (!rendezvous_ || !wait_for_log(server_log_, "probe ")) {
            if (error) *error = "the rendezvous server did not start";
            return false;
        }
    }
    if (!start_device(error)) return false;
    if (road != Road::kLan) {
        bool ok = false;
        // Two failures are told apart: the client's namespace could not be entered, which sets its
        // own error, or the init ran there and did not return 1.
        if (!in_client([&] { ok = KVP2pClientInit(server_.c_str(), nullptr) == 1; }, error))
            return false;
        client_started_ = ok;
        if (!ok) {
            if (error) *error = "KVP2pClientInit failed";
            return false;
        }
    }
    return true;
}

namespace {

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

bool DeviceLab::start_device(std::string* error) {
    // A device that comes back registers again: wait for one more line.
    const std::string registered = std::string("registered ") + kSerial;
    // Counted before the device is spawned, so a quick registration is not missed. On a first
    // start the count is 0 and one line is enough; after one restart it is 1 and a second line is
    // needed.
    const size_t registrations =
        server_log_.empty() ? 0 : count_of(test_support::read_text(server_log_), registered);
    // Each start gets a new log, devsim0.log and then devsim1.log, so the wait on the LAN cannot
    // be satisfied by a line from an earlier run.
    const std::string log = log_path("devsim" + std::to_string(device_starts_++) + ".log");
    std::vector<std::string> argv = {bin("devsim"), "--no-ctp", "--p2p",      "--serial",   kSerial,
                                     "--password",  kPassword,  "--p2p-clip", device_clip()};
    argv.insert(argv.end(), device_args_.begin(), device_args_.end());
    if (road_ == Road::kLan) {
        argv.insert(argv.end(), {"--discovery", "--discovery-ip", lab_->value("DEV1_IP")});
    } else {
        argv.insert(argv.end(), {"--rendezvous", server_ + ":8126"});
    }
    device_ = lab_->spawn("dev1", argv, log, error);
    if (!device_) return false;
    // On the LAN there is no server to register with, so the device's own log tells when it is
    // ready; on the other roads the server's log does.
    const bool ready = road_ == Road::kLan
                           ? wait_for_log(log, "p2p port")
                           : test_support::wait_until(
                                 [&] {
                                     return count_of(test_support::read_text(server_log_),
                                                     registered) > registrations;
                                 },
                                 kPeerStartMs);
    if (!ready && error) *error = "devsim did not come up: " + test_support::read_text(log);
    return ready;
}

// The rendezvous server and its log are left alone, which is why start_device counts registrations
// instead of looking for one.
void DeviceLab::stop_device() {
    device_.reset();
}

// The road is chosen through the prefix of the id: "Local" or "Relay" before the serial, and the
// bare serial for UDP.
std::string DeviceLab::device_id() const {
    switch (road_) {
        case Road::kLan:
            return std::string("Local") + kSerial;
        case Road::kTcp:
            return std::string("Relay") + kSerial;
        case Road::kUdp:
            break;
    }
    return kSerial;
}

// The function runs in the client's namespace, so the sockets it opens belong to that side of the
// lab.
bool DeviceLab::in_client(const std::function<void()>& fn, std::string* error) {
    return netlab::run_in_netns(lab_->netns("client"), fn, error);
}

}  // namespace veltro_device_test
