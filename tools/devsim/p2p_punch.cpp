/*
 * Judges a client's punch packet and builds the answer. parse_punch_request checks its form,
 * verify_punch compares device, user and digest, and reply_to_punch turns the verdict and the
 * configured faults into packets and an accepted flag. What must be remembered between packets,
 * changed passwords and first refusals, is in P2pLogins.
 */
#include "tools/devsim/p2p_punch.h"

#include <algorithm>

#include "halvex/wire/control_header.h"
#include "tools/devsim/p2p_logins.h"

namespace devsim {

namespace wire = halvex::wire;

std::string p2p_serial_for(const P2pConfig& config, int index) {
    // Device 0 keeps the plain serial; with serial ABC, index 2 gives ABC-2.
    return index == 0 ? config.serial : config.serial + "-" + std::to_string(index);
}

std::optional<PunchRequest> parse_punch_request(std::span<const uint8_t> block) {
    const auto h = wire::decode_control_header(block);
    // Both the length the header claims and the bytes really there are checked, since subspan
    // below must not start past the end of the block.
    if (!h || h->is_response() || h->command != wire::command::kPunch ||
        h->length < wire::kPunchBodySize || block.size() < wire::kPunchPacketSize) {
        return std::nullopt;
    }
    const auto body = wire::decode_punch_body(block.subspan(wire::kControlHeaderSize));
    if (!body) return std::nullopt;
    return PunchRequest{*body, h->packet_class() == wire::PacketClass::kClient};
}

PunchVerdict verify_punch(const PunchRequest& request, const std::string& serial,
                          const std::string& user, const std::string& password) {
    std::array<uint8_t, wire::kDeviceIdSize> id{};
    // A short serial is padded with zeros and a long one cut, to match the fixed field of the
    // packet.
    std::copy_n(serial.begin(), std::min(serial.size(), id.size()), id.begin());
    if (request.body.device_id != id) return PunchVerdict::kWrongDevice;
    wire::UserField expected_user{};
    // A name longer than the field cannot match, and the copy below would run past the array.
    if (user.size() > expected_user.size()) return PunchVerdict::kBadLogin;
    std::copy(user.begin(), user.end(), expected_user.begin());
    // The password the device takes now: the client may have changed it.
    const wire::Md5Digest expected = wire::punch_digest(
        request.body.session, expected_user, P2pLogins::process().password(serial, password));
    // Compare in full whatever differs, so the time says nothing.
    uint8_t diff = 0;
    for (size_t i = 0; i < expected_user.size(); ++i)
        diff |= expected_user[i] ^ request.body.user[i];
    for (size_t i = 0; i < expected.size(); ++i)
        diff |= expected[i] ^ request.body.digest[i];
    return diff == 0 ? PunchVerdict::kAccept : PunchVerdict::kBadLogin;
}

std::vector<uint8_t> encode_punch_answer(const wire::SessionId& session, uint8_t status) {
    wire::ControlHeader h =
        wire::make_request_header(wire::PacketClass::kAnonymous, wire::command::kPunch, 0,
                                  static_cast<uint32_t>(session.size()));
    // The header is built as a request, then marked as a response. The body repeats the session,
    // which tells the client what is being answered.
    h.flags |= wire::control_flag::kResponse;
    h.status = status;
    return wire::encode_control_packet(h, session);
}

PunchReply reply_to_punch(PunchVerdict verdict, const wire::SessionId& session,
                          const P2pConfig& config) {
    PunchReply r;
    // An empty reply that is not accepted makes the caller drop the punch silently.
    if (verdict == PunchVerdict::kNone || verdict == PunchVerdict::kWrongDevice) return r;
    if (config.faults & kP2pFaultNoAnswer) return r;
    wire::SessionId other = session;
    // Flipping the first byte guarantees a different session: 0x12 becomes 0xED.
    other[0] ^= 0xFF;
    // Asked only after a good login, so a wrong password does not use up one of the first
    // refusals.
    if (verdict == PunchVerdict::kAccept && config.refuse_first > 0 &&
        P2pLogins::process().refused_at_first(session, config.refuse_first)) {
        verdict = PunchVerdict::kBadLogin;
    }
    if (verdict == PunchVerdict::kBadLogin || (config.faults & kP2pFaultRefuse)) {
        r.packets.push_back(encode_punch_answer(session, config.refuse_status));
        return r;
    }
    // The forged refusal goes ahead of the real answer, and the punch can still be accepted.
    if (config.faults & kP2pFaultForgedRefusal) {
        r.packets.push_back(encode_punch_answer(other, config.refuse_status));
    }
    // Status 0 goes out for the wrong session alone, and the device does not count the punch as
    // accepted.
    if (config.faults & kP2pFaultWrongSession) {
        r.packets.push_back(encode_punch_answer(other, 0));
        return r;
    }
    r.packets.push_back(encode_punch_answer(session, 0));
    r.accepted = true;
    return r;
}

}  // namespace devsim
