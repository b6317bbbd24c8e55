// The login dialog against the simulated account server on loopback, with
// real timers and real exchanges: what it sends, what it shows, and that the
// GUI thread keeps answering while it waits.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/my_button.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/messages/push_pages.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/login/remembered_login.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/shell_text.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"
#include "tests/support/gui_events.h"
#include "tests/support/gui_stall.h"
#include "tests/support/strict.h"
#include "tests/support/thread_refusal.h"

namespace corvane::shell {
namespace {

namespace app = corvane::app;

using test_support::GuiStallWatch;
using test_support::PaintSeen;
using test_support::RunEventsUntil;

class LoginCloudsimTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app::g_cloudMode = 1;
        app::g_cloudOnline = 1;
        app::g_demoAccount = 0;
        TEST_SUPPORT_REQUIRE(sim_.ok(), "cloudsim: " + sim_.error());
        PointAt(sim_.account_url());
    }

    void PointAt(const std::string& url) {
        config::ClientSettings settings = config::settings();
        settings.account_url = url;
        settings.account_name = "cloudsim";
        settings.demo_user = "demo@cloudsim.test";
        settings.demo_password = "mork5816";
        config::set_settings(settings);
    }

    // Types the fields, presses login and runs the event loop until the
    // dialog has answered (ended, or shown a message), at most `limit_ms`.
    void LogIn(LoginDialog& dialog, const char* user, const char* password, int limit_ms = 15000) {
        dialog.findChild<QLineEdit*>("userEdit")->setText(QString::fromUtf8(user));
        dialog.findChild<QLineEdit*>("passwordEdit")->setText(QString::fromUtf8(password));
        const size_t notices = notices_.count();
        QTest::mouseClick(dialog.findChild<QPushButton*>("loginButton"), Qt::LeftButton);
        EXPECT_TRUE(RunEventsUntil(
            [&] { return !dialog.isVisible() || notices_.count() > notices; }, limit_ms));
    }

    test_support::Cloudsim sim_;
};

// Closes the dialog as the program does after it ended and lets the GUI
// thread tick a few more times, so a close that waits shows in `watch`.
void CloseAndTick(std::unique_ptr<LoginDialog> dialog, GuiStallWatch& watch) {
    dialog.reset();
    const uint64_t ticks = watch.ticks();
    EXPECT_TRUE(RunEventsUntil([&] { return watch.ticks() >= ticks + 3; }, 5000));
}

// The GUI thread never waited for a reply, a worker or the disk (a wait for
// one of the late replies would last GuiStallWatch::kBlockMs or more).
void ExpectNoBlock(const GuiStallWatch& watch) {
    EXPECT_LT(watch.longest_wait_ms(), GuiStallWatch::kWaitBoundMs)
        << "stall " << watch.longest_stall_ms();
}

TEST_F(LoginCloudsimTest, User1ReachesTheMainWindowWithExactlyItsRequests) {
    // Every reply comes late, still before the dialog's first look for it.
    static_assert(GuiStallWatch::kBlockMs < kFirstReplyLookMs);
    ASSERT_TRUE(sim_.set_fault("*", "delay", GuiStallWatch::kBlockMs));
    auto owned = std::make_unique<LoginDialog>();
    LoginDialog& dialog = *owned;
    dialog.findChild<controls::CMyButton*>("rememberPassword")->SetChecked(true);
    dialog.show();
    GuiStallWatch watch;
    LogIn(dialog, "user1", "Pass1234");
    EXPECT_TRUE(dialog.logged_in());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Remembered before the dialog ended, without the GUI thread waiting.
    EXPECT_EQ(LoadRememberedLogin().password, "Pass1234");
    CloseAndTick(std::move(owned), watch);
    ExpectNoBlock(watch);
    EXPECT_EQ(app::g_cloudMode, 1);
    EXPECT_EQ(app::g_cloudOnline, 1);
    std::multiset<std::string> types;
    for (const auto& request : sim_.requests())
        types.insert(request.msg_type);
    EXPECT_EQ(types, (std::multiset<std::string>{"UserLoginReq", "PostRemoteInfoReq",
                                                 "GetDevicesStorageType", "GetStorageServices"}));
    // The device list came before the main window opens.
    EXPECT_TRUE(std::filesystem::exists(DataFile("rduan.xsf")));
    EXPECT_GT(std::filesystem::file_size(DataFile("rduan.xsf")), 0u);
}

