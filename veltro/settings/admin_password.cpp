/*
 * Supplies the administrator's user name from the settings and sets that account's password on a
 * device through a short-lived connection. The change logs in with the given user, then calls
 * CTPAddUser with the administrator's name, the new password and the administrator right.
 */
#include "veltro/settings/admin_password.h"

#include "platform/base/registry.h"
#include "veltro/settings/caller_text.h"
#include "zandor/zandor.h"

namespace veltro::settings {

std::string admin_user_name() {
    auto name = platform::registry::RegistryKey::ocx().get_string(kAdminUserValue);
    // A missing, empty or unacceptable stored name falls back to the default.
    if (!name || name->empty() || !is_credential(*name)) return std::string(kDefaultAdminUser);
    return *name;
}

uint32_t ZandorPasswordChanger::change(const std::string& host, uint16_t port,
                                       const std::string& user, const std::string& password,
                                       const std::string& admin_user,
                                       const std::string& new_password) {
    constexpr uint32_t kLoginFailed = 1;
    constexpr int32_t kNoConnectFlags = 0;
    CtpConnection* conn = CTPCreateConn();
    if (!conn) return kLoginFailed;
    // Stays in force when the connect fails; otherwise the result of CTPAddUser replaces it.
    uint32_t result = kLoginFailed;
    if (CTPConnect(conn, host.c_str(), port, user.c_str(), password.c_str(), kNoConnectFlags) ==
        0) {
        result = static_cast<uint32_t>(
            CTPAddUser(conn, admin_user.c_str(), new_password.c_str(), kAdminRight));
    }
    // Reached after success and failure alike, so the connection object is released on both paths.
    CTPDisconnect(conn);
    CTPDestroyConn(conn);
    return result;
}

}  // namespace veltro::settings
