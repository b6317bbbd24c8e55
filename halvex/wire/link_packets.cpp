/*
 * Builds the punch and keep-alive packets and parses punch bodies, punch answers and device
 * events. Outgoing packets start as zeroed arrays, so padding and omitted fields need no writes of
 * their own. Decoded answers and events hold views into the caller's buffer, which must outlive
 * them, whereas PunchBody owns copies.
 */
#include "halvex/wire/link_packets.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace halvex::wire {

using platform::load_le32;

namespace {
// Offsets count from the end of the control header, not from the start of the packet.
constexpr size_t kBodyDeviceId = 16;
constexpr size_t kBodyUser = 48;
constexpr size_t kBodyDigest = 68;
}  // namespace

// The user field is hashed with its zero padding, always 20 bytes, but the password with its exact
// length and no terminator. Hashing the bare user name would give another digest.
Md5Digest punch_digest(const SessionId& session, const UserField& user_field,
                       std::string_view password) {
    return md5({std::span<const uint8_t>(session), std::span<const uint8_t>(user_field),
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(password.data()),
                                         password.size())});
}

std::optional<std::array<uint8_t, kPunchPacketSize>> encode_punch_packet(
    const SessionId& session, std::string_view device_id, std::string_view user,
    std::string_view password) {
    if (device_id.size() > kDeviceIdSize || user.size() > kUserFieldSize) return std::nullopt;
    std::array<uint8_t, kPunchPacketSize> packet{};
    const PacketClass cls = user.empty() ? PacketClass::kAnonymous : PacketClass::kClient;
    const auto header = encode_control_header(
        make_request_header(cls, command::kPunch, 0, static_cast<uint32_t>(kPunchBodySize)));
    std::copy(header.begin(), header.end(), packet.begin());
    uint8_t* body = packet.data() + kControlHeaderSize;
    std::copy(session.begin(), session.end(), body);
    std::copy(device_id.begin(), device_id.end(), body + kBodyDeviceId);
    // The name is padded here first so that the bytes sent and the bytes hashed are the same.
    UserField user_field{};
    std::copy(user.begin(), user.end(), user_field.begin());
    std::copy(user_field.begin(), user_field.end(), body + kBodyUser);
    if (!user.empty() && !password.empty()) {
        const Md5Digest digest = punch_digest(session, user_field, password);
        std::copy(digest.begin(), digest.end(), body + kBodyDigest);
    }
    return packet;
}

std::optional<PunchBody> decode_punch_body(std::span<const uint8_t> payload) {
    // Longer payloads are accepted and the bytes past the body ignored.
    if (payload.size() < kPunchBodySize) return std::nullopt;
    PunchBody b;
    std::copy_n(payload.data(), kSessionIdSize, b.session.begin());
    std::copy_n(payload.data() + kBodyDeviceId, kDeviceIdSize, b.device_id.begin());
    std::copy_n(payload.data() + kBodyUser, kUserFieldSize, b.user.begin());
    std::copy_n(payload.data() + kBodyDigest, b.digest.size(), b.digest.begin());
    return b;
}

std::optional<PunchAnswer> decode_punch_answer(std::span<const uint8_t> block) {
    const auto header = decode_control_header(block);
    if (!header || !header->is_response() || header->packet_class() != PacketClass::kAnonymous ||
        header->command != command::kPunch) {
        return std::nullopt;
    }
    PunchAnswer a;
    a.status = header->status;
    a.header = *header;
    // Cannot wrap below zero: decode_control_header has already refused blocks under 20 bytes.
    const size_t held = block.size() - kControlHeaderSize;
    // A length larger than the block is cut, not refused: with length 100 in a 50-byte block, the
    // payload is the 30 bytes held.
    a.payload = block.subspan(kControlHeaderSize, std::min<uint64_t>(header->length, held));
    return a;
}

std::array<uint8_t, kKeepAlivePacketSize> encode_keep_alive() {
    std::array<uint8_t, kKeepAlivePacketSize> packet{};
    const auto header = encode_control_header(make_request_header(
        PacketClass::kClient, command::kKeepAlive, 0, static_cast<uint32_t>(kKeepAliveBodySize)));
    std::copy(header.begin(), header.end(), packet.begin());
    return packet;
}

std::optional<DeviceEvent> decode_device_event(std::span<const uint8_t> payload) {
    // Exactly 4 bytes is valid and gives an event with empty data.
    if (payload.size() < 4) return std::nullopt;
    DeviceEvent e;
    e.code = static_cast<int32_t>(load_le32(payload.data()));
    e.data = payload.subspan(4);
    return e;
}

}  // namespace halvex::wire
