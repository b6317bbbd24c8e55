// Temporary stand-in until the account requests' program state lands; it
// declares the same names and is replaced by that file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::app {

extern std::string g_serverUrl;
extern std::string g_userName;
extern std::string g_userPwd;
extern std::string g_requestUrl;
extern std::string g_requestUser;
extern std::string g_requestPwd;
extern std::string g_regEmail;
extern std::string g_regPwd;
extern std::string g_findPwdEmail;
extern std::string g_accountUser;
extern std::string g_accountPwd;
extern std::string g_accountUrl;
extern std::atomic<uint8_t> g_remoteInfoBusy;
extern std::atomic<int32_t> g_cloudMode;
extern std::atomic<uint8_t> g_cloudLogin;
extern std::atomic<int32_t> g_cloudOnline;
extern std::atomic<uint8_t> g_demoAccount;
extern std::string g_cloudToken;

inline constexpr size_t kMaxLoginUserChars = 49;
void set_login_values(std::string_view user, std::string_view password);
void copy_account_values();

}  // namespace corvane::app
