// Settings of link set-up, with their defaults, and the timings of each step.
//
// The settings come from the "[P2P]" section of halvex.ini in the user's
// config folder, read when the client starts; a missing key keeps its
// default:
//
//   RendezvousHost    host used when a caller names none ("" = none)
//   RendezvousPort    8126
//   ProbeHost         NAT probe server ("" = the rendezvous server's address)
//   ProbePort         3480
//   DiscoveryPort     7999   (LAN lookup)
//   BroadcastAddress  255.255.255.255 (LAN lookup)
//   Upnp              1      (0: no port mapping, no listeners)
//
// The timings are not read from the file; they are the protocol's own and
// only tests shorten them (`set_link_settings`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/clock.h"

namespace halvex::link {

struct LinkTimings {
    uint32_t nat_probe_wait_ms = 1000;  // per attempt
    int nat_probe_attempts = 3;
    uint32_t server_connect_ms = 8000;  // TCP connect to the rendezvous server
    uint32_t server_answer_ms = 8000;
    uint32_t lan_quiet_ms = 1300;        // the lookup ends after this long without a reply
    uint32_t lan_lookup_max_ms = 10000;  // bounds a lookup on a network that never goes quiet
    uint32_t lan_answer_ms = 2000;       // LAN connect request
    uint32_t tcp_open_window_ms = 10000;
    uint32_t tcp_open_wait_ms = 1000;  // one wait of the simultaneous open
    int punch_rounds = 8;
    uint32_t punch_wait_ms = 1000;  // one wait of a punching round
    uint32_t upnp_discover_ms = 2000;
    uint32_t refresh_interval_ms = 60000;
    uint32_t refresh_interval_mapped_ms = 300000;  // while a UPnP address is known
    uint32_t refresh_step_ms = 1000;               // how often the thread looks at its flag
};

struct LinkSettings {
    std::string rendezvous_host;
    uint16_t rendezvous_port = 8126;
    std::string probe_host;
    uint16_t probe_port = 3480;
    uint16_t discovery_port = 7999;
    uint32_t broadcast_address = 0xFFFFFFFFu;  // host order
    bool upnp = true;
    // The listening port is this + the low 12 bits of the local address.
    uint16_t listen_port_base = 20000;
    // The client's own addresses (host order) as candidates and for the NAT
    // type; empty: those of the interfaces. Tests pin them to loopback.
    std::vector<uint32_t> local_addresses;
    LinkTimings timings;
    // The clock of every time-out of link set-up and of the refresh thread;
    // the system clock when null.
    platform::Clock* clock = nullptr;

    platform::Clock& clock_or_system() const {
        return clock ? *clock : platform::SystemClock::instance();
    }
};

// The settings now in force (a copy).
LinkSettings link_settings();
// Reads halvex.ini into the settings in force, unless settings were set by
// `set_link_settings`.
void load_link_settings();
// Puts `settings` in force and stops `load_link_settings` from replacing
// them (tests, tools). `clear_link_settings` goes back to the file.
void set_link_settings(const LinkSettings& settings);
void clear_link_settings();

// The settings of halvex.ini at `path` over the defaults.
LinkSettings read_link_settings_file(const std::string& path);

}  // namespace halvex::link
