/*
 * Splits "a.b.c.d:port" at the last colon and writes the outputs only when both halves pass, so
 * ports 0 and 65536 are refused with the outputs untouched.
 */
#include "tools/devsim/device_config.h"

#include <cstdlib>

#include "platform/base/net.h"

namespace devsim {

bool parse_endpoint(const std::string& text, uint32_t* ip, uint16_t* port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    auto address = platform::net::parse_ipv4(text.substr(0, colon));
    const long p = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    if (!address || p <= 0 || p > 65535) return false;
    *ip = *address;
    *port = static_cast<uint16_t>(p);
    return true;
}

}  // namespace devsim
