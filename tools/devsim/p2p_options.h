// devsim's command-line options of the P2P side.
#pragma once

#include <functional>

#include "tools/devsim/p2p_config.h"

namespace devsim {

// The usage lines of these options.
const char* p2p_usage();

// 1 when `flag` is one of these options (its value taken through `value`),
// 0 when it is not, -1 when its value is bad.
int parse_p2p_option(const std::string& flag, const std::function<const char*()>& value,
                     P2pConfig* config);

}  // namespace devsim
