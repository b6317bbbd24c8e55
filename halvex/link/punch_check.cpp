/*
 * Sorts punch traffic into what belongs to this attempt and what does not. judge_datagram reads
 * the control header, sends a response through judge_answer and a request through is_device_punch;
 * whatever fails a test gets the default verdict, kIgnore. For a stream, PunchAnswerBuffer is used
 * in a loop: ask missing(), read that many bytes to write_position(), commit them and ask again
 * until it says 0, when block() is ready for judge_answer.
 */
#include "halvex/link/punch_check.h"

#include <algorithm>

#include "halvex/wire/control_header.h"

namespace halvex::link {

PunchCheck::PunchCheck(const wire::SessionId& session, const wire::CandidateList& candidates,
                       std::string_view device_id, std::string_view password)
    : session_(session), candidates_(candidates), password_(password) {
    // A longer identifier is cut and a shorter one keeps zero bytes behind it, so the whole
    // fixed-size field can be compared with the one in a punch.
    std::copy_n(device_id.begin(), std::min(device_id.size(), device_id_.size()),
                device_id_.begin());
}

bool PunchCheck::has_session(std::span<const uint8_t> payload) const {
    return payload.size() >= wire::kSessionIdSize &&
           std::equal(session_.begin(), session_.end(), payload.begin());
}

AnswerVerdict PunchCheck::judge_answer(std::span<const uint8_t> block) const {
    const auto answer = wire::decode_punch_answer(block);
    if (!answer || !has_session(answer->payload)) return {AnswerKind::kForeign, 0};
    if (answer->status == 0) return {AnswerKind::kAccepted, 0};
    return {AnswerKind::kRefused, answer->status};
}

bool PunchCheck::is_device_punch(std::span<const uint8_t> datagram) const {
    // The size test must come first: it guarantees that there is a header for subspan to skip.
    if (datagram.size() != wire::kPunchPacketSize) return false;
    const auto body = wire::decode_punch_body(datagram.subspan(wire::kControlHeaderSize));
    if (!body || body->session != session_ || body->device_id != device_id_) return false;
    // The digest follows the rule of every punch: over the session, the user
    // field and the password when both are there, zero otherwise.
    const bool has_user =
        std::any_of(body->user.begin(), body->user.end(), [](uint8_t b) { return b != 0; });
    wire::Md5Digest expected{};
    if (has_user && !password_.empty()) {
        expected = wire::punch_digest(session_, body->user, password_);
    }
    return body->digest == expected;
}

DatagramVerdict PunchCheck::judge_datagram(std::span<const uint8_t> datagram) const {
    const auto header = wire::decode_control_header(datagram);
    if (!header || header->command != wire::command::kPunch) return {};
    if (header->is_response()) {
        const AnswerVerdict v = judge_answer(datagram);
        if (v.kind == AnswerKind::kAccepted) return {DatagramAction::kAccept, 0};
        if (v.kind == AnswerKind::kRefused) return {DatagramAction::kRefuse, v.status};
        return {};
    }
    if (header->packet_class() != wire::PacketClass::kAnonymous &&
        header->packet_class() != wire::PacketClass::kClient) {
        return {};
    }
    if (header->length != wire::kPunchBodySize || !is_device_punch(datagram)) return {};
    return {DatagramAction::kSendPunch, 0};
}

int PunchAnswerBuffer::missing() const {
    // With 8 bytes held the magic can be tested, so a foreign stream is given up without waiting
    // for a whole header.
    if (held_ >= 8 && !wire::has_control_magic(block())) return -1;
    if (held_ < wire::kControlHeaderSize) return static_cast<int>(wire::kControlHeaderSize - held_);
    const auto header = wire::decode_control_header(block());
    if (!header || header->length > wire::kPunchBodySize) return -1;
    // Right after the header this equals the announced payload length, and it falls to 0 as bytes
    // are committed. An answer without payload is complete at once. The length check above bounds
    // what a reader is told to put into bytes_.
    return static_cast<int>(wire::kControlHeaderSize + header->length - held_);
}

}  // namespace halvex::link
