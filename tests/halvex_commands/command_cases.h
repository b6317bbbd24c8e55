// Every command function as a row: its code, the request it must send (golden
// bytes from the record layouts), its time-out, and an answer that completes
// it with success.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "halvex/kvp2p.h"
#include "tests/halvex_commands/golden_layout.h"

namespace halvex_test {

struct CommandCase {
    std::string name;
    uint16_t code = 0;
    ByteVec request;
    uint32_t timeout_ms = 8000;
    std::function<int(P2pConnection*)> call;
    ByteVec answer = {};  // of a successful answer
    // Kinds that differ from the rest.
    bool send_only = false;
    bool snapshot = false;
};

inline std::ostream& operator<<(std::ostream& os, const CommandCase& c) {
    return os << c.name;
}

const std::vector<CommandCase>& command_cases();

}  // namespace halvex_test
