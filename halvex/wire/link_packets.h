// Packets of an open link besides commands and media: the punch packet that
// proves the client to the device, the keep-alive and the device event.
//
// Punch packet (104 bytes: header of command 13, length 84, then):
//   0  16  session identifier
//   16 32  device identifier, NUL-padded
//   48 20  user name, NUL-padded (zero without a user)
//   68 16  MD5 over session, the 20-byte user field and the password's
//          characters; zero when the user or the password is missing
// It is class 1 with a user and class 0 without one.
//
// Keep-alive (104 bytes): header of command 14, class 1, length 84, then 84
// zero bytes.
//
// Device event (command 100): event code (int32 LE), then the event data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "halvex/wire/control_header.h"
#include "platform/base/md5.h"
#include "halvex/wire/setup_packets.h"

namespace halvex::wire {

using platform::Md5Digest;
using platform::md5;

inline constexpr size_t kPunchBodySize = 84;
inline constexpr size_t kPunchPacketSize = kControlHeaderSize + kPunchBodySize;
inline constexpr size_t kUserFieldSize = 20;
inline constexpr size_t kKeepAliveBodySize = 84;
inline constexpr size_t kKeepAlivePacketSize = kControlHeaderSize + kKeepAliveBodySize;
static_assert(kPunchPacketSize == 104 && kKeepAlivePacketSize == 104);
static_assert(kSessionIdSize + kDeviceIdSize + kUserFieldSize + 16 == kPunchBodySize);

using UserField = std::array<uint8_t, kUserFieldSize>;

Md5Digest punch_digest(const SessionId& session, const UserField& user_field,
                       std::string_view password);

// Nothing when the identifier is longer than 32 bytes or the user name
// longer than 20: a cut name would prove a different user.
std::optional<std::array<uint8_t, kPunchPacketSize>> encode_punch_packet(const SessionId& session,
                                                                         std::string_view device_id,
                                                                         std::string_view user,
                                                                         std::string_view password);

struct PunchBody {
    SessionId session{};
    std::array<uint8_t, kDeviceIdSize> device_id{};
    UserField user{};
    Md5Digest digest{};
};
// Needs at least the 84 body bytes.
std::optional<PunchBody> decode_punch_body(std::span<const uint8_t> payload);

// A punch answer: a control header with the response bit, class 0 and
// command 13; its status byte accepts (0) or refuses the link. The payload is
// whatever the header's length announces and the block holds.
struct PunchAnswer {
    uint8_t status = 0;
    ControlHeader header;
    std::span<const uint8_t> payload;
};
std::optional<PunchAnswer> decode_punch_answer(std::span<const uint8_t> block);

std::array<uint8_t, kKeepAlivePacketSize> encode_keep_alive();

struct DeviceEvent {
    int32_t code = 0;
    std::span<const uint8_t> data;
};
// Nothing when the payload is shorter than the 4-byte event code.
std::optional<DeviceEvent> decode_device_event(std::span<const uint8_t> payload);

}  // namespace halvex::wire
