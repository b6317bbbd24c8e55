// Temporary stand-in (see program_state.h).
#include "corvane/app/program_state.h"

namespace corvane::app {

std::string g_serverUrl, g_userName, g_userPwd, g_requestUrl, g_requestUser, g_requestPwd;
std::string g_regEmail, g_regPwd, g_findPwdEmail, g_accountUser, g_accountPwd, g_accountUrl;
std::atomic<uint8_t> g_remoteInfoBusy{0};
std::atomic<int32_t> g_cloudMode{1};
std::atomic<uint8_t> g_cloudLogin{0};
std::atomic<int32_t> g_cloudOnline{1};
std::atomic<uint8_t> g_demoAccount{0};
std::string g_cloudToken;

void set_login_values(std::string_view user, std::string_view password) {
    g_userName = std::string(user.substr(0, kMaxLoginUserChars));
    g_requestUser = g_userName;
    g_requestPwd = std::string(password);
    g_userPwd = g_requestPwd;
    g_serverUrl = g_requestUrl;
}

void copy_account_values() {
    g_accountUser = g_userName;
    g_accountPwd = g_userPwd;
    g_accountUrl = g_serverUrl;
    g_cloudLogin = g_cloudMode != 0 ? 1 : 0;
}

}  // namespace corvane::app
