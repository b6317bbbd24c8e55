// Control packets (the link's header and its payload) read from a TCP
// stream by the test peers, which look at a stop flag between waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "halvex/wire/control_header.h"
#include "platform/base/net.h"

namespace rendezvous {

inline constexpr size_t kMaxControlPayload = 4096;

struct ControlPacket {
    halvex::wire::ControlHeader header;
    std::vector<uint8_t> payload;
};

// One packet, waiting at most `timeout_ms` for its header and as long again
// for its payload (0: no limit). Nothing on close, error, stop or time-out,
// or when the header is not one or announces more than kMaxControlPayload.
std::optional<ControlPacket> read_control_packet(const platform::net::Socket& s,
                                                 uint32_t timeout_ms,
                                                 const std::atomic<bool>& stopping);

}  // namespace rendezvous
