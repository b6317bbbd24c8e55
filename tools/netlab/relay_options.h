// Command line of netlab-relay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/netlab/relay.h"

namespace netlab {

struct RelayOptions {
    RelayConfig config;
    uint32_t max_seconds = 60;  // the relay always ends by itself
};

inline constexpr uint32_t kRelayMaxSeconds = 86400;

// Parses the arguments after the program name. False and `*error` on any
// unknown flag, missing or malformed value.
bool parse_relay_args(const std::vector<std::string>& args, RelayOptions* options,
                      std::string* error);

// The usage text.
const char* relay_usage();

}  // namespace netlab
