// A sign-in after a refused one, end to end in network namespaces: cloudsim
// lists a devsim camera on the LAN for user1 and holds the first device-list
// request back. The person signs in with a wrong password, is told so, and
// presses Sign in once with the right one while the refused attempt's list
// is still out: that press signs in, the main window comes with the
// account's list and the camera opens with its picture.
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "corvane/devices/local_list_worker.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/shell_text.h"
#include "tests/corvane_shell/account_lab.h"

namespace corvane::shell {
namespace login_retry_test {

using shell_test::kAccountPassword;
using shell_test::kAccountUser;

// The refused attempt's list comes this late; the exchange's limit lies
// beyond, so only the dialog can end it early.
constexpr uint32_t kRefusedListLateMs = 40000;
constexpr uint32_t kExchangeLimitMs = 70000;
constexpr int kSignInLimitMs = 60000;

class SignInNet : public shell_test::AccountLab {
protected:
    void StartAccountLab() { AccountLab::StartAccountLab("si", kExchangeLimitMs); }

    // Types the fields, presses Sign in once and waits for what the dialog
    // does: a message, or its end.
    void Press(LoginDialog& login, const char* password) {
        login.findChild<QLineEdit*>("userEdit")->setText(QString::fromLatin1(kAccountUser));
        login.findChild<QLineEdit*>("passwordEdit")->setText(QString::fromLatin1(password));
        const size_t notices = notices_.count();
        login.findChild<QPushButton*>("loginButton")->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !login.isVisible() || notices_.count() > notices; }, kSignInLimitMs))
            << "the press was lost";
    }
};

TEST_F(SignInNet, TheRightPasswordWhileTheRefusedListIsOutSignsInWithTheList) {
    REQUIRE_NETWORK_LAB();
    ASSERT_NO_FATAL_FAILURE(StartAccountLab());
    ASSERT_TRUE(sim_->set_fault("PostRemoteInfoReq", "delay", kRefusedListLateMs, 1));
    app::g_cloudMode = 1;
    app::g_cloudOnline = 1;
    app::g_demoAccount = 0;
    account::g_remoteInfos.set_count(-1);
    {
        LoginDialog login;
        login.show();
        devices::JoinLocalListWorker();
        ASSERT_NO_FATAL_FAILURE(Press(login, "wrong"));
        ASSERT_TRUE(login.isVisible());
        EXPECT_EQ(notices_.last().text, ShellText("LoginDlg.PwdWrong").toStdString());
        const size_t notices = notices_.count();
        ASSERT_NO_FATAL_FAILURE(Press(login, kAccountPassword));
        ASSERT_FALSE(login.isVisible()) << notices_.last().text;
        EXPECT_EQ(notices_.count(), notices);
        ASSERT_TRUE(login.logged_in());
        ASSERT_EQ(app::g_cloudMode, 1) << "on line, not the offline fallback";
    }
    app::copy_account_values();

    // The list came with the sign-in: the window lists the camera from the
    // start and never says a list is missing.
    const size_t notices = notices_.count();
    MainWindow window(nullptr, QSize(1920, 1080));
    ASSERT_NO_FATAL_FAILURE(OpenCamera(window));
    EXPECT_EQ(notices_.count(), notices) << notices_.last().text;
    EXPECT_FALSE(ListOf(window)->LastLoadFailed());
    EXPECT_EQ(sim_->requests_of("UserLoginReq").size(), 2u);
    EXPECT_EQ(sim_->requests_of("PostRemoteInfoReq").size(), 2u);
    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
}

}  // namespace login_retry_test
}  // namespace corvane::shell
