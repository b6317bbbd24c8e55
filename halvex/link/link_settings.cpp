/*
 * Holds the process-wide link settings and reads them from an ini file. Readers get a copy made
 * under the mutex, so a later change does not reach an attempt that already runs. Settings given
 * by a call are pinned, and loading the file no longer replaces them until they are cleared.
 */
#include "halvex/link/link_settings.h"

#include <mutex>

#include "platform/base/ini.h"
#include "platform/base/net.h"
#include "platform/base/paths.h"

namespace halvex::link {

namespace {

constexpr const char* kSection = "P2P";
constexpr const char* kFileName = "halvex.ini";

struct Store {
    std::mutex mutex;
    LinkSettings settings;
    bool pinned = false;
};

Store& store() {
    // Built on first use, which C++ makes safe when several threads arrive at once.
    static Store s;
    return s;
}

uint16_t port_or(const platform::ini::IniFile& file, const char* key, uint16_t fallback) {
    const int32_t v = file.get_int(kSection, key, fallback);
    // A port outside 1 to 65535 falls back whole instead of being cut to 16 bits: 70000 gives the
    // fallback, not 4464.
    return v > 0 && v <= 65535 ? static_cast<uint16_t>(v) : fallback;
}

}  // namespace

LinkSettings read_link_settings_file(const std::string& path) {
    LinkSettings s;
    const platform::ini::IniFile file(path);
    s.rendezvous_host = file.get_string(kSection, "RendezvousHost", s.rendezvous_host);
    s.rendezvous_port = port_or(file, "RendezvousPort", s.rendezvous_port);
    s.probe_host = file.get_string(kSection, "ProbeHost", s.probe_host);
    s.probe_port = port_or(file, "ProbePort", s.probe_port);
    s.discovery_port = port_or(file, "DiscoveryPort", s.discovery_port);
    const std::string broadcast = file.get_string(kSection, "BroadcastAddress", "");
    // Text that does not parse as an address leaves the default in place.
    if (const auto ip = platform::net::parse_ipv4(broadcast)) s.broadcast_address = *ip;
    s.upnp = file.get_int(kSection, "Upnp", s.upnp ? 1 : 0) != 0;
    return s;
}

LinkSettings link_settings() {
    std::lock_guard lock(store().mutex);
    return store().settings;
}

void load_link_settings() {
    const auto dir = platform::paths::config_dir();
    LinkSettings loaded = dir.empty() ? LinkSettings{} : read_link_settings_file(dir / kFileName);
    // The file is read before the lock is taken, so slow storage does not hold up readers. The pin
    // is tested under the lock, so settings pinned during the read still win.
    std::lock_guard lock(store().mutex);
    if (!store().pinned) store().settings = std::move(loaded);
}

void set_link_settings(const LinkSettings& settings) {
    std::lock_guard lock(store().mutex);
    store().settings = settings;
    store().pinned = true;
}

void clear_link_settings() {
    std::lock_guard lock(store().mutex);
    // Goes back to the built-in defaults, not to the file's values; those return with the next
    // load.
    store().settings = LinkSettings{};
    store().pinned = false;
}

}  // namespace halvex::link
