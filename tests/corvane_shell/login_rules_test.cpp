// The login dialog's rules that need no window: e-mail addresses, digits,
// the remembered login and the server map.
#include <gtest/gtest.h>

#include "corvane/shell/login/email_rules.h"
#include "corvane/shell/login/remembered_login.h"
#include "corvane/shell/login/server_map.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/shell_fixture.h"

namespace corvane::shell {
namespace {

// The address and digit rules are judged on literals alone. The remembered login and the server
// map are judged through user.xin: a test writes keys with its own IniFile, calls the function
// under test and compares what it returns or what the file then holds. Those tests need the
// fixture for its data folder, while the first two do without one.
struct EmailCase {
    const char* text;
    bool valid;
};

TEST(IsValidEmailTest, Judges) {
    const EmailCase cases[] = {{"a@b.c", true},
                               {"user.name-1_x@mail.example.com", true},
                               {"a@b.c.d", true},
                               {"a@b.c.d.e", true},
                               {"a@bc", false},         // no '.' after the '@'
                               {"a@b.c.", false},       // ends with '.'
                               {"a@.bc", false},        // "@."
                               {"a.@b.c", false},       // ".@"
                               {"a@@b.c", false},       // two '@'
                               {"_a@b.c", false},       // first not a letter or digit
                               {"a@b.c.d.e.f", false},  // four '.' after the '@'
                               {"a@b.", false},
                               {"ab.cd", false},
                               {"a b@c.d", false},
                               {"\xe4@b.cd", false},
                               {"", false}};
    for (const EmailCase& c : cases)
        EXPECT_EQ(IsValidEmail(c.text), c.valid) << c.text;
}

TEST(IsAllDigitsTest, Judges) {
    // An empty text counts as all digits, so a caller that needs a number has to check for
    // emptiness itself.
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("12a"));
    EXPECT_FALSE(IsAllDigits(" 12"));
}

class RememberedLoginTest : public shell_test::ShellTest {};

TEST_F(RememberedLoginTest, APasswordStoredInTheClearStillReads) {
    platform::ini::IniFile user(DataFile("user.xin"));
    // COUNTER 1 goes with the section named "1", which holds the login.
    user.set("Info", "COUNTER", "1");
    user.set("1", "User", "old");
    user.set("1", "Pwd", "plain");
    const RememberedLogin login = LoadRememberedLogin();
    EXPECT_EQ(login.user, "old");
    EXPECT_EQ(login.password, "plain");

    SaveLogin(true, "old", "plain");
    // Saving the same password changes its stored form, yet loading gives back the same text.
    EXPECT_NE(user.get_string("1", "Pwd"), "plain");
    EXPECT_EQ(LoadRememberedLogin().password, "plain");
    // Saving with false forgets the login: the counter returns to 0 and the password key is
    // removed, not just emptied.
    SaveLogin(false, "old", "plain");
    EXPECT_EQ(user.get_string("Info", "COUNTER"), "0");
    EXPECT_FALSE(user.find("1", "Pwd").has_value());
    EXPECT_TRUE(LoadRememberedLogin().password.empty());
}

TEST_F(RememberedLoginTest, ServerMapTakesPlatForm1WhenBothValuesAreLongEnough) {
    platform::ini::IniFile user(DataFile("user.xin"));
    EXPECT_TRUE(LoadServerList().empty());
    // The address stays the same from here on, so the name alone decides: one character is too
    // short, two are enough.
    user.set("PlatForm1", "name", "x");
    user.set("PlatForm1", "ipaddr", "http://127.0.0.1:8080/");
    EXPECT_TRUE(LoadServerList().empty());
    user.set("PlatForm1", "name", "xy");
    const ServerMap servers = LoadServerList();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers.at(kAccountServerEntry).address, "http://127.0.0.1:8080/");
}

}  // namespace
}  // namespace corvane::shell