TEST_F(LoginCloudsimTest, TheMainWindowComesUpAfterTheLoginWithoutStallingTheGuiThread) {
    auto owned = std::make_unique<LoginDialog>();
    owned->show();
    LogIn(*owned, "user1", "Pass1234");
    ASSERT_TRUE(owned->logged_in());
    // As start-up does: the dialog ends, then the main window is made.
    owned.reset();
    GuiStallWatch watch;
    ASSERT_TRUE(RunEventsUntil([&] { return watch.ticks() >= 2; }, 5000));
    watch.Restart();
    app::copy_account_values();
    messages::ClearPushPageFolders();
    MainWindow window(nullptr, QSize(1920, 1080));
    auto* list = window.findChild<devices::DeviceListPanel*>();
    ASSERT_NE(list, nullptr);
    PaintSeen seen(&window);
    window.show();
    // Painted, with user1's devices listed and the pages behind the
    // navigation bar made in the turns after.
    const char* later_pages[] = {"recordingsBrowser", "snapshotsBrowser", "systemSettingsPage",
                                 "cloudDevicePage"};
    auto later_made = [&] {
        for (const char* name : later_pages)
            if (!window.findChild<QWidget*>(QString::fromLatin1(name))) return false;
        return true;
    };
    ASSERT_TRUE(
        RunEventsUntil([&] { return seen.painted && list->loaded() && later_made(); }, 15000));
    list->list()->viewport()->repaint();
    const uint64_t ticks = watch.ticks();
    ASSERT_TRUE(RunEventsUntil([&] { return watch.ticks() >= ticks + 3; }, 5000));
    ExpectNoBlock(watch);
    EXPECT_FALSE(list->ListedDevices().empty());
    for (const char* name : later_pages)
        EXPECT_FALSE(window.findChild<QWidget*>(QString::fromLatin1(name))->isVisible()) << name;
}

TEST_F(LoginCloudsimTest, RefusedUsersSeeTheirTexts) {
    const struct {
        const char* user;
        const char* password;
        const char* key;
        bool password_emptied;
    } cases[] = {
        {"user1", "wrong", "LoginDlg.PwdWrong", true},
        {"nobody", "Pass1234", "LoginDlg.CntLogin", false},  // "User not exists!"
        {"inactive1", "Pass1234", "LoginDlg.StopServer", false},
        {"expired1", "Pass1234", "Login.ErErLgnFail", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        LoginDialog dialog;
        dialog.show();
        LogIn(dialog, c.user, c.password);
        EXPECT_EQ(notices_.last().text, ShellText(c.key).toStdString());
        EXPECT_FALSE(dialog.logged_in());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.findChild<QLineEdit*>("passwordEdit")->text().isEmpty(),
                  c.password_emptied);
    }
}

TEST_F(LoginCloudsimTest, SilentServerFallsBackOfflineWithoutStallingTheGuiThread) {
    // The server takes every request and answers none in time.
    ASSERT_TRUE(sim_.set_fault("*", "delay", 20000));
    auto owned = std::make_unique<LoginDialog>();
    LoginDialog& dialog = *owned;
    dialog.show();
    GuiStallWatch watch;
    LogIn(dialog, "user1", "Pass1234", 20000);
    EXPECT_TRUE(dialog.logged_in());
    // The fallback stored the login and waited for the LAN's list.
    EXPECT_EQ(LoadRememberedLogin().user, "user1");
    EXPECT_TRUE(std::filesystem::exists(DataFile("unrduan.xsf")));
    CloseAndTick(std::move(owned), watch);
    ExpectNoBlock(watch);
    EXPECT_GT(watch.ticks(), 100u);
    EXPECT_EQ(app::g_cloudMode, 0);
    EXPECT_EQ(app::g_cloudOnline, 0);
    EXPECT_EQ(notices_.count(), 0u);
}

