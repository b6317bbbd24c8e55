// The login's values and the account copies the pages send later: one full
// password everywhere.
#include <gtest/gtest.h>

#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"

namespace {

using namespace corvane::app;

TEST(ProgramStateTest, ALongPasswordStaysWholeInEveryCopy) {
    const std::string password(80, 'p');
    const std::string user = std::string(48, 'u') + "用户";  // 50 characters
    // Set before set_login_values, which hands this address on to g_serverUrl.
    g_requestUrl = "http://127.0.0.1:9/account";
    g_cloudMode = 1;
    set_login_values(user, password);
    // The name is cut to 49 characters, counted as characters and not as bytes: 48 letters plus
    // one of the two three-byte ones, 51 bytes in all.
    EXPECT_EQ(g_requestUser, std::string(48, 'u') + "用");
    EXPECT_EQ(g_userName, g_requestUser);
    EXPECT_EQ(g_requestPwd, password);
    EXPECT_EQ(g_userPwd, password);
    EXPECT_EQ(g_serverUrl, "http://127.0.0.1:9/account");
    copy_account_values();
    for (const std::string* copy : {&g_accountPwd, &g_accountPwd2})
        EXPECT_EQ(*copy, password);
    EXPECT_EQ(g_accountUser, g_userName);
    EXPECT_EQ(g_accountUser2, g_userName);
    EXPECT_EQ(g_accountUrl2, g_serverUrl);
    EXPECT_EQ(g_cloudLogin.load(), 1);
    // The flag follows the mode when the values are copied, so a second copy must take it from 1
    // back to 0.
    g_cloudMode = 0;
    copy_account_values();
    EXPECT_EQ(g_cloudLogin.load(), 0);
}

TEST(ProgramStateTest, TheCloudTokenStartsAsTheSetting) {
    corvane::config::ClientSettings s = corvane::config::ClientSettings::defaults();
    // The +, / and = must come through unchanged.
    s.cloud_token = "T0ken+/=";
    init_program_state(s);
    EXPECT_EQ(g_cloudToken, "T0ken+/=");
}

}  // namespace
