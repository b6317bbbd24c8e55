// The per-device login file ".\logininf.xin": for each account and device,
// the device login the client last set, so the LAN device list can describe
// the device with it.
//
//   [<account user>:<serial number>]
//   username=admin
//   userpwd=<protected password, upper-case hexadecimal>
//
// A stored password that does not open (a file written before passwords
// were protected) is the password in the clear. A serial number or user name
// that fails the device-name check (device_names.h) gets no section. The
// file is created mode 0600 in the data folder (mode 0700).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::account {

inline constexpr const char* kLoginFileName = ".\\logininf.xin";

struct DeviceLogin {
    std::string user;      // empty when unknown
    std::string password;  // empty when unknown
};

class LoginFile {
public:
    // The file in the data folder.
    LoginFile();
    explicit LoginFile(std::filesystem::path path);

    // Writes `username` and `userpwd` of the device's section, creating the
    // file or the section when missing. False when the section name is
    // refused, the password cannot be protected (nothing is stored then, not
    // even the user) or the file cannot be written.
    bool SaveDeviceLogin(std::string_view account_user, std::string_view sn, std::string_view user,
                         std::string_view password) const;

    // The device's login; empty texts when it has no section (or its name is
    // refused).
    DeviceLogin ReadDeviceLogin(std::string_view account_user, std::string_view sn) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace corvane::account
