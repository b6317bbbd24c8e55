// The 20-byte control header that starts every control packet of the link.
//
//   0  4  magic1   01 23 45 67
//   4  4  magic2   89 AB CC 0v   (v = protocol version in the low nibble of byte 7)
//   8  1  flags    bits 0-3 channel, bit 4 client / last chunk, bit 5 response,
//                  bits 6-7 class
//   9  1  status   0 in requests; the peer's error code in responses
//  10  2  command  little-endian
//  12  4  sequence big-endian
//  16  4  length   big-endian, payload bytes that follow the header
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace halvex::wire {

inline constexpr size_t kControlHeaderSize = 20;
inline constexpr uint8_t kProtocolVersion = 1;

// The two magics as bytes; byte 7 carries the version in its low nibble and
// must have a zero high nibble.
inline constexpr std::array<uint8_t, 8> kControlMagic = {0x01, 0x23, 0x45, 0x67,
                                                         0x89, 0xAB, 0xCC, 0x00};

enum class PacketClass : uint8_t {
    kAnonymous = 0,  // NAT probe, punch without a user
    kClient = 1,     // commands, server requests, keep-alive, punch with a user
    kLan = 2,        // LAN connect request
};

namespace control_flag {
inline constexpr uint8_t kChannelMask = 0x0F;
inline constexpr uint8_t kClientOrLast = 0x10;  // every client packet; a response's last chunk
inline constexpr uint8_t kResponse = 0x20;
inline constexpr int kClassShift = 6;
}  // namespace control_flag

namespace command {
inline constexpr uint16_t kNatProbe = 1;
inline constexpr uint16_t kServerConnect = 11;
inline constexpr uint16_t kLanConnect = 12;
inline constexpr uint16_t kPunch = 13;
inline constexpr uint16_t kKeepAlive = 14;
inline constexpr uint16_t kBye = 15;
inline constexpr uint16_t kDeviceEvent = 100;
}  // namespace command

struct ControlHeader {
    uint8_t version = kProtocolVersion;
    uint8_t flags = 0;
    uint8_t status = 0;
    uint16_t command = 0;
    uint32_t sequence = 0;
    uint32_t length = 0;

    uint8_t channel() const { return flags & control_flag::kChannelMask; }
    bool is_response() const { return (flags & control_flag::kResponse) != 0; }
    // On a response: this chunk is the last one of the answer.
    bool is_last_chunk() const { return (flags & control_flag::kClientOrLast) != 0; }
    PacketClass packet_class() const {
        return static_cast<PacketClass>(flags >> control_flag::kClassShift);
    }
    void set_channel(uint8_t ch) {
        flags = static_cast<uint8_t>((flags & ~control_flag::kChannelMask) |
                                     (ch & control_flag::kChannelMask));
    }

    friend bool operator==(const ControlHeader&, const ControlHeader&) = default;
};

// A request as this client sends it: version 1, the class, bit 4 set, response
// bit clear, status 0.
ControlHeader make_request_header(PacketClass cls, uint16_t command, uint32_t sequence,
                                  uint32_t length, uint8_t channel = 0);

std::array<uint8_t, kControlHeaderSize> encode_control_header(const ControlHeader& header);

// The header followed by `payload`, as one packet; the header's length is
// taken as given.
std::vector<uint8_t> encode_control_packet(const ControlHeader& header,
                                           std::span<const uint8_t> payload);

// True when `bytes` (at least 8 of them) start with the two magics; any
// version nibble is accepted, a nonzero high nibble of byte 7 is not.
bool has_control_magic(std::span<const uint8_t> bytes);

// The header at the start of `bytes`; nothing when fewer than 20 bytes are
// given or the magics do not match.
std::optional<ControlHeader> decode_control_header(std::span<const uint8_t> bytes);

}  // namespace halvex::wire
