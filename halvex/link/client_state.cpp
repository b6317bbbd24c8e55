/*
 * Holds the process-wide link state: it resolves the servers, probes the NAT and keeps a UPnP port
 * mapping with its listeners current. init does the first NAT probe on the caller's thread, then
 * starts a thread that repeats refresh_pass. Each pass publishes its results through atomics and a
 * mutex-guarded shared pointer, which the const readers pick up without waiting for a pass.
 * gateway_ and mapper_ have no lock, so deinit touches them only after stopping that thread.
 */
#include "halvex/link/client_state.h"

#include "halvex/link/local_addresses.h"
#include "halvex/link/nat_probe.h"
#include "halvex/rudp/rudp.h"
#include "platform/base/debug.h"

namespace halvex::link {

namespace net = platform::net;

namespace {

std::optional<uint32_t> resolve(const char* host) {
    if (host == nullptr || *host == '\0') return std::nullopt;
    return net::resolve_ipv4(host);
}

}  // namespace

ClientState& ClientState::instance() {
    static ClientState state;
    return state;
}

// A repeated call while the thread runs keeps the loaded settings but resolves the hosts again and
// probes at once.
int ClientState::init(const char* server_host, const char* probe_host) {
    std::lock_guard lock(lifecycle_mutex_);
    // A running refresh thread reads the settings: they change only while
    // it is stopped.
    if (!refresh_.running()) {
        load_link_settings();
        settings_ = link_settings();
    }
    // Without the transport's worker no link can be made.
    if (rudp::initialise() != rudp::kOk) return 0;
    const char* server =
        server_host && *server_host ? server_host : settings_.rendezvous_host.c_str();
    const auto server_ip = resolve(server);
    if (!server_ip) return 0;
    const char* probe = probe_host && *probe_host ? probe_host : settings_.probe_host.c_str();
    // An unresolvable probe host is not fatal: the rendezvous server's address takes its place,
    // with the configured probe port.
    probe_ip_.store(resolve(probe).value_or(*server_ip));
    probe_port_.store(settings_.probe_port);
    // Set after the address and port, because probe_server hands them out once this is true, and
    // before refresh_nat, which returns early without it.
    started_.store(true);
    refresh_nat();
    // A refresh the system refused a thread leaves the NAT type and the
    // mapping unrefreshed: the start-up failed, and a later one tries again.
    if (!refresh_.running() &&
        !refresh_.start([this] { return refresh_pass(); }, settings_.clock_or_system(),
                        settings_.timings.refresh_step_ms)) {
        return 0;
    }
    return 1;
}

int ClientState::deinit() {
    std::lock_guard lock(lifecycle_mutex_);
    const bool stopped = refresh_.stop();
    if (gateway_) {
        mapper_.unmap_all(*gateway_);
        gateway_.reset();
    }
    {
        // This drops only the client's own reference; a caller still holding the pointer from
        // incoming() keeps the object alive.
        std::lock_guard incoming_lock(incoming_mutex_);
        incoming_.reset();
    }
    upnp_ip_.store(0);
    mapped_port_.store(0);
    return stopped ? 1 : 0;
}

uint32_t ClientState::refresh_pass() {
    if (settings_.upnp) refresh_upnp();
    refresh_nat();
    return upnp_ip_.load() != 0 ? settings_.timings.refresh_interval_mapped_ms
                                : settings_.timings.refresh_interval_ms;
}

// An early return leaves the address, port and listeners of the last successful pass published.
void ClientState::refresh_upnp() {
    const auto route = default_gateway_route();
    if (!route) return;
    auto found = find_upnp_gateway(route->gateway, settings_.timings.upnp_discover_ms);
    if (!found) return;
    // Our mappings live on the gateway we made them on; a new gateway object
    // for the same device replaces the old one.
    gateway_ = std::move(found);
    const auto external = gateway_->external_address();
    const auto port = mapper_.map(*gateway_, route->local_address, settings_.listen_port_base);
    if (!port || !external) return;
    upnp_ip_.store(*external);
    mapped_port_.store(*port);
    std::lock_guard lock(incoming_mutex_);
    // An unchanged port keeps its listeners. A failed open leaves the pointer null, so the next
    // pass that gets a mapping tries again.
    if (!incoming_ || incoming_->port() != *port) {
        incoming_ = IncomingLinks::open(*port);
        if (!incoming_) platform::debug_log("halvex: cannot listen on mapped port %u", *port);
    }
}

void ClientState::refresh_nat() {
    const auto server = probe_server();
    if (!server) return;
    const auto locals = local_ipv4_addresses(settings_);
    const NatProbeReport report = probe_nat(*server, locals, settings_.timings);
    std::optional<NatProbeReport> confirm;
    if (needs_step_confirmation(report)) confirm = probe_nat(*server, locals, settings_.timings);
    // The word is replaced even when no answer came, while the mapped address keeps its last known
    // value.
    nat_word_.store(nat_word_from(report, confirm).encode());
    if (report.answered) probe_mapped_ip_.store(report.mapped_ip);
}

wire::ConnectionWord ClientState::nat_word() const {
    return wire::ConnectionWord::decode(nat_word_.load());
}

std::optional<net::Endpoint> ClientState::probe_server() const {
    if (!started_.load()) return std::nullopt;
    return net::Endpoint{probe_ip_.load(), probe_port_.load()};
}

std::shared_ptr<IncomingLinks> ClientState::incoming() const {
    std::lock_guard lock(incoming_mutex_);
    return incoming_;
}

void ClientState::fill_nat_info(KVP2pNatInfo* info) const {
    const wire::ConnectionWord w = nat_word();
    info->nat_type = w.nat_type;
    info->port_step = w.port_step;
    const uint32_t upnp = upnp_ip_.load();
    info->upnp_mapped = upnp != 0 ? 1 : 0;
    // Stays 0 without a UPnP address; with one, it is 1 while the probe address is still 0.
    info->upnp_address_differs = upnp != 0 && upnp != probe_mapped_ip_.load() ? 1 : 0;
}

}  // namespace halvex::link
