// The client's settings: every server it talks to, every built-in account,
// and how it talks HTTP, each with its default.
//
// Where they come from, later sources winning key by key:
//   1. the defaults below;
//   2. corvane.ini in the config folder (platform/base/paths.h config_dir()),
//      or the file that $CORVANE_SETTINGS_FILE names;
//   3. the environment: CORVANE_<SECTION>_<KEY> in upper case, e.g.
//      CORVANE_SERVERS_PUSHURL;
//   4. the command line: --setting Section.Key=value (repeatable) and
//      --settings-file PATH (read in place of the file of step 2).
// The account server is the exception to step 1: its address is the one of
// [PlatForm1] in user.xin, which the login dialog keeps; Servers.AccountUrl
// replaces it when set (tests, a person pointing the client elsewhere).
//
// corvane.ini:
//   [Servers]  AccountName, AccountUrl   (empty: [PlatForm1] of user.xin)
//              PushUrl     push servlet, path /controlServlet
//              CloudUrl    cloud file service, path /rest.php?
//              Rendezvous  P2P rendezvous host (empty: the video control's own)
//   [Accounts] DemoUser, DemoPassword, DeviceUser, DevicePassword, CloudToken
//   [Http]     ConnectTimeoutMs, TimeoutMs, CaFile (empty: the system's CAs)
//   [Text]     CodePage    the "ANSI" code page of servers and files (GBK)
//   [Lan]      Broadcast   address of the LAN search and address datagrams
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::config {

struct HttpSettings {
    uint32_t connect_timeout_ms = 10000;
    uint32_t timeout_ms = 30000;  // whole exchange
    std::string ca_file;          // empty: the system's trusted CAs
};

struct ClientSettings {
    std::string account_name;  // empty: [PlatForm1] name of user.xin
    std::string account_url;   // empty: [PlatForm1] ipaddr of user.xin
    std::string push_url;
    std::string cloud_url;
    std::string rendezvous;
    std::string demo_user;
    std::string demo_password;
    std::string device_user;
    std::string device_password;
    std::string cloud_token;
    HttpSettings http;
    std::string code_page;
    // Where the LAN search and the LAN address command are broadcast.
    std::string lan_broadcast = "255.255.255.255";

    // The built-in values.
    static ClientSettings defaults();
};

// The longest value read for a setting (a longer one is cut).
inline constexpr size_t kMaxSettingBytes = 2048;

// The file name in the config folder.
inline constexpr std::string_view kSettingsFileName = "corvane.ini";

// One "Section.Key=value" of the command line, or a whole file to read.
struct SettingsOverrides {
    std::optional<std::filesystem::path> file;
    std::vector<std::pair<std::string, std::string>> values;  // Section.Key and value
};

// Takes the settings options out of `args` (argv without the program name)
// and returns them; what is left is the program's own command line. A
// malformed option is left in `args` and reported in `*error`.
SettingsOverrides take_settings_options(std::vector<std::string>& args, std::string* error);

// Defaults, file, environment and `overrides`, as described above.
ClientSettings read_settings(const SettingsOverrides& overrides = {});

// Applies one Section.Key (case-insensitive) to `settings`; false for an
// unknown key or an unusable value (a time-out that is not a number).
bool apply_setting(ClientSettings& settings, std::string_view section_key, std::string_view value);

// Start-up: reads the settings with the options of `args` (argv without the
// program name), puts them in force and returns what is left of `args`.
std::vector<std::string> load_settings(std::vector<std::string> args, std::string* error);

// The settings in force (a copy; any thread).
ClientSettings settings();
// Puts `settings` in force (start-up, tests).
void set_settings(const ClientSettings& settings);

// The account server's name and address: Servers.AccountName/AccountUrl
// when set, else [PlatForm1] name/ipaddr of user.xin in the data folder.
struct AccountServer {
    std::string name;
    std::string url;
};
AccountServer account_server();

}  // namespace corvane::config
