#include "halvex/link/punch_check.h"

#include <algorithm>

#include "halvex/link/incoming_links.h"
#include "halvex/wire/control_header.h"

namespace halvex::link {

bool PunchCheck::expects(platform::net::Endpoint peer) const {
    return is_candidate(candidates_.view(), peer);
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

DatagramVerdict PunchCheck::judge_datagram(std::span<const uint8_t> datagram,
                                           platform::net::Endpoint from) const {
    if (!expects(from)) return {};
    const auto header = wire::decode_control_header(datagram);
    if (!header || header->command != wire::command::kPunch ||
        header->packet_class() != wire::PacketClass::kAnonymous) {
        return {};
    }
    if (header->is_response()) {
        const AnswerVerdict v = judge_answer(datagram);
        if (v.kind == AnswerKind::kAccepted) return {DatagramAction::kAccept, 0};
        if (v.kind == AnswerKind::kRefused) return {DatagramAction::kRefuse, v.status};
        return {};
    }
    if (datagram.size() != wire::kPunchPacketSize) return {};
    if (!has_session(datagram.subspan(wire::kControlHeaderSize))) return {};
    return {DatagramAction::kSendPunch, 0};
}

int PunchAnswerBuffer::missing() const {
    if (held_ >= 8 && !wire::has_control_magic(block())) return -1;
    if (held_ < wire::kControlHeaderSize) return static_cast<int>(wire::kControlHeaderSize - held_);
    const auto header = wire::decode_control_header(block());
    if (!header || header->length > wire::kPunchBodySize) return -1;
    return static_cast<int>(wire::kControlHeaderSize + header->length - held_);
}

}  // namespace halvex::link
