// Packets of link set-up: the NAT probe, the connect requests to the
// rendezvous server and to a device on the LAN, and the checks on their
// answers. Each encoder returns the whole packet (control header + payload).
//
// Server connect request (command 11, class 1), payload 52 + 8n:
//   0  32  device identifier, NUL-padded (not terminated at 32 characters)
//   32  4  connection word of the client, little-endian
//   36 16  reserved, zero
//   52 8n  candidates
// Its answer: device's connection word (4, LE), session (16), 8 bytes not
// interpreted, the device's candidates from offset 28.
//
// LAN connect request (command 12, class 2), payload 20 + 8n:
//   0  16  session identifier
//   16  4  connection word (mode 1, TCP, NAT type 1, n candidates), LE
//   20 8n  candidates
// Its answer: 48 bytes not interpreted, the device's connection word at 48,
// candidates from 52.
//
// NAT probe (command 1, class 0): no payload. Its answer (36 bytes in all):
// mapped IPv4 (4), mapped port (2, BE), 2 unused, alternate server IPv4 (4),
// alternate server port (2, BE), 2 unused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "halvex/wire/connection_word.h"
#include "halvex/wire/control_header.h"
#include "halvex/wire/link_candidate.h"

namespace halvex::wire {

inline constexpr size_t kDeviceIdSize = 32;
inline constexpr size_t kSessionIdSize = 16;
using SessionId = std::array<uint8_t, kSessionIdSize>;

// Result of a set-up answer that is not one (short, no magics, no response
// bit, another command, or a payload shorter than its header says).
inline constexpr int kBadReply = 102;

std::array<uint8_t, kControlHeaderSize> encode_nat_probe_request();

struct NatProbeAnswer {
    uint32_t mapped_ip = 0;  // host order
    uint16_t mapped_port = 0;
    uint32_t alternate_ip = 0;
    uint16_t alternate_port = 0;
};
inline constexpr size_t kNatProbeAnswerPayload = 16;

// Accepts the datagram only when it has the magics, command 1 and a header
// length equal to the bytes after the header, and that payload holds the 16
// answer bytes.
std::optional<NatProbeAnswer> decode_nat_probe_answer(std::span<const uint8_t> datagram);

// Nothing when the identifier is longer than 32 bytes or a group has more
// candidates than the connection word can count. The word's candidate counts
// are set from the two groups.
std::optional<std::vector<uint8_t>> encode_server_connect_request(
    std::string_view device_id, ConnectionWord client_word,
    std::span<const LinkCandidate> first_group, std::span<const LinkCandidate> reflexive);

struct ServerConnectAnswer {
    ConnectionWord device_word;
    SessionId session{};
    CandidateList candidates;  // bounded by the payload and the list size
};
inline constexpr size_t kServerAnswerCandidatesOffset = 28;
std::optional<ServerConnectAnswer> decode_server_connect_answer(std::span<const uint8_t> payload);

// Nothing when there are more than 15 candidates.
std::optional<std::vector<uint8_t>> encode_lan_connect_request(
    const SessionId& session, std::span<const LinkCandidate> local);

struct LanConnectAnswer {
    ConnectionWord device_word;
    CandidateList candidates;  // bounded by the payload and the list size
};
inline constexpr size_t kLanAnswerWordOffset = 48;
inline constexpr size_t kLanAnswerCandidatesOffset = 52;
std::optional<LanConnectAnswer> decode_lan_connect_answer(std::span<const uint8_t> payload);

// Checks the whole answer block of a server or LAN request for `command`:
// 0 and the header and payload when good; kBadReply when it is not an answer
// to that command; the status byte when the peer refused.
struct SetupReply {
    int result = kBadReply;
    ControlHeader header;
    std::span<const uint8_t> payload;
};
SetupReply check_setup_reply(std::span<const uint8_t> block, uint16_t command);

// The answer in a whole answer block: checked as check_setup_reply does,
// then its payload read by `decode` into `answer`. 0, the check's result, or
// kBadReply when the payload does not decode.
template <class Answer>
int read_setup_answer(std::span<const uint8_t> block, uint16_t command,
                      std::optional<Answer> (*decode)(std::span<const uint8_t>), Answer* answer) {
    const SetupReply reply = check_setup_reply(block, command);
    if (reply.result != 0) return reply.result;
    const std::optional<Answer> decoded = decode(reply.payload);
    if (!decoded) return kBadReply;
    *answer = *decoded;
    return 0;
}

}  // namespace halvex::wire
