// The password change of a device reached directly over CTP: log in with the
// caller's account, then set the password of the device's built-in superuser
// account with the add-user command (right 1).
//
// The superuser's name is a setting (`AdminUser` of the control's registry
// key), "admin" unless set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltro::settings {

inline constexpr std::string_view kAdminUserValue = "AdminUser";
inline constexpr std::string_view kDefaultAdminUser = "admin";
// The right that the add-user command gives the superuser.
inline constexpr int32_t kAdminRight = 1;

// The configured superuser name (the default when unset or not a valid
// name).
std::string admin_user_name();

class CtpPasswordChanger {
public:
    virtual ~CtpPasswordChanger() = default;
    // Connects to `host`:`port` as `user`, sets `new_password` for
    // `admin_user` and closes the connection. 1 when the login fails, else
    // the add-user command's result.
    virtual uint32_t change(const std::string& host, uint16_t port, const std::string& user,
                            const std::string& password, const std::string& admin_user,
                            const std::string& new_password) = 0;
};

// Over the camera network library's connections (a connection of the
// library's current manager, removed again before returning).
class ZandorPasswordChanger final : public CtpPasswordChanger {
public:
    uint32_t change(const std::string& host, uint16_t port, const std::string& user,
                    const std::string& password, const std::string& admin_user,
                    const std::string& new_password) override;
};

}  // namespace veltro::settings
