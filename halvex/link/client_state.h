// The client-wide state of the link library (one per process), from
// `KVP2pClientInit` to `KVP2pClientDeinit`: where the rendezvous and probe
// servers are, what the NAT probes found, the UPnP mapping with the
// listeners on the mapped port, and the refresh thread that keeps them
// fresh.
//
// Threads: the refresh thread writes the NAT word, the addresses and the
// listeners while link attempts on callers' threads read them; each value
// is read and written whole (atomics, or a shared pointer under a mutex).
// `init` and `deinit` are serialised with each other.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "halvex/kvp2p.h"
#include "halvex/link/incoming_links.h"
#include "halvex/link/link_settings.h"
#include "halvex/link/port_mapper.h"
#include "halvex/link/refresh_thread.h"
#include "halvex/wire/connection_word.h"
#include "platform/base/net.h"

namespace halvex::link {

class ClientState {
public:
    static ClientState& instance();

    // 1, or 0 when the server host cannot be resolved. `server_host` null or
    // empty: the RendezvousHost setting. `probe_host` null or empty: the
    // ProbeHost setting, else the server's address.
    int init(const char* server_host, const char* probe_host);
    // Stops and joins the refresh thread, deletes the client's own port
    // mappings and closes the listeners. Nonzero when it stopped the thread.
    int deinit();

    void fill_nat_info(KVP2pNatInfo* info) const;

    // What a link attempt reads.
    wire::ConnectionWord nat_word() const;
    uint32_t upnp_address() const { return upnp_ip_.load(); }
    uint16_t mapped_port() const { return mapped_port_.load(); }
    // The probe server: the one of `init`, or the rendezvous server of the
    // attempt (with the probe port) when the client was never started.
    std::optional<platform::net::Endpoint> probe_server() const;
    std::shared_ptr<IncomingLinks> incoming() const;
    // The address the probe server saw at the last connection request.
    void note_mapped_address(uint32_t ip) { probe_mapped_ip_.store(ip); }

    uint64_t refresh_passes() const { return refresh_.passes(); }

private:
    ClientState() = default;

    // One pass of the refresh thread; returns the interval to the next.
    uint32_t refresh_pass();
    void refresh_upnp();
    void refresh_nat();

    std::mutex lifecycle_mutex_;  // init / deinit
    LinkSettings settings_;       // as at init; the refresh thread reads it
    std::atomic<bool> started_{false};
    std::atomic<uint32_t> probe_ip_{0};
    std::atomic<uint16_t> probe_port_{0};

    std::atomic<uint32_t> nat_word_{0};
    std::atomic<uint32_t> probe_mapped_ip_{0};
    std::atomic<uint32_t> upnp_ip_{0};
    std::atomic<uint16_t> mapped_port_{0};

    mutable std::mutex incoming_mutex_;
    std::shared_ptr<IncomingLinks> incoming_;

    // The refresh thread's own, and deinit's once it has stopped.
    std::unique_ptr<UpnpGateway> gateway_;
    PortMapper mapper_;

    RefreshThread refresh_;
};

}  // namespace halvex::link
