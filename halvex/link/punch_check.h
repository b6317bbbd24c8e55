// What one link attempt makes of punch traffic, without I/O.
//
// Links come from wherever the device's network sends them: a device may
// advertise no candidates, and one behind a NAT that changes ports reaches
// us from ports nobody told us. So the source of a link or datagram proves
// nothing; what the peer sends does. An answer or refusal counts only when
// it carries this attempt's session in the first 16 bytes of its payload
// (a forged or stale one changes nothing), and the device's own punch
// counts only when it carries the session, the device's identifier and the
// digest its user field calls for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "halvex/wire/link_candidate.h"
#include "halvex/wire/link_packets.h"
#include "halvex/wire/setup_packets.h"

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
    kSendPunch,  // the device proved itself with its punch: answer with ours
};

struct DatagramVerdict {
    DatagramAction action = DatagramAction::kIgnore;
    int status = 0;
};

class PunchCheck {
public:
    // `device_id` and `password` are the attempt's: what the device's own
    // punch must carry (the password only for a digest over a user field).
    PunchCheck(const wire::SessionId& session, const wire::CandidateList& candidates,
               std::string_view device_id, std::string_view password);

    const wire::CandidateList& candidates() const { return candidates_; }

    // A whole punch answer (header and the payload its length announces).
    AnswerVerdict judge_answer(std::span<const uint8_t> block) const;
    // A datagram that came to the main UDP socket, from any source.
    DatagramVerdict judge_datagram(std::span<const uint8_t> datagram) const;

private:
    bool has_session(std::span<const uint8_t> payload) const;
    bool is_device_punch(std::span<const uint8_t> datagram) const;

    wire::SessionId session_;
    wire::CandidateList candidates_;
    std::array<uint8_t, wire::kDeviceIdSize> device_id_{};
    std::string password_;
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
