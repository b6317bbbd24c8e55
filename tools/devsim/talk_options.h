// devsim's command-line options of the talk sink.
#pragma once

#include <functional>
#include <string>

#include "tools/devsim/talk_sink.h"

namespace devsim {

// The usage lines of these options.
const char* talk_usage();

// 1 when `flag` is one of these options (its value taken through `value`),
// 0 when it is not, -1 when its value is bad.
int parse_talk_option(const std::string& flag, const std::function<const char*()>& value,
                      TalkConfig* config);

}  // namespace devsim
