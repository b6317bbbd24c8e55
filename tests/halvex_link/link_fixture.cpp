/*
 * Brings up the loopback peers of a link test in the order in which they need each other, and
 * points a client at them. The rendezvous and probe servers take free ports, which start() writes
 * into the devices' configuration and client_settings() into the client's, so settings can be had
 * only once both servers exist. ClientSide installs those settings process-wide around the
 * client's init and de-init. link_mode() then reads back which road a connection took.
 */
#include "link_fixture.h"

#include "tests/support/wait.h"

namespace halvex_link_test {

namespace net = platform::net;

halvex::link::LinkTimings quick_timings() {
    halvex::link::LinkTimings t;
    t.nat_probe_wait_ms = 150;
    t.server_connect_ms = 2000;
    // The server's answer waits for the device's (LoopbackPeers::start),
    // which a busy machine can hold up for seconds; a test of a silent
    // server shortens it.
    t.server_answer_ms = 30000;
    t.lan_quiet_ms = 300;
    t.lan_answer_ms = 1000;
    t.tcp_open_window_ms = 2000;
    t.tcp_open_wait_ms = 100;
    t.punch_rounds = 6;
    t.punch_wait_ms = 150;
    t.upnp_discover_ms = 1000;
    t.refresh_step_ms = 20;
    return t;
}

devsim::P2pConfig LoopbackPeers::device_config() {
    devsim::P2pConfig c;
    c.enabled = true;
    c.serial = kSerial;
    c.user = kUser;
    c.password = kPassword;
    c.punch_window_ms = 5000;
    c.punch_interval_ms = 100;
    return c;
}

bool LoopbackPeers::start(int devices, devsim::P2pConfig device, bool probe_silent,
                          std::string* error) {
    std::string local_error;
    // Every failure below writes to `e`, so a caller that passes null loses the text but not the
    // false result.
    std::string& e = error ? *error : local_error;
    rendezvous::RendezvousConfig rc;
    rc.bind_address = "127.0.0.1";
    rc.port = 0;
    // Generous: only a stall keeps the simulated device from answering an
    // offer this long (and the client waits longer, so a device that stays
    // silent still gets the server's status).
    rc.device_answer_ms = 20000;
    server_ = std::make_unique<rendezvous::RendezvousService>(rc);
    if (!server_->start(&e)) return false;
    rendezvous::ProbeConfig pc;
    pc.address1 = "127.0.0.1";
    pc.address2 = "127.0.0.2";
    pc.port = 0;
    pc.silent = probe_silent;
    probe_ = std::make_unique<rendezvous::ProbeService>(pc);
    if (!probe_->start(&e)) return false;
    // The servers run alone in this case, and devices() stays null.
    if (devices == 0) return true;
    // These fields replace whatever the caller set. The rest of `device`, such as faults,
    // ephemeral and password, goes through as given.
    device.enabled = true;
    device.devices = devices;
    device.bind_address = "127.0.0.1";
    device.udp_port = 0;
    device.rendezvous = "127.0.0.1:" + std::to_string(server_->endpoint().port);
    device.probe = "127.0.0.1:" + std::to_string(probe_->endpoint1().port);
    devices_ = std::make_unique<devsim::P2pService>(device, devsim::make_status_only_handler);
    if (!devices_->start(&e)) return false;
    // Registration runs on its own after start(). Without the wait, a connect right away could ask
    // for a serial that the server does not know yet.
    if (!test_support::wait_until([&] { return server_->registered() >= devices; }, 10000)) {
        e = "devices did not register";
        return false;
    }
    return true;
}

LoopbackPeers::~LoopbackPeers() {
    // The devices stop before the servers they talk to. Each pointer is checked because start()
    // may have returned partway.
    if (devices_) devices_->stop();
    if (probe_) probe_->stop();
    if (server_) server_->stop();
}

halvex::link::LinkSettings LoopbackPeers::client_settings() const {
    halvex::link::LinkSettings s;
    s.rendezvous_host = "127.0.0.1";
    s.rendezvous_port = server_->endpoint().port;
    s.probe_port = probe_->endpoint1().port;
    s.upnp = false;
    s.local_addresses = {net::kLoopback};
    s.timings = quick_timings();
    return s;
}

ClientSide::ClientSide(const halvex::link::LinkSettings& settings, bool init) : init_(init) {
    // The settings go in first because the init consults them, for instance for a missing host.
    // The destructor undoes the two steps in reverse.
    halvex::link::set_link_settings(settings);
    if (init_) init_result_ = KVP2pClientInit(settings.rendezvous_host.c_str(), nullptr);
}

ClientSide::~ClientSide() {
    if (init_) KVP2pClientDeinit();
    halvex::link::clear_link_settings();
}

int link_mode(P2pConnection* conn) {
    KVP2pConnInfo info{};
    // Any other return value, or an error other than KVP2P_LINK_UP, counts as no link and gives 0.
    if (KVP2pConnGetInfo(conn, &info) != 201 || info.error != KVP2P_LINK_UP) return 0;
    return info.link_mode;
}

}  // namespace halvex_link_test
