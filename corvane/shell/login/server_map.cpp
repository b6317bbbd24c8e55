#include "corvane/shell/login/server_map.h"

#include "corvane/config/client_settings.h"

namespace corvane::shell {

namespace {

constexpr size_t kMaxServerValueChars = 99;

}  // namespace

ServerMap LoadServerList() {
    // [PlatForm1] of user.xin, or the account server setting when set.
    const config::AccountServer server = config::account_server();
    ServerEntry entry{server.name.substr(0, kMaxServerValueChars),
                      server.url.substr(0, kMaxServerValueChars)};
    ServerMap servers;
    if (entry.name.size() > 1 && entry.address.size() > 1) {
        servers[kAccountServerEntry] = std::move(entry);
    }
    return servers;
}

}  // namespace corvane::shell
