// The LAN connect request (command 12 by UDP to the device's P2P port) and
// the device's answer with its connection word and candidates.
#pragma once

#include <span>

#include "halvex/link/link_settings.h"
#include "halvex/wire/setup_packets.h"
#include "platform/base/net.h"

namespace halvex::link {

struct LanAnswerResult {
    int result = 0;  // 0, 101 (no answer), 102, or the device's status
    wire::LanConnectAnswer answer;
};

// Sends `request` from a new UDP socket to `device` and waits for the answer.
// Only a datagram from the device's address counts.
LanAnswerResult ask_device_on_lan(platform::net::Endpoint device, std::span<const uint8_t> request,
                                  const LinkTimings& timings);

}  // namespace halvex::link
