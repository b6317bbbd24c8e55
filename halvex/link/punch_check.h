// What one link attempt makes of punch traffic, without I/O.
//
// The punch packet carries a digest of the device's password, so it goes
// only to peers among the device's candidates (address and port), and every
// answer and refusal must carry this attempt's session in the first 16
// bytes of its payload: an answer without it (a forged or stale refusal)
// is not this attempt's and changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "halvex/wire/link_candidate.h"
#include "halvex/wire/link_packets.h"
#include "halvex/wire/setup_packets.h"
#include "platform/base/net.h"

namespace halvex::link {

enum class AnswerKind : uint8_t {
    kNone = 0,
    kAccepted,  // status 0 and our session
    kRefused,   // a nonzero status and our session
    kForeign,   // not a punch answer, or not for this attempt
};

struct AnswerVerdict {
    AnswerKind kind = AnswerKind::kNone;
    int status = 0;
};

enum class DatagramAction : uint8_t {
    kIgnore = 0,
    kAccept,     // the sender is the peer
    kRefuse,     // the attempt ends with `status`
    kSendPunch,  // the device punched towards us: answer with our punch
};

struct DatagramVerdict {
    DatagramAction action = DatagramAction::kIgnore;
    int status = 0;
};

class PunchCheck {
public:
    PunchCheck(const wire::SessionId& session, const wire::CandidateList& candidates)
        : session_(session), candidates_(candidates) {}

    const wire::CandidateList& candidates() const { return candidates_; }
    bool expects(platform::net::Endpoint peer) const;

    // A whole punch answer (header and the payload its length announces).
    AnswerVerdict judge_answer(std::span<const uint8_t> block) const;
    // A datagram that came to the main UDP socket from `from`.
    DatagramVerdict judge_datagram(std::span<const uint8_t> datagram,
                                   platform::net::Endpoint from) const;

private:
    bool has_session(std::span<const uint8_t> payload) const;

    wire::SessionId session_;
    wire::CandidateList candidates_;
};

// Gathers a punch answer from a byte stream: the header first, then as many
// payload bytes as it announces (never more than a punch body).
class PunchAnswerBuffer {
public:
    // Bytes still missing; 0 when complete. Negative when the stream cannot
    // hold a punch answer (no header magic, or a payload that is too long).
    int missing() const;
    // Where the next `missing()` bytes go.
    uint8_t* write_position() { return bytes_.data() + held_; }
    void commit(size_t count) { held_ += count; }
    std::span<const uint8_t> block() const { return {bytes_.data(), held_}; }
    void reset() { held_ = 0; }

private:
    std::array<uint8_t, wire::kPunchPacketSize> bytes_{};
    size_t held_ = 0;
};

}  // namespace halvex::link
