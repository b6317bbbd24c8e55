/*
 * Builds the NAT probe, server connect and LAN connect requests and parses their answers. Both
 * connect requests share a pattern: check the limits, let start_packet lay down the header and a
 * zeroed payload, then fill in the identifier, the connection word and the candidates. The two
 * connect answer decoders take a payload without its header, the form check_setup_reply extracts,
 * while the NAT probe decoder takes the whole datagram.
 */
#include "halvex/wire/setup_packets.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace halvex::wire {

using platform::load_be16;
using platform::load_be32;
using platform::load_le32;
using platform::store_le32;

namespace {

// Bytes before the first candidate: the 32-byte device identifier, the 4-byte word at 32, and 16
// bytes that stay zero.
constexpr size_t kServerRequestFixed = 52;
// The 16-byte session identifier and the 4-byte word.
constexpr size_t kLanRequestFixed = 20;

// Sizes the packet once, so callers may write through raw pointers without the vector
// reallocating. The header's length always equals the payload size.
std::vector<uint8_t> start_packet(PacketClass cls, uint16_t cmd, size_t payload_size) {
    std::vector<uint8_t> packet(kControlHeaderSize + payload_size, 0);
    const auto header = encode_control_header(
        make_request_header(cls, cmd, 0, static_cast<uint32_t>(payload_size)));
    std::copy(header.begin(), header.end(), packet.begin());
    return packet;
}

}  // namespace

std::array<uint8_t, kControlHeaderSize> encode_nat_probe_request() {
    return encode_control_header(
        make_request_header(PacketClass::kAnonymous, command::kNatProbe, 0, 0));
}

std::optional<NatProbeAnswer> decode_nat_probe_answer(std::span<const uint8_t> datagram) {
    const auto header = decode_control_header(datagram);
    if (!header || header->command != command::kNatProbe) return std::nullopt;
    // The datagram must be exactly header plus payload. The sum is taken in 64 bits because a
    // length of 0xFFFFFFFF plus 20 would wrap to 19 in 32 bits.
    if (uint64_t{header->length} + kControlHeaderSize != datagram.size()) return std::nullopt;
    if (header->length < kNatProbeAnswerPayload) return std::nullopt;
    const uint8_t* p = datagram.data() + kControlHeaderSize;
    NatProbeAnswer a;
    a.mapped_ip = load_be32(p);
    a.mapped_port = load_be16(p + 4);
    // Bytes 6 and 7, between the mapped port and this address, are skipped.
    a.alternate_ip = load_be32(p + 8);
    a.alternate_port = load_be16(p + 12);
    return a;
}

std::optional<std::vector<uint8_t>> encode_server_connect_request(
    std::string_view device_id, ConnectionWord client_word,
    std::span<const LinkCandidate> first_group, std::span<const LinkCandidate> reflexive) {
    if (device_id.size() > kDeviceIdSize) return std::nullopt;
    // These limits match the word's 4-bit and 2-bit counts. A 16th address would be encoded as a
    // count of 0 while its entries were still in the packet.
    if (first_group.size() > kMaxFirstGroupCandidates ||
        reflexive.size() > kMaxReflexiveCandidates) {
        return std::nullopt;
    }
    const size_t n = first_group.size() + reflexive.size();
    auto packet =
        start_packet(PacketClass::kClient, command::kServerConnect, kServerRequestFixed + n * 8);
    uint8_t* p = packet.data() + kControlHeaderSize;
    std::copy(device_id.begin(), device_id.end(), p);
    // Counts set by the caller are overwritten, so the word always agrees with the entries written
    // below. The word was passed by value, so the caller's copy is unchanged.
    client_word.first_group_count = static_cast<uint8_t>(first_group.size());
    client_word.reflexive_count = static_cast<uint8_t>(reflexive.size());
    store_le32(p + 32, client_word.encode());
    // With 2 first-group and 1 reflexive candidates the payload is 52 + 3 * 8 = 76 bytes, and this
    // pointer ends exactly at the packet's end.
    uint8_t* c = p + kServerRequestFixed;
    for (const auto& cand : first_group) {
        encode_candidate(cand, c);
        c += kCandidateSize;
    }
    // Must come after the first group: a local and a reflexive address can have the same kind, so
    // just the order and the two counts tell them apart.
    for (const auto& cand : reflexive) {
        encode_candidate(cand, c);
        c += kCandidateSize;
    }
    return packet;
}

std::optional<ServerConnectAnswer> decode_server_connect_answer(std::span<const uint8_t> payload) {
    if (payload.size() < kServerAnswerCandidatesOffset) return std::nullopt;
    ServerConnectAnswer a;
    a.device_word = ConnectionWord::decode(load_le32(payload.data()));
    std::copy_n(payload.data() + 4, kSessionIdSize, a.session.begin());
    // The list may hold fewer entries than device_word announces if the payload is short, so walk
    // the list's own count.
    a.candidates = decode_candidates(payload.subspan(kServerAnswerCandidatesOffset),
                                     a.device_word.candidate_count());
    return a;
}

std::optional<std::vector<uint8_t>> encode_lan_connect_request(
    const SessionId& session, std::span<const LinkCandidate> local) {
    if (local.size() > kMaxFirstGroupCandidates) return std::nullopt;
    auto packet = start_packet(PacketClass::kLan, command::kLanConnect,
                               kLanRequestFixed + local.size() * kCandidateSize);
    uint8_t* p = packet.data() + kControlHeaderSize;
    std::copy(session.begin(), session.end(), p);
    // With two local addresses the word is 0x40000000 | 0x20000000 | 0x04000000 | 0x8000 =
    // 0x64008000.
    ConnectionWord word;
    word.mode = static_cast<uint8_t>(LinkMode::kLan);
    word.simultaneous_open = true;
    word.nat_type = nat_type::kOpen;
    word.first_group_count = static_cast<uint8_t>(local.size());
    store_le32(p + 16, word.encode());
    uint8_t* c = p + kLanRequestFixed;
    for (const auto& cand : local) {
        encode_candidate(cand, c);
        c += kCandidateSize;
    }
    return packet;
}

std::optional<LanConnectAnswer> decode_lan_connect_answer(std::span<const uint8_t> payload) {
    if (payload.size() < kLanAnswerCandidatesOffset) return std::nullopt;
    LanConnectAnswer a;
    a.device_word = ConnectionWord::decode(load_le32(payload.data() + kLanAnswerWordOffset));
    a.candidates = decode_candidates(payload.subspan(kLanAnswerCandidatesOffset),
                                     a.device_word.candidate_count());
    return a;
}

// Any failed check returns the default reply; the peer's status replaces the default result only
// once all have passed.
SetupReply check_setup_reply(std::span<const uint8_t> block, uint16_t cmd) {
    SetupReply reply;
    const auto header = decode_control_header(block);
    if (!header || !header->is_response() || header->command != cmd) return reply;
    // Unlike decode_punch_answer, this refuses a truncated payload: length 40 in a 50-byte block
    // fails, as 30 bytes are held. Extra bytes are allowed and cut off below.
    if (uint64_t{header->length} > block.size() - kControlHeaderSize) return reply;
    reply.header = *header;
    reply.payload = block.subspan(kControlHeaderSize, header->length);
    reply.result = header->status;
    return reply;
}

}  // namespace halvex::wire
