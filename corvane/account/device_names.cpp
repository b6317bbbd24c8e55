/*
 * Builds an INI section name and a thumbnail file name from an account user and a serial number,
 * returning nothing as soon as either part fails the shared check.
 */
#include "corvane/account/device_names.h"

#include <algorithm>

#include "platform/base/paths.h"

namespace corvane::account {

bool IsSafeDeviceName(std::string_view name) {
    return platform::paths::is_safe_component(name) && platform::paths::is_safe_section_name(name);
}

std::optional<std::string> DeviceSectionName(std::string_view account_user, std::string_view sn,
                                             char separator) {
    if (!IsSafeDeviceName(account_user) || !IsSafeDeviceName(sn)) return std::nullopt;
    std::string section(account_user);
    section += separator;
    section.append(sn);
    return section;
}

std::optional<std::string> ThumbnailFileName(std::string_view account_user, std::string_view sn) {
    if (!IsSafeDeviceName(account_user) || !IsSafeDeviceName(sn)) return std::nullopt;
    std::string name(account_user);
    name += '-';
    name.append(sn);
    // The check lets ':' through, so it is replaced here, after joining: user "a:b" with serial
    // "c:1" gives "a-b-c-1.jpg".
    std::replace(name.begin(), name.end(), ':', '-');
    return name + ".jpg";
}

}  // namespace corvane::account
