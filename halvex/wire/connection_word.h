// The 32-bit connection word (little-endian inside the server and LAN
// payloads). The same layout carries the client's own NAT word.
//
//   30-31 link mode (1 LAN, 2 UDP hole punching, 3 TCP)
//   29    TCP: made by simultaneous open (clear: UDP punching)
//   26-28 NAT type of the sender (0 unknown, 1 open, 4 behind NAT,
//         5 behind NAT whose mapped port changes with the destination)
//   25    the mapped port equals the local port
//   24    reserved, 0
//   18-23 port step of a NAT of type 5 (0 = unknown or larger than 7)
//   14-17 candidates of the first group (local and UPnP-mapped addresses)
//   12-13 server-reflexive candidates
//   0-11  0
#pragma once

#include <cstdint>

namespace halvex::wire {

enum class LinkMode : uint8_t { kNone = 0, kLan = 1, kUdp = 2, kTcp = 3 };

namespace nat_type {
inline constexpr uint8_t kUnknown = 0;
inline constexpr uint8_t kOpen = 1;
inline constexpr uint8_t kBehindNat = 4;
inline constexpr uint8_t kPortChanging = 5;
}  // namespace nat_type

// Fields are kept as the peer sent them (a NAT type outside the named values
// stays as it is); `encode` masks each to its bit width.
struct ConnectionWord {
    uint8_t mode = 0;  // a LinkMode value
    bool simultaneous_open = false;
    uint8_t nat_type = nat_type::kUnknown;
    bool port_preserved = false;
    uint8_t port_step = 0;
    uint8_t first_group_count = 0;  // 0-15
    uint8_t reflexive_count = 0;    // 0-3

    uint32_t encode() const;
    static ConnectionWord decode(uint32_t word);
    unsigned candidate_count() const { return first_group_count + reflexive_count; }

    friend bool operator==(const ConnectionWord&, const ConnectionWord&) = default;
};

inline constexpr unsigned kMaxFirstGroupCandidates = 15;
inline constexpr unsigned kMaxReflexiveCandidates = 3;

}  // namespace halvex::wire
