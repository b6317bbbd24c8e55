// How the device list names a device to the facade, reads a link state, and
// tells whether a device sits on this computer's subnet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/live/facade_control.h"
#include "platform/base/netif.h"

namespace corvane::devices {

// The facade's `url` for a device: "Local" and the serial number for a
// device on the LAN, the serial number alone for one known from the account.
std::string LinkIdentifier(const account::RemoteInfo& record);

// The whole target of a test, an opening or a password change.
live::FacadeTarget TargetOf(const account::RemoteInfo& record);

// 1, 2, 3: the LAN, UDP and TCP links.
inline bool IsReachable(int32_t state) {
    return state >= 1 && state <= 3;
}

// Parses a dotted IPv4 address (host byte order); nothing when it is not one.
std::optional<uint32_t> ParseIpv4(std::string_view text);

// This computer's addresses with their masks, up and not loopback.
std::vector<platform::netif::InterfaceAddress> LocalAdapters();

// True when `device_address` lies in the subnet of one of `adapters` (by
// each adapter's own netmask). An address that is not an IPv4 address is
// never on a local subnet.
bool OnLocalSubnet(std::string_view device_address,
                   const std::vector<platform::netif::InterfaceAddress>& adapters);

// The computer's address the device list shows as "local": the first up,
// non-loopback IPv4 address in dotted form; "Not available" without one.
std::string GetLocalAddress();

}  // namespace corvane::devices
