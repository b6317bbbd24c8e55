// devsim's command-line options of the P2P answers and media.
#pragma once

#include <functional>
#include <string>

#include "tools/devsim/p2p_answer_config.h"

namespace devsim {

const char* p2p_answer_usage();

// 1 when `flag` is one of these options (its value taken through `value`),
// 0 when it is not, -1 when its value is bad.
int parse_p2p_answer_option(const std::string& flag, const std::function<const char*()>& value,
                            P2pAnswerConfig* config);

}  // namespace devsim
