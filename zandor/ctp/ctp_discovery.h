// The LAN search: one SEARCH (or HELO) broadcast, then replies until the
// network is quiet.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/net.h"
#include "common/devtext/discovery_record.h"
#include "zandor/common_names.h"

namespace zandor {

struct CtpDiscoverOptions {
    // Where the search goes (a setting; a demo on one machine stays on
    // loopback).
    uint32_t broadcast_address = platform::net::kBroadcast;
    uint16_t port = 7999;
    // The search ends when no datagram came for this long.
    uint32_t quiet_ms = 300;
    // Bounds a search on a network that never goes quiet.
    uint32_t max_duration_ms = 10000;
};

// Runs one search; `found` receives the records kept (replies of the named
// device only when `serial` is not empty; one record per address and serial
// number). False when no UDP socket could be made or the serial is not a
// safe value.
bool CtpDiscoverDevices(std::vector<devtext::DiscoveryRecord>* found, const char* serial,
                        const CtpDiscoverOptions& options = {});

}  // namespace zandor
