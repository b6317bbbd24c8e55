// Where a serial number or a name from a server or a LAN reply may become
// part of a file name or an INI section name. One check for all of them: not
// empty, no '/', '\', "..", ']' or control character. A record whose name
// fails it is kept, but gets no file and no section.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::account {

bool IsSafeDeviceName(std::string_view name);

// The INI section of a device for an account: the account user name,
// `separator` (':' in logininf.xin and IpcInf.xin, '&' in Actived.xin) and
// the serial number. Nothing when either part fails the check.
std::optional<std::string> DeviceSectionName(std::string_view account_user, std::string_view sn,
                                             char separator = ':');

// The file name of a device's thumbnail: the account user name, '-' and the
// serial number, every ':' of both made '-', and ".jpg". Nothing when either
// part fails the check.
std::optional<std::string> ThumbnailFileName(std::string_view account_user, std::string_view sn);

}  // namespace corvane::account
