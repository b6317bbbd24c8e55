// NAT probing against the probe server: how the client's NAT maps its UDP
// sockets, summed up in the NAT bits of a connection word.
//
// One probe: a NAT probe request (20 bytes, no payload) from the socket to
// the server, then a wait for the 36-byte answer; three attempts of one wait
// each. The answer tells the address and port the server saw and the
// server's alternate address.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "halvex/link/link_settings.h"
#include "halvex/wire/connection_word.h"
#include "halvex/wire/setup_packets.h"
#include "platform/base/net.h"

namespace halvex::link {

inline constexpr int kProbeNoAnswer = -101;
inline constexpr int kProbeBadAnswer = -102;

struct ProbeExchange {
    int result = kProbeNoAnswer;  // 0, kProbeNoAnswer or kProbeBadAnswer
    wire::NatProbeAnswer answer;
};

// One probe from `socket` to `server`. Datagrams from other senders are
// ignored; an answer that is not one fails the probe at once.
ProbeExchange exchange_probe(const platform::net::Socket& socket, platform::net::Endpoint server,
                             const LinkTimings& timings);

struct NatProbeReport {
    bool answered = false;
    uint8_t nat_type = wire::nat_type::kUnknown;
    bool port_preserved = false;
    uint16_t port_step = 0;  // second mapped port - first (type 5 only)
    uint32_t mapped_ip = 0;  // as the server saw the first probe
    uint16_t mapped_port = 0;
};

// What the answers say, without I/O: no first answer gives type 0; a mapped
// address among `locals` type 1; otherwise type 4, and type 5 when the
// second answer (from the alternate server) shows another mapped port.
NatProbeReport classify_nat(const std::optional<wire::NatProbeAnswer>& first,
                            const std::optional<wire::NatProbeAnswer>& second, uint16_t local_port,
                            const std::vector<uint32_t>& locals);

// A whole NAT probe from a new UDP socket on an ephemeral port.
NatProbeReport probe_nat(platform::net::Endpoint server, const std::vector<uint32_t>& locals,
                         const LinkTimings& timings);

// The NAT bits of a client's word from one probe report and, for a type-5
// NAT whose step is below 8, a second one (`confirm`): the step is kept only
// when both reports agree on it.
wire::ConnectionWord nat_word_from(const NatProbeReport& report,
                                   const std::optional<NatProbeReport>& confirm);
// True when `report` asks for a confirming second probe.
bool needs_step_confirmation(const NatProbeReport& report);

inline constexpr uint16_t kMaxStoredPortStep = 8;  // steps below this are stored

}  // namespace halvex::link
