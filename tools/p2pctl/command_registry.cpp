#include "tools/p2pctl/command_registry.h"

#include <algorithm>
#include <cstring>

namespace p2pctl {

namespace {
// A function-local table, so that registrations from other files' static
// initialisers find it made whatever their order.
std::vector<Command>& table() {
    static std::vector<Command> t;
    return t;
}
}  // namespace

bool register_command(const Command& command) {
    if (command.name == nullptr || command.run == nullptr || find_command(command.name)) {
        return false;
    }
    table().push_back(command);
    return true;
}

const Command* find_command(const std::string& name) {
    for (const Command& c : table()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

std::vector<Command> commands() {
    std::vector<Command> out = table();
    std::sort(out.begin(), out.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    return out;
}

}  // namespace p2pctl
