// The logins of the simulated P2P devices, one table for the process: the
// password each device takes (its --password until the client changes it
// with command 326, the new one afterwards), and the logins a device
// refuses at first (--p2p-refuse-first N: the first N sessions are refused
// with the refuse status, as a device that still has its factory password
// answers a connection test; later ones are judged by their password).
// Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "halvex/wire/setup_packets.h"

namespace devsim {

class P2pLogins {
public:
    static P2pLogins& process();

    // The password `serial` takes now; `initial` until it was changed.
    std::string password(const std::string& serial, const std::string& initial);
    void set_password(const std::string& serial, const std::string& password);

    // True when the login of `session` is refused as one of the first
    // `refuse_first`; the same answer for every packet of that session.
    bool refused_at_first(const halvex::wire::SessionId& session, uint32_t refuse_first);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> passwords_;
    std::map<halvex::wire::SessionId, bool> judged_;
    uint32_t refused_ = 0;
};

}  // namespace devsim
