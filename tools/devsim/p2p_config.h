// The P2P side of a simulated device: where it listens, which rendezvous
// server it registers with, and the faults its link set-up shows.
#pragma once

#include <cstdint>
#include <string>

namespace devsim {

// Faults of punch answering; several may be on at once.
enum P2pFault : uint32_t {
    kP2pFaultNone = 0,
    kP2pFaultRefuse = 1,         // refuse every punch with `refuse_status`
    kP2pFaultWrongSession = 2,   // answer with a session that is not the client's
    kP2pFaultForgedRefusal = 4,  // a refusal with a wrong session before the real answer
    kP2pFaultNoAnswer = 8,       // never answer a punch
    kP2pFaultNoUdp = 16,         // accept UDP offers, then never punch nor answer on UDP
};

struct P2pConfig {
    bool enabled = false;
    std::string serial = "DS0000000001";  // device i > 0 is "<serial>-<i>"
    std::string user = "admin";
    std::string password = "admin";
    int devices = 1;
    // UDP port of device 0 (LAN requests, punching and reliable UDP, told as
    // "p2pport" in discovery replies); device i uses port + i. 0: ephemeral.
    std::string bind_address = "0.0.0.0";
    uint16_t udp_port = 8600;
    // Addresses offered as local candidates; empty: the bind address, or the
    // interfaces' addresses when it is 0.0.0.0.
    std::string local_address;
    std::string rendezvous;  // "host:port"; empty: no registration
    std::string probe;       // "host:port"; empty: the rendezvous host, port 3480
    // As a device of another make may: advertise no candidates at all and
    // connect from a fresh ephemeral port each time (what a NAT that changes
    // ports makes of any device).
    bool ephemeral = false;
    uint32_t faults = kP2pFaultNone;
    uint8_t refuse_status = 10;  // also the answer to a wrong password
    // The first this many logins are refused with refuse_status, whatever
    // their password (a device that still has its factory password).
    uint32_t refuse_first = 0;
    uint32_t punch_window_ms = 10000;  // how long a session punches and opens
    uint32_t punch_interval_ms = 300;
};

std::string p2p_serial_for(const P2pConfig& config, int index);

}  // namespace devsim
