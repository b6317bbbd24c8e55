/*
 * Holds the usage text of the P2P options and turns them into P2pConfig fields, one flag per call.
 * `value` is called only for a flag that carries a value, so the caller can step through its
 * arguments inside it. Only --p2p switches the P2P side on; the other flags just fill in settings
 * and may come before or after it.
 */
#include "tools/devsim/p2p_options.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace devsim {

// The defaults in brackets are plain text, so a default changed in P2pConfig must be changed here
// too.
const char* p2p_usage() {
    return "  --p2p                  P2P side (LAN requests, punching, simultaneous open)\n"
           "  --p2p-bind ADDR        P2P UDP address (0.0.0.0)\n"
           "  --p2p-port N           P2P UDP port of device 0, told as p2pport (8600;\n"
           "                         device i: N + i; 0 = ephemeral)\n"
           "  --p2p-local ADDR       address offered as candidate (the interfaces')\n"
           "  --rendezvous H:P       register with this rendezvous server\n"
           "  --probe H:P            NAT probe server (the rendezvous host, port 3480)\n"
           "  --p2p-ephemeral        advertise no candidates, connect from ephemeral ports\n"
           "  --p2p-fault F          refuse | wrong-session | forged-refusal | no-answer |\n"
           "                         no-udp\n"
           "  --p2p-refuse-status N  status of a refused punch (10)\n"
           "  --p2p-refuse-first N   refuse the first N logins with that status, as a\n"
           "                         device with its factory password (0)\n"
           "  --punch-window MS      how long a session punches (10000)\n";
}

int parse_p2p_option(const std::string& flag, const std::function<const char*()>& value,
                     P2pConfig* config) {
    if (flag == "--p2p") {
        config->enabled = true;
    } else if (flag == "--p2p-bind") {
        config->bind_address = value();
    } else if (flag == "--p2p-port") {
        // This is the number for device 0; the offset of the other devices is not added here.
        config->udp_port = static_cast<uint16_t>(std::atoi(value()));
    } else if (flag == "--p2p-local") {
        config->local_address = value();
    } else if (flag == "--rendezvous") {
        config->rendezvous = value();
    } else if (flag == "--probe") {
        config->probe = value();
    } else if (flag == "--p2p-ephemeral") {
        config->ephemeral = true;
    } else if (flag == "--p2p-fault") {
        // Faults are or-ed together, so the option can be repeated: refuse and then no-udp sets
        // both. An unknown name returns -1 and leaves the faults as they were.
        const char* f = value();
        if (!std::strcmp(f, "refuse"))
            config->faults |= kP2pFaultRefuse;
        else if (!std::strcmp(f, "wrong-session"))
            config->faults |= kP2pFaultWrongSession;
        else if (!std::strcmp(f, "forged-refusal"))
            config->faults |= kP2pFaultForgedRefusal;
        else if (!std::strcmp(f, "no-answer"))
            config->faults |= kP2pFaultNoAnswer;
        else if (!std::strcmp(f, "no-udp"))
            config->faults |= kP2pFaultNoUdp;
        else
            return -1;
    } else if (flag == "--p2p-refuse-status") {
        // The status travels as one byte in the control header, hence the cast.
        config->refuse_status = static_cast<uint8_t>(std::atoi(value()));
    } else if (flag == "--p2p-refuse-first") {
        // With 0, reply_to_punch does not ask the login table at all.
        config->refuse_first = static_cast<uint32_t>(std::atoi(value()));
    } else if (flag == "--punch-window") {
        config->punch_window_ms = static_cast<uint32_t>(std::atoi(value()));
    } else {
        // Neither `value` nor the config has been touched, so the caller can offer the flag to
        // another parser.
        return 0;
    }
    return 1;
}

}  // namespace devsim