// Requests whose threads the system refused when the person pressed the
// button are asked for again at the dialog's looks for their replies: the
// login goes on line with the account's device list, the password mail is
// sent, each request once.
TEST_F(LoginCloudsimTest, RequestsRefusedTheirThreadsAreAskedForAgainWhileTheDialogWaits) {
    REQUIRE_THREAD_REFUSAL();
    // The login's reply comes late, so its thread still runs when the
    // others start.
    ASSERT_TRUE(sim_.set_fault("UserLoginReq", "delay", GuiStallWatch::kBlockMs));
    const struct {
        const char* name;
        int given;  // threads given before the refusal holds
        bool find_password;
    } cases[] = {
        {"every login request refused", 0, false},
        {"every login request but the login refused", 1, false},
        {"the password mail's request refused", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim_.clear_log());
        std::filesystem::remove(DataFile("rduan.xsf"));
        app::g_cloudMode = 1;
        app::g_cloudOnline = 1;
        LoginDialog dialog;
        dialog.show();
        QPushButton* button = dialog.findChild<QPushButton*>("loginButton");
        if (c.find_password) {
            dialog.OpenFindPasswordPanel();
            dialog.findChild<QLineEdit*>("findPasswordEmail")
                ->setText(QStringLiteral("user1@cloudsim.test"));
            button = dialog.findChild<QPushButton*>("findPasswordOk");
        } else {
            dialog.findChild<QLineEdit*>("userEdit")->setText(QStringLiteral("user1"));
            dialog.findChild<QLineEdit*>("passwordEdit")->setText(QStringLiteral("Pass1234"));
        }
        const size_t notices = notices_.count();
        {
            test_support::ThreadRefusal refusal(c.given);
            ASSERT_TRUE(refusal.active()) << refusal.error();
            QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_TRUE(RunEventsUntil(
            [&] { return !dialog.isVisible() || notices_.count() > notices; }, 60000));
        std::multiset<std::string> types;
        for (const auto& request : sim_.requests())
            types.insert(request.msg_type);
        if (c.find_password) {
            EXPECT_EQ(notices_.last().text, ShellText("Login.SendMail").toStdString());
            EXPECT_EQ(types, (std::multiset<std::string>{"UseFindPwdReq"}));
            continue;
        }
        EXPECT_EQ(notices_.count(), notices);
        EXPECT_TRUE(dialog.logged_in());
        EXPECT_EQ(app::g_cloudMode, 1) << "on line, not the offline fallback";
        EXPECT_EQ(app::g_cloudOnline, 1);
        EXPECT_GT(std::filesystem::exists(DataFile("rduan.xsf"))
                      ? std::filesystem::file_size(DataFile("rduan.xsf"))
                      : 0u,
                  0u)
            << "the device list came before the dialog ended";
        EXPECT_EQ(types,
                  (std::multiset<std::string>{"UserLoginReq", "PostRemoteInfoReq",
                                              "GetDevicesStorageType", "GetStorageServices"}));
    }
}

// A sign-in refused while its device list is late (cloudsim holds the
// first list request back, longer and shorter than the exchange's time-out
// leaves room for), then the right password and one press at once: that
// press signs in, with the account's list.
class SignInAfterARefusal : public LoginCloudsimTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignInAfterARefusal, OnePressSignsInWhileTheRefusedListIsStillLate) {
    const int late_ms = GetParam();
    config::ClientSettings settings = config::settings();
    settings.http.timeout_ms = static_cast<uint32_t>(late_ms) + 30000;
    config::set_settings(settings);
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "delay", static_cast<uint32_t>(late_ms), 1));
    LoginDialog dialog;
    dialog.show();
    LogIn(dialog, "user1", "wrong");
    ASSERT_EQ(notices_.last().text, ShellText("LoginDlg.PwdWrong").toStdString());
    ASSERT_TRUE(dialog.isVisible());
    const size_t notices = notices_.count();

    dialog.findChild<QLineEdit*>("passwordEdit")->setText(QStringLiteral("Pass1234"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(RunEventsUntil([&] { return !dialog.isVisible(); }, 30000)) << "the press was lost";
    EXPECT_EQ(notices_.count(), notices);
    EXPECT_TRUE(dialog.logged_in());
    EXPECT_EQ(app::g_cloudMode, 1) << "on line, not the offline fallback";
    EXPECT_EQ(sim_.requests_of("UserLoginReq").size(), 2u);
    EXPECT_EQ(sim_.requests_of("PostRemoteInfoReq").size(), 2u);
    // The list the main window starts from is the new sign-in's.
    ASSERT_TRUE(std::filesystem::exists(DataFile("rduan.xsf")));
    EXPECT_NE(test_support::read_text(DataFile("rduan.xsf")).find("SN0001"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ListLate, SignInAfterARefusal, ::testing::Values(40000, 8000),
                         [](const auto& info) { return std::to_string(info.param / 1000) + "s"; });

// The replies a refused sign-in stored (the storage states and services
// are answered whatever the password) are never read as those of the
// sign-in after it, which does not ask for them: the demonstration
// account's, or a local one.
TEST_F(LoginCloudsimTest, ARefusedSignInsRepliesAreNeverTheNextSignInsOnes) {
    const struct {
        const char* name;
        const char* button;
        std::vector<const char*> gone;
    } cases[] = {
        {"demo", "demoButton", {"PlatServices.xsf"}},
        {"local",
         "localLoginButton",
         {"login.xsf", "rduan.xsf", "OpenState.xsf", "PlatServices.xsf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::g_cloudMode = 1;
        app::g_cloudOnline = 1;
        app::g_demoAccount = 0;
        LoginDialog dialog;
        dialog.show();
        LogIn(dialog, "user1", "wrong");
        ASSERT_EQ(notices_.last().text, ShellText("LoginDlg.PwdWrong").toStdString());
        ASSERT_TRUE(std::filesystem::exists(DataFile("PlatServices.xsf")));
        // The local sign-in's button shows once both fields are empty.
        dialog.findChild<QLineEdit*>("userEdit")->clear();
        QTest::mouseClick(dialog.findChild<QPushButton*>(c.button), Qt::LeftButton);
        ASSERT_TRUE(RunEventsUntil([&] { return !dialog.isVisible(); }, 30000));
        ASSERT_TRUE(dialog.logged_in());
        for (const char* name : c.gone)
            EXPECT_FALSE(std::filesystem::exists(DataFile(name))) << name;
    }
}

TEST_F(LoginCloudsimTest, DemoLogin) {
    LoginDialog dialog;
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("demoButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 15000));
    EXPECT_TRUE(dialog.logged_in());
    EXPECT_EQ(app::g_demoAccount, 1);
    EXPECT_EQ(sim_.requests_of("UserLoginReq").size(), 1u);
    EXPECT_EQ(sim_.requests_of("GetStorageServices").size(), 0u);
    EXPECT_NE(sim_.requests_of("UserLoginReq").at(0).body.find("demo@cloudsim.test"),
              std::string::npos);
}

}  // namespace
}  // namespace corvane::shell
