// How a simulated device and the rendezvous test server talk: a protocol of
// these test tools only (the client never speaks it), in the link's control
// header (class 1) with commands of their own.
//
//   register (0x7E01)  device -> server, on a connection the device keeps
//                      open: payload the device identifier (32, NUL-padded).
//                      Answered with a response of status 0.
//   offer    (0x7E02)  server -> device on that connection, for each client
//                      request: session (16), the client's connection word
//                      (4, LE), candidate count (4, LE), candidates (8n).
//                      For a TCP request the one candidate is the client's
//                      address as the server saw its connection.
//   accept   (0x7E03)  device -> server: session (16), the device's
//                      connection word (4, LE; its candidate counts match the
//                      list), candidate count (4, LE), candidates (8n). A
//                      nonzero status in the header refuses the client with
//                      it. For a TCP request it comes on a new connection
//                      from the port the device opens from, and the server
//                      adds the address it saw as a server-reflexive
//                      candidate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvex/wire/connection_word.h"
#include "halvex/wire/control_header.h"
#include "halvex/wire/link_candidate.h"
#include "halvex/wire/setup_packets.h"

namespace rendezvous {

namespace device_command {
inline constexpr uint16_t kRegister = 0x7E01;
inline constexpr uint16_t kOffer = 0x7E02;
inline constexpr uint16_t kAccept = 0x7E03;
}  // namespace device_command

struct SessionTerms {
    halvex::wire::SessionId session{};
    halvex::wire::ConnectionWord word;
    std::vector<halvex::wire::LinkCandidate> candidates;
};

std::vector<uint8_t> encode_register(std::string_view device_id);
std::vector<uint8_t> encode_offer(const SessionTerms& offer);
std::vector<uint8_t> encode_accept(const SessionTerms& accept, uint8_t status = 0);
// A packet of `command` with status 0 and the response bit (an answer).
std::vector<uint8_t> encode_response(
    uint16_t command, uint8_t status, std::span<const uint8_t> payload = {},
    halvex::wire::PacketClass packet_class = halvex::wire::PacketClass::kClient);

// The payload of an offer or accept; nothing when it is short or counts
// more candidates than it holds (at most 18).
std::optional<SessionTerms> decode_terms(std::span<const uint8_t> payload);

// The answer the client gets to its connect request (command 11): the
// device's word, the session, 8 bytes of zero, the candidates.
std::vector<uint8_t> encode_client_answer(const SessionTerms& device, uint16_t command = 11,
                                          uint8_t status = 0);

// The device identifier of a register payload or of a client request
// (up to the first NUL of its 32 bytes).
std::string device_id_of(std::span<const uint8_t> payload);

}  // namespace rendezvous
