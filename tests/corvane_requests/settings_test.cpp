// Where the client's settings come from: defaults, corvane.ini, the
// environment and the command line, and the account server of user.xin.
#include <gtest/gtest.h>

#include <cstdlib>

#include "corvane/config/client_settings.h"
#include "tests/support/files.h"

namespace {

using corvane::config::ClientSettings;

// Runs the settings reader against a temporary folder of its own, to which two environment
// variables point it. A test writes corvane.ini or user.xin there, adds variables or command-line
// words, and compares what comes out. read_settings hands back a value, while set_settings and
// load_settings change the settings of the whole program, which account_server consults too. The
// environment and those settings outlive a test, so both are put back at its end.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CORVANE_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
        ::setenv("CORVANE_DATA_DIR", (dir_.path() / "data").c_str(), 1);
        std::filesystem::create_directories(dir_.path() / "config");
        std::filesystem::create_directories(dir_.path() / "data");
    }
    void TearDown() override {
        // A CORVANE_SERVERS_PUSHURL left behind would override the file in the next test of the
        // same process. A test that sets a further variable must add its name here; unsetting one
        // that was not set does no harm.
        for (const char* v : {"CORVANE_CONFIG_DIR", "CORVANE_DATA_DIR", "CORVANE_SERVERS_PUSHURL",
                              "CORVANE_SETTINGS_FILE", "CORVANE_HTTP_TIMEOUTMS"})
            ::unsetenv(v);
        corvane::config::set_settings(ClientSettings::defaults());
    }
    test_support::TempDir dir_;
};

TEST_F(SettingsTest, DefaultsAreTheBuiltInValues) {
    const ClientSettings s = corvane::config::read_settings();
    EXPECT_EQ(s.demo_password, "mork5816");
    EXPECT_EQ(s.device_user, "admin");
    EXPECT_EQ(s.device_password, "plenk");
    EXPECT_EQ(s.cloud_token.size(), 60u);
    EXPECT_TRUE(s.push_url.ends_with("/controlServlet"));
    EXPECT_TRUE(s.cloud_url.starts_with("https://"));
    EXPECT_TRUE(s.cloud_url.ends_with("/rest.php?"));
    EXPECT_EQ(s.code_page, "GBK");
    EXPECT_EQ(s.http.ca_file, "");
    EXPECT_GT(s.http.connect_timeout_ms, 0u);
    EXPECT_GT(s.http.timeout_ms, 0u);
}

TEST_F(SettingsTest, FileThenEnvironmentThenCommandLine) {
    test_support::write_text(
        dir_.path() / "config" / "corvane.ini",
        "[Servers]\nPushUrl=http://file/controlServlet\nCloudUrl=https://file/rest.php?\n"
        "[accounts]\ndemouser=demo@file\n[Http]\nTimeoutMs=1234\nConnectTimeoutMs=bad\n"
        "CaFile=/tmp/ca.pem\n[Text]\nCodePage=GB18030\n");
    ::setenv("CORVANE_SERVERS_PUSHURL", "http://env/controlServlet", 1);
    // Only the first = parts the name from the value: Accounts.DemoPassword=x=y has to give the
    // password x=y.
    std::vector<std::string> args = {"SN123", "--setting", "Servers.CloudUrl=https://cli/rest.php?",
                                     "--setting", "Accounts.DemoPassword=x=y"};
    std::string error;
    const auto overrides = corvane::config::take_settings_options(args, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(args, std::vector<std::string>{"SN123"});  // the program's own command line
    const ClientSettings s = corvane::config::read_settings(overrides);
    // PushUrl stands in the file and in the environment, CloudUrl in the file and on the command
    // line; in both pairs the file loses.
    EXPECT_EQ(s.push_url, "http://env/controlServlet");
    EXPECT_EQ(s.cloud_url, "https://cli/rest.php?");
    // The file spells it [accounts] and demouser, so names must match whatever their case.
    EXPECT_EQ(s.demo_user, "demo@file");
    EXPECT_EQ(s.demo_password, "x=y");
    EXPECT_EQ(s.http.timeout_ms, 1234u);
    // ConnectTimeoutMs=bad is not a number: the default stays, and TimeoutMs from the same section
    // is still taken.
    EXPECT_EQ(s.http.connect_timeout_ms, ClientSettings::defaults().http.connect_timeout_ms);
    EXPECT_EQ(s.http.ca_file, "/tmp/ca.pem");
    EXPECT_EQ(s.code_page, "GB18030");
}

TEST_F(SettingsTest, ASettingsFileMayBeNamed) {
    test_support::write_text(dir_.path() / "other.ini", "[Servers]\nRendezvous=10.0.0.1\n");
    std::vector<std::string> args = {"--settings-file", (dir_.path() / "other.ini").string()};
    const auto overrides = corvane::config::take_settings_options(args, nullptr);
    EXPECT_TRUE(args.empty());
    EXPECT_EQ(corvane::config::read_settings(overrides).rendezvous, "10.0.0.1");
    ::setenv("CORVANE_SETTINGS_FILE", (dir_.path() / "other.ini").c_str(), 1);
    EXPECT_EQ(corvane::config::read_settings().rendezvous, "10.0.0.1");
}

TEST_F(SettingsTest, StartUpPutsTheCommandLinesSettingsInForce) {
    const auto rest = corvane::config::load_settings(
        {"--setting", "Servers.PushUrl=http://127.0.0.1:9/controlServlet", "SN42"}, nullptr);
    EXPECT_EQ(rest, std::vector<std::string>{"SN42"});
    EXPECT_EQ(corvane::config::settings().push_url, "http://127.0.0.1:9/controlServlet");
}

TEST_F(SettingsTest, MalformedOptionsStayOnTheCommandLine) {
    // NoDot is not of the form Section.Key=value, and the last --setting has no value after it.
    // Neither is dropped, so all three words stay for the caller.
    std::vector<std::string> args = {"--setting", "NoDot", "--setting"};
    std::string error;
    corvane::config::take_settings_options(args, &error);
    EXPECT_NE(error, "");
    EXPECT_EQ(args.size(), 3u);
    ClientSettings s;
    EXPECT_FALSE(corvane::config::apply_setting(s, "Servers.Unknown", "x"));
    EXPECT_FALSE(corvane::config::apply_setting(s, "Http.TimeoutMs", "-5"));
}

TEST_F(SettingsTest, TheAccountServerIsThatOfUserXinUnlessASettingNamesOne) {
    corvane::config::set_settings(ClientSettings::defaults());
    EXPECT_EQ(corvane::config::account_server().url, "");  // no file: no server, the offline login
    test_support::write_text(dir_.path() / "data" / "user.xin",
                             "[PlatForm1]\nname=Main\nipaddr=http://127.0.0.1:8080/account\n");
    // The same call found no server before the file was written, so user.xin has to be read anew
    // and not remembered from the first call.
    EXPECT_EQ(corvane::config::account_server().name, "Main");
    EXPECT_EQ(corvane::config::account_server().url, "http://127.0.0.1:8080/account");
    ClientSettings s = ClientSettings::defaults();
    s.account_url = "http://127.0.0.1:9/other";
    corvane::config::set_settings(s);
    // user.xin still names port 8080 here; account_url wins over it.
    EXPECT_EQ(corvane::config::account_server().url, "http://127.0.0.1:9/other");
}

}  // namespace
