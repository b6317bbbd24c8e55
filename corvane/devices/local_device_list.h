// The local device list ".\unrduan.xsf": the devices the LAN search found,
// in the account server's device-list form, each with the login the client
// keeps for it.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/account/login_file.h"
#include "zandor/zandor_ctp.h"

namespace corvane::devices {

struct LocalListDefaults {
    std::string user = "admin";
    std::string password;  // the default device password
};

// The file's text in UTF-8 (attribute values escaped; the password
// protected). `found` texts are in the code page, as the devices sent them.
std::string FormatLocalDeviceList(const std::vector<CtpSearchRecord>& found,
                                  std::string_view account_user, const account::LoginFile& logins,
                                  const LocalListDefaults& defaults);

// Writes the text in the code page to a temporary file beside `file` and
// renames it over `file`, so a reader never sees half a list.
bool WriteListFile(const std::filesystem::path& file, std::string_view utf8_text);

// Runs the LAN search (blocking: a worker) and writes the list (empty
// `file`: the data folder's). The search's `serial` is the program's command
// line; the caller copies the account user on its own thread. A search
// cancelled through `cancel` writes nothing (false).
bool WriteLocalDeviceList(std::string_view serial, std::string_view account_user,
                          const std::filesystem::path& file = {},
                          const std::atomic<bool>* cancel = nullptr);

}  // namespace corvane::devices
