/*
 * Builds and parses the packets that the simulated device, the test server and the client
 * exchange. The encoders lay out a payload and pass it to packet(), which puts a header with the
 * matching length in front. Offers and accepts share one layout, written by terms_payload and read
 * back by decode_terms, while the client's answer has another order and no count. Nothing here
 * keeps state, so the functions can be called from several threads at once.
 */
#include "tools/rendezvous/device_protocol.h"

#include <algorithm>

#include "platform/base/byte_order.h"
#include "halvex/wire/control_header.h"

namespace rendezvous {

namespace wire = halvex::wire;

namespace {

// 24 bytes with the 16-byte session id, which the literal offsets 16 and 20 below rely on. Two
// candidates of 8 bytes make a payload of 40.
constexpr size_t kTermsFixed = wire::kSessionIdSize + 4 + 4;

std::vector<uint8_t> packet(uint16_t command, uint8_t flags_extra, uint8_t status,
                            std::span<const uint8_t> payload,
                            wire::PacketClass cls = wire::PacketClass::kClient) {
    wire::ControlHeader h =
        wire::make_request_header(cls, command, 0, static_cast<uint32_t>(payload.size()));
    // ORed in, so that flags set by make_request_header stay.
    h.flags |= flags_extra;
    h.status = status;
    return wire::encode_control_packet(h, payload);
}

std::vector<uint8_t> terms_payload(const SessionTerms& t) {
    std::vector<uint8_t> p(kTermsFixed + t.candidates.size() * wire::kCandidateSize);
    std::copy(t.session.begin(), t.session.end(), p.begin());
    platform::store_le32(p.data() + 16, t.word.encode());
    // The count comes from the list, not from the word. The word carries its own counts, which the
    // caller has to keep in step.
    platform::store_le32(p.data() + 20, static_cast<uint32_t>(t.candidates.size()));
    for (size_t i = 0; i < t.candidates.size(); ++i) {
        wire::encode_candidate(t.candidates[i], p.data() + kTermsFixed + i * wire::kCandidateSize);
    }
    return p;
}

}  // namespace

std::vector<uint8_t> encode_register(std::string_view device_id) {
    std::vector<uint8_t> id(wire::kDeviceIdSize, 0);
    // A shorter identifier keeps the zero fill as padding and a longer one is cut. One that fills
    // the field has no NUL after it, which device_id_of allows for.
    std::copy_n(device_id.begin(), std::min(device_id.size(), id.size()), id.begin());
    return packet(device_command::kRegister, 0, 0, id);
}

std::vector<uint8_t> encode_offer(const SessionTerms& offer) {
    return packet(device_command::kOffer, 0, 0, terms_payload(offer));
}

// A refusal carries the terms too, because the server finds the waiting request by their session.
std::vector<uint8_t> encode_accept(const SessionTerms& accept, uint8_t status) {
    return packet(device_command::kAccept, 0, status, terms_payload(accept));
}

std::vector<uint8_t> encode_response(uint16_t command, uint8_t status,
                                     std::span<const uint8_t> payload, wire::PacketClass cls) {
    return packet(command, wire::control_flag::kResponse, status, payload, cls);
}

std::optional<SessionTerms> decode_terms(std::span<const uint8_t> payload) {
    if (payload.size() < kTermsFixed) return std::nullopt;
    SessionTerms t;
    std::copy_n(payload.begin(), wire::kSessionIdSize, t.session.begin());
    t.word = wire::ConnectionWord::decode(platform::load_le32(payload.data() + 16));
    const uint32_t count = platform::load_le32(payload.data() + 20);
    // The cap is tested first and the product is computed in size_t, so a huge count can't wrap
    // past the size test. A count of 2 needs 40 bytes; 39 are refused, and bytes beyond the 40 are
    // ignored.
    if (count > wire::kMaxCandidates ||
        payload.size() < kTermsFixed + size_t{count} * wire::kCandidateSize) {
        return std::nullopt;
    }
    for (uint32_t i = 0; i < count; ++i) {
        t.candidates.push_back(
            wire::decode_candidate(payload.data() + kTermsFixed + i * wire::kCandidateSize));
    }
    return t;
}

std::vector<uint8_t> encode_client_answer(const SessionTerms& device, uint16_t command,
                                          uint8_t status) {
    // The zero-filled vector supplies the gap between session and candidates. No count is sent, so
    // the counts in the word must match the list.
    std::vector<uint8_t> p(wire::kServerAnswerCandidatesOffset +
                           device.candidates.size() * wire::kCandidateSize);
    platform::store_le32(p.data(), device.word.encode());
    std::copy(device.session.begin(), device.session.end(), p.begin() + 4);
    for (size_t i = 0; i < device.candidates.size(); ++i) {
        wire::encode_candidate(
            device.candidates[i],
            p.data() + wire::kServerAnswerCandidatesOffset + i * wire::kCandidateSize);
    }
    return encode_response(command, status, p);
}

std::string device_id_of(std::span<const uint8_t> payload) {
    const size_t n = std::min(payload.size(), wire::kDeviceIdSize);
    // The search stops at the field's end, so an identifier without a NUL is taken whole. An empty
    // payload gives an empty string, which serve_device turns away.
    const auto end = std::find(payload.begin(), payload.begin() + n, 0);
    return std::string(payload.begin(), end);
}

}  // namespace rendezvous
