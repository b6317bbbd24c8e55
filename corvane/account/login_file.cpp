/*
 * Stores and looks up a device's login in an INI file, with the password protected on the way in
 * and opened on the way out. Both directions build the section name through DeviceSectionName and
 * stop before touching the file when it is refused.
 */
#include "corvane/account/login_file.h"

#include "corvane/account/device_names.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/protect.h"

namespace corvane::account {

namespace {
constexpr std::string_view kUserKey = "username";
constexpr std::string_view kPasswordKey = "userpwd";
}  // namespace

LoginFile::LoginFile() : path_(platform::paths::from_windows(kLoginFileName)) {}

LoginFile::LoginFile(std::filesystem::path path) : path_(std::move(path)) {}

bool LoginFile::SaveDeviceLogin(std::string_view account_user, std::string_view sn,
                                std::string_view user, std::string_view password) const {
    const auto section = DeviceSectionName(account_user, sn);
    if (!section || path_.empty()) return false;
    // Done before the file is opened for the update, so a failure here leaves an earlier login as
    // it was.
    const auto sealed = platform::protect::protect_hex(password);
    if (!sealed) return false;
    const platform::ini::IniResult r =
        platform::ini::IniFile(path_).update([&](platform::ini::IniDocument& doc) {
            return doc.set(*section, kUserKey, user) && doc.set(*section, kPasswordKey, *sealed);
        });
    return r == platform::ini::IniResult::kOk;
}

DeviceLogin LoginFile::ReadDeviceLogin(std::string_view account_user, std::string_view sn) const {
    const auto section = DeviceSectionName(account_user, sn);
    if (!section || path_.empty()) return {};
    const auto doc = platform::ini::IniFile(path_).load();
    // A file that does not load gives the same empty login as a refused name; the caller cannot
    // tell the two apart.
    if (!doc) return {};
    DeviceLogin login;
    login.user = doc->get(*section, kUserKey).value_or("");
    login.password =
        platform::protect::unprotect_hex(doc->get(*section, kPasswordKey).value_or(""));
    return login;
}

}  // namespace corvane::account
