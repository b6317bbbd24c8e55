// The device's end of the punch exchange: checking a client's punch packet
// (session, device identifier, user and the password digest) and the answers
// it sends back, faults included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "halvex/wire/link_packets.h"
#include "tools/devsim/p2p_config.h"

namespace devsim {

struct PunchRequest {
    halvex::wire::PunchBody body;
    bool from_client = false;  // class 1 (with a user); the device's own punches are class 0
};

// A punch request (not a response) of at least 104 bytes.
std::optional<PunchRequest> parse_punch_request(std::span<const uint8_t> block);

enum class PunchVerdict : uint8_t { kNone = 0, kAccept, kWrongDevice, kBadLogin };

PunchVerdict verify_punch(const PunchRequest& request, const std::string& serial,
                          const std::string& user, const std::string& password);

// A punch answer: response, class 0, command 13, `status`, the session as
// payload.
std::vector<uint8_t> encode_punch_answer(const halvex::wire::SessionId& session, uint8_t status);

// What the device sends back for `verdict` under `config`'s faults, in
// order; `accepted` tells whether one of them accepts the link for real.
struct PunchReply {
    std::vector<std::vector<uint8_t>> packets;
    bool accepted = false;
};
PunchReply reply_to_punch(PunchVerdict verdict, const halvex::wire::SessionId& session,
                          const P2pConfig& config);

}  // namespace devsim
