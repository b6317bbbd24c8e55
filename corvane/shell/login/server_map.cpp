/*
 * Builds the login server map from one section of user.xin, cutting both values before checking
 * them. If either has fewer than two characters, the map comes back empty, so callers must not
 * assume the entry exists.
 */
#include "corvane/shell/login/server_map.h"

#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::shell {

namespace {

constexpr size_t kMaxServerValueChars = 99;

}  // namespace

ServerMap LoadServerList() {
    const platform::ini::IniFile user(platform::paths::from_windows(".\\user.xin"));
    ServerEntry entry{user.get_string("PlatForm1", "name"), user.get_string("PlatForm1", "ipaddr")};
    entry.name = entry.name.substr(0, kMaxServerValueChars);
    entry.address = entry.address.substr(0, kMaxServerValueChars);
    ServerMap servers;
    if (entry.name.size() > 1 && entry.address.size() > 1) {
        servers[kAccountServerEntry] = std::move(entry);
    }
    return servers;
}

}  // namespace corvane::shell
