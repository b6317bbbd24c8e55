// The peers of a link test on loopback, in-process: the rendezvous server,
// the NAT probe server on 127.0.0.1 and 127.0.0.2, and devsim's P2P side,
// all on ephemeral ports; and the client's settings that point at them.
#pragma once

#include <memory>
#include <string>

#include "halvex/kvp2p.h"
#include "halvex/link/link_settings.h"
#include "tools/devsim/p2p_service.h"
#include "tools/rendezvous/probe_service.h"
#include "tools/rendezvous/rendezvous_service.h"

namespace halvex_link_test {

inline constexpr const char* kSerial = "LBDEV0000001";
inline constexpr const char* kUser = "admin";
inline constexpr const char* kPassword = "secret-pw";

// Set-up timings short enough for tests (the protocol's own are seconds).
halvex::link::LinkTimings quick_timings();

class LoopbackPeers {
public:
    // Starts the servers (probe silent when asked) and, unless `devices` is
    // 0, devsim devices with `device` as their configuration (addresses and
    // ports are filled in here). Waits until they registered.
    bool start(int devices = 1, devsim::P2pConfig device = {}, bool probe_silent = false,
               std::string* error = nullptr);
    ~LoopbackPeers();

    // Settings for the client: these servers, loopback as its own address,
    // no UPnP, quick timings.
    halvex::link::LinkSettings client_settings() const;

    rendezvous::RendezvousService& server() { return *server_; }
    rendezvous::ProbeService& probe() { return *probe_; }
    devsim::P2pService* devices() { return devices_.get(); }
    static devsim::P2pConfig device_config();

private:
    std::unique_ptr<rendezvous::RendezvousService> server_;
    std::unique_ptr<rendezvous::ProbeService> probe_;
    std::unique_ptr<devsim::P2pService> devices_;
};

// Starts the client side with `settings` (KVP2pClientInit) and stops it at
// the end of the scope.
class ClientSide {
public:
    explicit ClientSide(const halvex::link::LinkSettings& settings, bool init = true);
    ~ClientSide();
    int init_result() const { return init_result_; }

private:
    int init_result_ = 0;
    bool init_;
};

// A connection that is destroyed at the end of the scope.
struct ScopedConnection {
    P2pConnection* conn = nullptr;
    ~ScopedConnection() {
        if (conn) KVP2pConnDestroy(conn);
    }
};

// The link mode of an open connection (KVP2P_LINK_*), 0 when none.
int link_mode(P2pConnection* conn);

}  // namespace halvex_link_test
