/*
 * Defines the program-wide login values and passes them along: set_login_values fills them for an
 * attempt, and copy_account_values later copies them for the pages. g_requestUrl must be in place
 * before set_login_values, which takes the server address from it.
 */
#include "corvane/app/program_state.h"

#include "corvane/config/client_settings.h"
#include "platform/base/text.h"

namespace corvane::app {

std::string g_serverUrl;
std::string g_userName;
std::string g_userPwd;

std::string g_requestUrl;
std::string g_requestUser;
std::string g_requestPwd;
std::string g_regEmail;
std::string g_regPwd;
std::string g_findPwdEmail;

std::string g_accountUser;
std::string g_accountPwd;
std::string g_accountUrl;
std::string g_accountUser2;
std::string g_accountPwd2;
std::string g_accountUrl2;

std::atomic<uint8_t> g_remoteInfoBusy{0};
std::atomic<int32_t> g_cloudMode{1};
std::atomic<uint8_t> g_cloudLogin{0};
std::atomic<int32_t> g_cloudOnline{1};
std::atomic<uint8_t> g_demoAccount{0};

std::string g_cloudToken;

void set_login_values(std::string_view user, std::string_view password) {
    // Cut at a character boundary: a GBK or UTF-8 name is never split.
    size_t end = 0;
    // Counts characters while `end` counts bytes: 49 characters of three bytes each stop at byte
    // 147. A length of 0 still moves one byte on, so the loop ends.
    for (size_t chars = 0; end < user.size() && chars < kMaxLoginUserChars; ++chars) {
        const size_t n = platform::text::utf8_sequence_length(user.substr(end));
        end += n == 0 ? 1 : n;
    }
    g_userName = g_requestUser = std::string(user.substr(0, end));
    g_requestPwd = g_userPwd = std::string(password);
    g_serverUrl = g_requestUrl;
}

void init_program_state(const config::ClientSettings& settings) {
    g_cloudToken = settings.cloud_token;
}

void copy_account_values() {
    g_accountUser = g_accountUser2 = g_userName;
    g_accountPwd = g_accountPwd2 = g_userPwd;
    g_accountUrl = g_accountUrl2 = g_serverUrl;
    // Freezes the mode as it is now; a later change of g_cloudMode does not reach g_cloudLogin.
    g_cloudLogin = g_cloudMode.load() != 0 ? 1 : 0;
}

}  // namespace corvane::app
