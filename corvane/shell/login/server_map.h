// The login dialog's server map: index -> (name, address). Entry 1, the
// account server of `[PlatForm1]`, is the only one the client fills and uses.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace corvane::shell {

struct ServerEntry {
    std::string name;
    std::string address;
};

using ServerMap = std::map<int32_t, ServerEntry>;

inline constexpr int32_t kAccountServerEntry = 1;

// LoadServerList: entry 1 when both the name and the address are longer
// than one character.
ServerMap LoadServerList();

}  // namespace corvane::shell
