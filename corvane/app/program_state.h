// The client's program-wide values: the login, the account requests' values,
// the account copies the pages post with, and the mode flags.
//
// The GUI thread writes these; a request takes its own copy of the values
// it sends when it starts (account/account_exchange.h), so a worker never
// reads a string while the GUI thread changes it. The flags that workers
// write are atomic.
//
// A password is one full value everywhere: what the login sends is what
// the pages send later.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::config {
struct ClientSettings;
}

namespace corvane::app {

// Account server address chosen at login, user name and password of the login.
extern std::string g_serverUrl;
extern std::string g_userName;
extern std::string g_userPwd;

// Values of the account requests of the login dialog; they keep their values
// for the whole run.
extern std::string g_requestUrl;
extern std::string g_requestUser;
extern std::string g_requestPwd;
extern std::string g_regEmail;
extern std::string g_regPwd;
extern std::string g_findPwdEmail;

// Copies of g_userName, g_userPwd and g_serverUrl taken when the login ends,
// for the requests of the main window's pages; the second copy serves the
// device basic-settings page.
extern std::string g_accountUser;
extern std::string g_accountPwd;
extern std::string g_accountUrl;
extern std::string g_accountUser2;
extern std::string g_accountPwd2;
extern std::string g_accountUrl2;

// 1 while a device-list request runs.
extern std::atomic<uint8_t> g_remoteInfoBusy;

// 1: the login was made against the cloud account; 0: local login.
extern std::atomic<int32_t> g_cloudMode;
// 1 when g_cloudMode was nonzero at the end of the login.
extern std::atomic<uint8_t> g_cloudLogin;
// 1 while the cloud account is usable.
extern std::atomic<int32_t> g_cloudOnline;
// 1 after a login with the demonstration account.
extern std::atomic<uint8_t> g_demoAccount;

// Access token of the cloud file service until a device's storage token
// replaces it; starts as the settings' default token.
extern std::string g_cloudToken;

// The longest user name a login takes (characters).
inline constexpr size_t kMaxLoginUserChars = 49;

// A login attempt: the user name (cut to `kMaxLoginUserChars`) into
// g_userName and g_requestUser, the whole password into g_requestPwd and
// g_userPwd, and g_requestUrl into g_serverUrl.
void set_login_values(std::string_view user, std::string_view password);

// Puts the values that come from the settings in place (start-up).
void init_program_state(const config::ClientSettings& settings);

// The end of a login: the account copies and g_cloudLogin.
void copy_account_values();

}  // namespace corvane::app
