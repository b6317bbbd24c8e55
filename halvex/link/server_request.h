// The connection request to the rendezvous server (command 11 over TCP) and
// its answer: the session, the device's connection word and candidates.
#pragma once

#include <cstdint>
#include <span>

#include "halvex/link/link_settings.h"
#include "halvex/wire/setup_packets.h"
#include "platform/base/net.h"

namespace halvex::link {

// Room for the answer: a longer one is a bad reply.
inline constexpr size_t kServerAnswerBuffer = 1000;

struct ServerAnswerResult {
    int result = 0;  // 0, or 1, 2, 102, 103, 104, or the server's status
    wire::ServerConnectAnswer answer;
};

// Connects `connection` (a fresh TCP socket, possibly bound) to `server`,
// sends `request` and reads the answer. The socket is closed on return.
ServerAnswerResult ask_server(platform::net::Socket connection, platform::net::Endpoint server,
                              std::span<const uint8_t> request, const LinkTimings& timings);

}  // namespace halvex::link
