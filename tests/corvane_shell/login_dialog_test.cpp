// The login dialog driven as a person would, on a stepped clock and a fake
// account server: the schedule, each reply's handling, the offline fallback,
// the demonstration and local logins, and the panels.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>

#include "corvane/app/program_state.h"
#include "corvane/controls/accessible_names.h"
#include "corvane/controls/my_button.h"
#include "corvane/shell/login/link_label.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/login/remembered_login.h"
#include "corvane/shell/shell_text.h"
#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/fake_login.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/support/thread_refusal.h"
#include "veltro/veltro.h"

namespace corvane::shell {
namespace {

namespace app = corvane::app;
using shell_test::FakeServer;
using shell_test::SteppedClock;

// Drives a LoginDialog through its own controls, against a recording fake server and a clock that
// moves when the test steps it. A test sets what the fake server answers per request and whether
// each exchange has ended, opens the dialog, fills fields and presses buttons, then steps the
// clock so the dialog looks for replies. The outcome is read from the dialog, the notices, the
// requests started, the files in the data folder and the app globals. Those globals outlive a
// test, so the fixture puts them back before each one. Replies must be set before the step that
// looks for them.
constexpr const char* kServer = "http://127.0.0.1:1/account";

// The clock and the server are members here while each dialog is a local of its test, so a dialog
// is destroyed before the two things it was given.
class LoginDialogTest : public shell_test::ShellTest {
protected:
    // The globals start as on line, with no demonstration account and no device list request out.
    // Tests change them, for example the offline fallback sets both cloud flags to 0, so a value
    // left by an earlier test would let a later check pass or fail for the wrong reason.
    void SetUp() override {
        ShellTest::SetUp();
        app::g_cloudMode = 1;
        app::g_cloudOnline = 1;
        app::g_demoAccount = 0;
        app::g_remoteInfoBusy = 0;
        // The server address goes in before any dialog is made. The sign-in tests then expect it
        // back as the url of the first request and in g_serverUrl, which shows that the dialog
        // takes its server from this section.
        platform::ini::IniFile user(DataFile("user.xin"));
        user.set("PlatForm1", "name", "account");
        user.set("PlatForm1", "ipaddr", kServer);
    }

    // Showing is part of opening, because Click refuses a button that is not visible and a child
    // counts as visible only when its window is shown.
    std::unique_ptr<LoginDialog> Open() {
        auto dialog = std::make_unique<LoginDialog>(&clock_, server_.Calls());
        dialog->show();
        return dialog;
    }

    // Finds a control by its object name, so those names in the dialog are a contract with these
    // tests. It returns a value and so cannot use ASSERT; a name or type that does not match is
    // recorded as a failure and null is returned.
    template <class T>
    static T* Child(LoginDialog& dialog, const char* name) {
        T* child = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Replaces the whole text in one change. A test that needs one change per character must send
    // key clicks instead, as the one for the long register password does.
    static void Type(LoginDialog& dialog, const char* edit, const QString& text) {
        Child<QLineEdit>(dialog, edit)->setText(text);
    }

    // The visibility check keeps the test to what a person could press, since the login and
    // local-login buttons take each other's place. The ASSERT leaves only this helper, not the
    // test that called it.
    static void Click(LoginDialog& dialog, const char* button) {
        QPushButton* widget = Child<QPushButton>(dialog, button);
        ASSERT_TRUE(widget->isVisible()) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // Opens the panel and fills it but does not press registerOk, so the caller decides when the
    // fields are judged.
    static void OpenRegister(LoginDialog& dialog, const char* email, const char* password,
                             const char* again) {
        dialog.OpenRegisterPanel();
        Type(dialog, "registerEmail", QString::fromUtf8(email));
        Type(dialog, "registerPassword", QString::fromUtf8(password));
        Type(dialog, "registerPasswordAgain", QString::fromUtf8(again));
    }

    std::string LastText() const { return notices_.last().text; }
    // The login's own waits, without the short looks at finishing workers.
    std::vector<int> ScheduleDelays() const {
        // Works on a copy, so the clock's own record stays whole. Taking out the finish looks by
        // value works only while kFinishPollMs differs from the schedule's own 3000 and 500.
        std::vector<int> delays = clock_.delays;
        std::erase(delays, kFinishPollMs);
        return delays;
    }
    // Expected words are looked up by key in the same table the dialog's texts are compared with,
    // so rewording a text does not break a test.
    static std::string Text(const char* key) { return ShellText(key).toStdString(); }
    // The dialog's own wait box while it shows, else null.
    static const QDialog* ShownWaitBox(const LoginDialog& dialog) {
        // A wait box may exist as a child and be hidden, so finding one is not enough; only a
        // visible one counts as shown.
        for (const QDialog* box : dialog.findChildren<QDialog*>("loginWaitBox"))
            if (box->isVisible()) return box;
        return nullptr;
    }

    SteppedClock clock_;
    FakeServer server_;
};

// The live panel's control modules are loaded once the dialog is made. A
// load still running on a worker would hold the dynamic loader, and every
// thread the GUI thread starts meanwhile (the login's requests) would wait
// for it to end.
TEST_F(LoginDialogTest, TheControlModulesAreLoadedBeforeTheDialogShows) {
    // The modules must be in the process's registry by the time the constructor returns, so the
    // dialog is neither shown nor given a clock step first.
    const LoginDialog dialog(&clock_, server_.Calls());
    const platform::automation::ClassRegistry& registry =
        platform::automation::ClassRegistry::process();
    EXPECT_TRUE(registry.contains(ombrel::kProgId));
    EXPECT_TRUE(registry.contains(veltro::kProgId));
}

TEST_F(LoginDialogTest, NoReplyFallsBackOfflineAfterTheWholeSchedule) {
    // The exchange never ends, so every look finds nothing and the dialog has to give up by its
    // own schedule.
    server_.finished[LoginRequest::kUserLogin] = false;
    auto dialog = Open();
    Type(*dialog, "userEdit", "user1");
    Type(*dialog, "passwordEdit", "pass1");
    Click(*dialog, "loginButton");

    // An ASSERT, because the lines below index into the list. All four requests go out on the
    // press itself, before the clock has moved.
    ASSERT_EQ(server_.started.size(), 4u);
    EXPECT_EQ(server_.started[0].request, LoginRequest::kUserLogin);
    EXPECT_EQ(server_.started[0].values, (std::vector<std::string>{"user1", "pass1"}));
    EXPECT_EQ(server_.started[0].url, kServer);
    EXPECT_EQ(server_.started[1].request, LoginRequest::kRemoteInfo);
    EXPECT_EQ(server_.started[2].request, LoginRequest::kStorageType);
    EXPECT_EQ(server_.started[3].request, LoginRequest::kStorageServices);
    EXPECT_FALSE(dialog->isEnabled());
    EXPECT_TRUE(dialog->login_in_progress());

    clock_.RunAll();
    // One look after 3000 ms and six more 500 ms apart: 3000 + 6 * 500 = 6000 ms before the dialog
    // stops waiting for the sign-in.
    EXPECT_EQ(ScheduleDelays(), (std::vector<int>{3000, 500, 500, 500, 500, 500, 500}));
    // Giving up counts as a login: the dialog is accepted without any notice, and only the two
    // cloud flags at 0 tell it from a login on line. The password and server address are kept all
    // the same.
    EXPECT_TRUE(dialog->logged_in());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(app::g_cloudMode, 0);
    EXPECT_EQ(app::g_cloudOnline, 0);
    EXPECT_EQ(notices_.count(), 0u);
    EXPECT_EQ(app::g_userPwd, "pass1");
    EXPECT_EQ(app::g_serverUrl, kServer);
}

TEST_F(LoginDialogTest, AReplyThatNeverLoadsFallsBackToo) {
    // An error page: the exchange ended, the reader cannot load it.
    server_.results[LoginRequest::kUserLogin] = std::nullopt;
    auto dialog = Open();
    Type(*dialog, "userEdit", "user1");
    Type(*dialog, "passwordEdit", "pass1");
    Click(*dialog, "loginButton");
    clock_.RunAll();
    // Seven looks again, as with no reply at all: an exchange that has ended with nothing readable
    // does not shorten the wait, and a later look may still try it.
    EXPECT_EQ(ScheduleDelays().size(), 7u);
    EXPECT_TRUE(dialog->logged_in());
    EXPECT_EQ(app::g_cloudOnline, 0);
}

// Being logged in and being closed are two separate moments. The sign-in's answer sets the first,
// while the dialog stays up until the device list request has ended and the save is done.
TEST_F(LoginDialogTest, AcceptedLoginWaitsForTheOtherRequestsAndRemembers) {
    server_.results[LoginRequest::kUserLogin] = "0";
    server_.finished[LoginRequest::kRemoteInfo] = false;
    auto dialog = Open();
    Type(*dialog, "userEdit", "user1");
    Type(*dialog, "passwordEdit", "a long password of more than forty-nine characters, kept whole");
    Child<controls::CMyButton>(*dialog, "rememberPassword")->SetChecked(true);
    Click(*dialog, "loginButton");
    // A single step rather than RunAll, so that the state between the accepted reply and the end
    // of the device list can be checked.
    clock_.Step();  // the first look at 3 s finds the reply
    EXPECT_TRUE(dialog->logged_in());
    EXPECT_TRUE(dialog->isVisible());  // the device list is still coming
    server_.finished[LoginRequest::kRemoteInfo] = true;
    clock_.RunAll();  // and the remembered login is stored by its worker
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(app::g_cloudMode, 1);
    EXPECT_EQ(app::g_cloudOnline, 1);
    EXPECT_EQ(app::g_userPwd, "a long password of more than forty-nine characters, kept whole");

    const RememberedLogin remembered = LoadRememberedLogin();
    EXPECT_EQ(remembered.counter, 1);
    EXPECT_EQ(remembered.user, "user1");
    // Only the remembered copy is cut, to kRememberedValueChars; the password in g_userPwd,
    // checked above, keeps its full length for the session.
    EXPECT_EQ(remembered.password, app::g_userPwd.substr(0, kRememberedValueChars));
    // Never in the clear on disk.
    EXPECT_EQ(test_support::read_text(DataFile("user.xin")).find("forty-nine"), std::string::npos);
}

// The remembered login's save refused its worker is asked for again while
// the dialog waits to end, on line and in the offline fallback.
class LoginSaveRefused : public LoginDialogTest, public ::testing::WithParamInterface<bool> {};

// The parameter is true for an accepted sign-in and false for the offline fallback, since the
// login is saved on both paths and each must survive the refusal.
TEST_P(LoginSaveRefused, TheLoginIsRememberedOnceAThreadIsGiven) {
    REQUIRE_THREAD_REFUSAL();
    const bool online = GetParam();
    // The explicit optional gives both arms a common type. Without a readable result the attempt
    // runs through all its looks and ends offline.
    server_.results[LoginRequest::kUserLogin] =
        online ? std::optional<std::string>("0") : std::nullopt;
    // The dialog is opened and the login pressed before threads are refused, so the refusal falls
    // on the save and not on the start of the attempt.
    auto dialog = Open();
    Type(*dialog, "userEdit", "user1");
    Type(*dialog, "passwordEdit", "pass1");
    Child<controls::CMyButton>(*dialog, "rememberPassword")->SetChecked(true);
    Click(*dialog, "loginButton");
    {
        // Lives only for this block. Threads are given again when it closes, and the RunAll after
        // it is where the repeated save must succeed and let the dialog end.
        test_support::ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // The looks up to the one that ends the login and saves it.
        for (int look = 0; look < (online ? 1 : 1 + kReplyPolls); ++look)
            ASSERT_TRUE(clock_.Step());
    }
    // The dialog must still be waiting here with its save pending. Had it closed on the first
    // refusal, nothing would be left to ask again and the remembered login would be missing below.
    clock_.RunAll();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->logged_in());
    EXPECT_EQ(app::g_cloudOnline, online ? 1 : 0);
    const RememberedLogin remembered = LoadRememberedLogin();
    EXPECT_EQ(remembered.counter, 1);
    EXPECT_EQ(remembered.password, "pass1");
}

// Bool yields false and true, so the test runs once for the fallback and once on line.
INSTANTIATE_TEST_SUITE_P(OnLineAndOffline, LoginSaveRefused, ::testing::Bool());

// One refused sign-in: the server's result, the keys of the notice's text and caption, and whether
// the password field is emptied by it.
struct RefusalCase {
    const char* result;
    const char* text_key;
    const char* caption_key;
    bool password_emptied;
};

TEST_F(LoginDialogTest, EachRefusalShowsItsTextAndLeavesTheDialogUsable) {
    // Only result 2, the wrong password, empties the password field. The last row is a code with
    // no text of its own, which gets the general words for a login that cannot be made.
    const RefusalCase cases[] = {
        {"2", "LoginDlg.PwdWrong", "LoginDlg.Login", true},
        {"User not exists!", "LoginDlg.CntLogin", "LoginDlg.Login", false},
        {"The user is not active!", "LoginDlg.StopServer", "LoginDlg.Login", false},
        {"The higher authority manager serves already expired!", "Login.ErErLgnFail",
         "Login.ErErLgnFail", false},
        {"7", "LoginDlg.CntLogin", "LoginDlg.Login", false}};
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.result);
        const size_t notices_before = notices_.count();
        // Cleared per case because the counts below are absolute: 4 requests for the refused
        // attempt and 4 for the next make 8, and index 4 is the second attempt's sign-in.
        server_.started.clear();
        server_.results[LoginRequest::kUserLogin] = c.result;
        auto dialog = Open();
        Type(*dialog, "userEdit", "user1");
        Type(*dialog, "passwordEdit", "pass1");
        Click(*dialog, "loginButton");
        clock_.RunAll();
        // Compared with the count before the case, as notices add up across the loop; one refusal
        // must give exactly one notice.
        ASSERT_EQ(notices_.count(), notices_before + 1);
        EXPECT_EQ(LastText(), Text(c.text_key));
        EXPECT_EQ(notices_.last().caption, Text(c.caption_key));
        EXPECT_EQ(Child<QLineEdit>(*dialog, "passwordEdit")->text().isEmpty(), c.password_emptied);
        EXPECT_EQ(Child<QLineEdit>(*dialog, "userEdit")->text(), "user1");
        EXPECT_FALSE(dialog->logged_in());
        EXPECT_FALSE(dialog->login_in_progress());
        EXPECT_TRUE(dialog->isEnabled());
        EXPECT_TRUE(dialog->isVisible());

        // Pressing login again sends a new request.
        Type(*dialog, "passwordEdit", "pass2");
        Click(*dialog, "loginButton");
        ASSERT_EQ(server_.started.size(), 8u);
        EXPECT_EQ(server_.started[4].values[1], "pass2");
        // Lets the second attempt run to its end before the dialog goes out of scope and the next
        // case changes the reply.
        clock_.RunAll();
    }
}

// Exactly one field is missing each time. With both empty there is nothing to refuse, since that
// is the local login tested next.
TEST_F(LoginDialogTest, MissingFieldsAreRefusedWithoutARequest) {
    auto dialog = Open();
    Type(*dialog, "userEdit", "user1");
    Click(*dialog, "loginButton");
    EXPECT_EQ(LastText(), Text("LoginDlg.PassNotNull"));
    Type(*dialog, "userEdit", "");
    Type(*dialog, "passwordEdit", "pass1");
    Click(*dialog, "loginButton");
    EXPECT_EQ(LastText(), Text("LoginDlg.UserNotNull"));
    EXPECT_TRUE(server_.started.empty());
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_FALSE(dialog->login_in_progress());
}

TEST_F(LoginDialogTest, BothFieldsEmptyIsALocalLoginAtOnce) {
    auto dialog = Open();
    // With both fields empty the local-login button stands in for login.
    EXPECT_FALSE(Child<QPushButton>(*dialog, "loginButton")->isVisible());
    Click(*dialog, "localLoginButton");
    EXPECT_TRUE(server_.started.empty());
    // The dialog ends once the LAN search has written the local list.
    EXPECT_TRUE(dialog->isVisible());
    // This runs the LAN search the local login waits for; the dialog closes only after it, so
    // whoever opened it finds the list file already written.
    clock_.RunAll();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(std::filesystem::exists(DataFile("unrduan.xsf")));
    EXPECT_TRUE(dialog->logged_in());
    EXPECT_EQ(app::g_cloudMode, 0);
    EXPECT_EQ(app::g_cloudOnline, 0);
}

TEST_F(LoginDialogTest, ClosingDuringALoginCancelsItsRequestsAndItsTimers) {
    server_.finished[LoginRequest::kUserLogin] = false;
    auto dialog = Open();
    Type(*dialog, "userEdit", "user1");
    Type(*dialog, "passwordEdit", "pass1");
    Click(*dialog, "loginButton");
    dialog->reject();
    // At least one, since the test asks that the close reaches the server's requests and leaves
    // open how many separate cancels that takes.
    EXPECT_GE(server_.cancelled, 1);
    // The late timer belongs to an attempt that is over.
    clock_.RunAll();
    EXPECT_FALSE(dialog->logged_in());
    // The sign-in never ended, so if the old looks still counted they would run out and take the
    // offline fallback, which sets this flag to 0. A value of 1 shows they did nothing.
    EXPECT_EQ(app::g_cloudOnline, 1);
}

TEST_F(LoginDialogTest, DemoLoginUsesTheDemoAccountAndRemembersNothing) {
    server_.results[LoginRequest::kUserLogin] = "0";
    auto dialog = Open();
    Click(*dialog, "demoButton");
    // One request fewer than a normal sign-in: the demonstration account does not ask for the
    // storage services.
    ASSERT_EQ(server_.started.size(), 3u);
    const DemoAccount demo = DemoAccountSettings();
    EXPECT_EQ(server_.started[0].values, (std::vector<std::string>{demo.user, demo.password}));
    clock_.RunAll();
    EXPECT_TRUE(dialog->logged_in());
    EXPECT_EQ(app::g_demoAccount, 1);
    EXPECT_EQ(app::g_cloudOnline, 1);
    EXPECT_EQ(app::g_cloudMode, 1);
    // A remembered demonstration account would fill the fields at the next start and stand in the
    // place of the person's own login.
    EXPECT_TRUE(LoadRememberedLogin().user.empty());
}

// The same silence that takes a normal login offline is a failure here: the demonstration has no
// offline form, so the dialog says it cannot log in and stays usable.
TEST_F(LoginDialogTest, DemoLoginWithoutAReplyCannotLogIn) {
    server_.finished[LoginRequest::kUserLogin] = false;
    auto dialog = Open();
    Click(*dialog, "demoButton");
    clock_.RunAll();
    EXPECT_EQ(LastText(), Text("LoginDlg.CntLogin"));
    EXPECT_FALSE(dialog->logged_in());
    EXPECT_EQ(app::g_demoAccount, 0);
    EXPECT_TRUE(dialog->isEnabled());
}

TEST_F(LoginDialogTest, RememberedLoginFillsTheFields) {
    // Saved before the dialog is made, because the fields are filled as it opens. The block below
    // ends the first dialog before the second login is saved.
    SaveLogin(true, "user1", "secret");
    {
        auto dialog = Open();
        EXPECT_EQ(Child<QLineEdit>(*dialog, "userEdit")->text(), "user1");
        EXPECT_EQ(Child<QLineEdit>(*dialog, "passwordEdit")->text(), "secret");
        EXPECT_TRUE(Child<controls::CMyButton>(*dialog, "rememberPassword")->Checked());
        EXPECT_TRUE(Child<QPushButton>(*dialog, "loginButton")->isVisible());
        EXPECT_FALSE(Child<QPushButton>(*dialog, "localLoginButton")->isVisible());
    }
    // With remembering off the name is still kept but the password passed in is not, so the next
    // dialog shows user2 and an empty password field.
    SaveLogin(false, "user2", "secret");
    auto dialog = Open();
    EXPECT_EQ(Child<QLineEdit>(*dialog, "userEdit")->text(), "user2");
    EXPECT_TRUE(Child<QLineEdit>(*dialog, "passwordEdit")->text().isEmpty());
    EXPECT_FALSE(Child<controls::CMyButton>(*dialog, "rememberPassword")->Checked());
}

TEST_F(LoginDialogTest, RegisterPanelBlocksEnterAndHidesTheLoginButtons) {
    auto dialog = Open();
    // Both fields are filled so that Enter would start a login if the panel did not block it; the
    // same key after registerCancel starts the 4 requests and proves that.
    Type(*dialog, "userEdit", "user1");
    Type(*dialog, "passwordEdit", "pass1");
    QTest::mouseClick(Child<LinkLabel>(*dialog, "registerLink"), Qt::LeftButton);
    EXPECT_TRUE(dialog->register_open());
    EXPECT_FALSE(Child<QPushButton>(*dialog, "loginButton")->isVisible());
    EXPECT_FALSE(Child<QPushButton>(*dialog, "localLoginButton")->isVisible());
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_TRUE(server_.started.empty());
    Click(*dialog, "registerCancel");
    EXPECT_FALSE(dialog->register_open());
    EXPECT_TRUE(Child<QPushButton>(*dialog, "loginButton")->isVisible());
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(server_.started.size(), 4u);
}

// A screen reader (and a program that drives the client over the
// accessibility bus) sees each link as a link named by its words, and its
// press action opens the link's panel.
TEST_F(LoginDialogTest, TheLinksAreLinksThatAPressActionFollows) {
    // Pairs each link with the member function that tells whether its panel is open, so one loop
    // can check both.
    struct Link {
        const char* name;
        const char* text_key;
        bool (LoginDialog::*open)() const;
    };
    const Link links[] = {
        {"registerLink", "Login.ErErRegist", &LoginDialog::register_open},
        {"forgotPasswordLink", "Login.ErErForPwd", &LoginDialog::find_password_open}};
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        // A new dialog for each link, so that a panel opened by the first cannot affect the
        // second.
        auto dialog = Open();
        QAccessibleInterface* face =
            QAccessible::queryAccessibleInterface(Child<LinkLabel>(*dialog, link.name));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Link);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), Text(link.text_key));
        QAccessibleActionInterface* actions = face->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Goes through the accessibility interface alone, with no mouse event, so the link must
        // answer the action by itself.
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(((*dialog).*link.open)());
    }
}

// One set of register fields and the key of the text that refuses it.
struct RegisterCase {
    const char* email;
    const char* password;
    const char* again;
    const char* text_key;
};

TEST_F(LoginDialogTest, RegisterRefusesBadFieldsBeforeAnyRequest) {
    // Each row fails one check and passes those of the rows above it, so the order of checks
    // matters. The five-character ab1c2 is refused though it mixes letters and digits, and 123456
    // is long enough but all digits; abc123 passes both.
    const RegisterCase cases[] = {{"", "abc123", "abc123", "Login.ErErName"},
                                  {"a@bc", "abc123", "abc123", "Login.ErErMail"},
                                  {"a@b.c", "", "", "Login.ErErPwd"},
                                  {"a@b.c", "abc123", "abc124", "Login.ErErPwdErr"},
                                  {"a@b.c", "ab1c2", "ab1c2", "LoginLine.PwdTypes"},
                                  {"a@b.c", "123456", "123456", "LoginLine.PwdAllNum"}};
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.text_key);
        auto dialog = Open();
        OpenRegister(*dialog, c.email, c.password, c.again);
        Click(*dialog, "registerOk");
        EXPECT_EQ(LastText(), Text(c.text_key));
        EXPECT_EQ(notices_.last().caption, Text("Main.SmallTishTitle"));
        EXPECT_TRUE(server_.started.empty());
    }
}

// A new account is not signed in by itself: the panel closes, its address and password are put in
// the login fields, and Enter works again so that one key press signs in.
TEST_F(LoginDialogTest, RegisteredAccountFillsTheLoginPanel) {
    server_.results[LoginRequest::kRegister] = "0";
    auto dialog = Open();
    OpenRegister(*dialog, "new@example.com", "abc123", "abc123");
    Click(*dialog, "registerOk");
    ASSERT_EQ(server_.started.size(), 1u);
    EXPECT_EQ(server_.started[0].request, LoginRequest::kRegister);
    EXPECT_EQ(server_.started[0].values, (std::vector<std::string>{"new@example.com", "abc123"}));
    clock_.RunAll();
    EXPECT_EQ(LastText(), Text("Login.ErErRegSuc"));
    EXPECT_FALSE(dialog->register_open());
    EXPECT_FALSE(dialog->enter_blocked());
    EXPECT_EQ(Child<QLineEdit>(*dialog, "userEdit")->text(), "new@example.com");
    EXPECT_EQ(Child<QLineEdit>(*dialog, "passwordEdit")->text(), "abc123");
}

// A code the server sent is a refusal and is reported as one. Without a readable answer the
// account may or may not have been made, so the text says unconfirmed, not failed. The panel stays
// open in each case so the person can try again.
TEST_F(LoginDialogTest, RegisterReplies) {
    for (const auto& [reply, key] : std::vector<std::pair<std::optional<std::string>, const char*>>{
             {"1", "Login.MailErr"},
             {"9", "Login.ErErRegFail"},
             {"", "Login.RegUnconfirmed"},
             {std::nullopt, "Login.RegUnconfirmed"}}) {
        server_.results[LoginRequest::kRegister] = reply;
        auto dialog = Open();
        OpenRegister(*dialog, "new@example.com", "abc123", "abc123");
        Click(*dialog, "registerOk");
        clock_.RunAll();
        EXPECT_EQ(LastText(), Text(key));
        EXPECT_TRUE(dialog->register_open());
    }
}

// As with registering, a readable refusal and an unknown outcome get different texts, and neither
// closes the panel.
TEST_F(LoginDialogTest, FindPasswordReplies) {
    for (const auto& [reply, key] : std::vector<std::pair<std::optional<std::string>, const char*>>{
             {"1", "LoginDlg.TTSFindPwd"},
             {"", "Login.FindPwdUnconfirmed"},
             {std::nullopt, "Login.FindPwdUnconfirmed"}}) {
        server_.results[LoginRequest::kFindPassword] = reply;
        auto dialog = Open();
        dialog->OpenFindPasswordPanel();
        Type(*dialog, "findPasswordEmail", "a@b.c");
        Click(*dialog, "findPasswordOk");
        clock_.RunAll();
        EXPECT_EQ(LastText(), Text(key));
        EXPECT_TRUE(dialog->find_password_open());
    }
}

// A panel's answer is the server's change or its refusal: it is waited for
// to the exchange's own end, however long that takes, the dialog held and
// the wait box shown meanwhile.
TEST_F(LoginDialogTest, APanelWaitsForItsExchangesOwnEnd) {
    const struct {
        LoginRequest request;
        const char* success_key;
    } panels[] = {{LoginRequest::kRegister, "Login.ErErRegSuc"},
                  {LoginRequest::kFindPassword, "Login.SendMail"}};
    for (const auto& panel : panels) {
        SCOPED_TRACE(static_cast<int>(panel.request));
        server_.results[panel.request] = "0";
        server_.finished[panel.request] = false;
        auto dialog = Open();
        if (panel.request == LoginRequest::kRegister) {
            OpenRegister(*dialog, "new@example.com", "abc123", "abc123");
            Click(*dialog, "registerOk");
        } else {
            dialog->OpenFindPasswordPanel();
            Type(*dialog, "findPasswordEmail", "a@b.c");
            Click(*dialog, "findPasswordOk");
        }
        // Counted after the press and before any step, so the first check finds no notice during
        // the wait and the second finds exactly one for the answer.
        const size_t notices = notices_.count();
        // Ten seconds of looks, far past the three seconds and six looks a
        // reply was once given.
        for (int look = 0; look < 10000 / kFinishPollMs; ++look)
            ASSERT_TRUE(clock_.Step()) << "the dialog stopped waiting at look " << look;
        EXPECT_EQ(notices_.count(), notices) << LastText();
        EXPECT_FALSE(dialog->isEnabled());
        EXPECT_NE(ShownWaitBox(*dialog), nullptr);
        // Ending the exchange is the only thing changed, so the notice, the enabled dialog and the
        // hidden box that follow are all owed to it.
        server_.finished[panel.request] = true;
        clock_.RunAll();
        ASSERT_EQ(notices_.count(), notices + 1);
        EXPECT_EQ(LastText(), Text(panel.success_key));
        EXPECT_TRUE(dialog->isEnabled());
        EXPECT_EQ(ShownWaitBox(*dialog), nullptr);
        server_.finished.erase(panel.request);
    }
}

// After a refused sign-in the refused attempt's requests are ended at
// once. A press that comes while one of them is still ending (its device
// list out) is kept, the dialog held and, after a second, the wait box
// shown; once they have ended their replies are removed and the press
// starts its attempt. Closed meanwhile, the dialog starts nothing.
TEST_F(LoginDialogTest, APressAfterARefusedSignInIsKeptUntilTheRefusedRequestsHaveEnded) {
    using Requests = std::vector<LoginRequest>;
    // Must stay in the enum's ascending order, because the cancelled requests are sorted and
    // compared with this list as a whole.
    const Requests sign_in = {LoginRequest::kUserLogin, LoginRequest::kRemoteInfo,
                              LoginRequest::kStorageType, LoginRequest::kStorageServices};
    // One kind of press made while the refused attempt is still ending, with the requests it must
    // start once that is over. A case with closed set closes the dialog before then and must start
    // none.
    const struct {
        const char* name;
        std::function<void(LoginDialog&)> press;
        Requests started;
        const char* box_key;  // the wait box's words; none when null
        bool closed = false;
    } cases[] = {
        {"sign in",
         [](LoginDialog& d) {
             // The wrong-password refusal has emptied the field, so it has to be typed again
             // before the login can be pressed.
             Type(d, "passwordEdit", "pass1");
             Click(d, "loginButton");
         },
         sign_in, "Login.OnLine"},
        {"demo", [](LoginDialog& d) { Click(d, "demoButton"); },
         Requests(sign_in.begin(), sign_in.end() - 1), "Login.Demo"},
        {"register",
         [](LoginDialog& d) {
             OpenRegister(d, "new@example.com", "abc123", "abc123");
             Click(d, "registerOk");
         },
         {LoginRequest::kRegister},
         nullptr},
        {"find password",
         [](LoginDialog& d) {
             d.OpenFindPasswordPanel();
             Type(d, "findPasswordEmail", "a@b.c");
             Click(d, "findPasswordOk");
         },
         {LoginRequest::kFindPassword},
         nullptr},
        {"local sign-in",
         [](LoginDialog& d) {
             // The refusal has already emptied the password, so clearing the name leaves both
             // fields empty and brings up the local-login button.
             Type(d, "userEdit", "");
             Click(d, "localLoginButton");
         },
         {},
         "Login.OnLine"},
        {"closed while kept",
         [](LoginDialog& d) {
             Type(d, "passwordEdit", "pass1");
             Click(d, "loginButton");
         },
         {},
         "Login.OnLine",
         true},
    };
    const char* const refused_replies[] = {"login.xsf", "rduan.xsf", "OpenState.xsf",
                                           "PlatServices.xsf"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.started.clear();
        server_.cancelled_requests.clear();
        server_.results[LoginRequest::kUserLogin] = "2";
        auto dialog = Open();
        Type(*dialog, "userEdit", "user1");
        Type(*dialog, "passwordEdit", "wrong");
        Click(*dialog, "loginButton");
        // The list's request is out, and its worker marks it so, as the
        // other requests store their replies.
        app::g_remoteInfoBusy = 1;
        for (const char* name : refused_replies)
            test_support::write_text(DataFile(name), "<SPPacket><Result>2</Result></SPPacket>");
        const size_t notices = notices_.count();
        ASSERT_TRUE(clock_.Step());
        ASSERT_EQ(notices_.count(), notices + 1);
        ASSERT_EQ(LastText(), Text("LoginDlg.PwdWrong"));
        // A copy, since the order of cancelling is not part of the rule and the server's own
        // record should not be rearranged.
        Requests ended = server_.cancelled_requests;
        std::sort(ended.begin(), ended.end());
        EXPECT_EQ(ended, sign_in) << "the refused attempt's requests are ended at once";

        // Changed only now, after the refusal has been seen, so that the kept press meets an
        // accepted sign-in.
        server_.results[LoginRequest::kUserLogin] = "0";
        // Marks where the refused attempt's requests end in the record; whatever is added past
        // this index belongs to the kept press.
        const size_t started = server_.started.size();
        c.press(*dialog);
        EXPECT_EQ(server_.started.size(), started) << "nothing starts beside the list's request";
        EXPECT_FALSE(dialog->isEnabled()) << "the press is kept, the dialog held";
        // As many looks as fit in kKeptPressBoxMs, which is when a press still being kept must
        // have brought up its wait box.
        for (int look = 0; look < kKeptPressBoxMs / kFinishPollMs; ++look)
            ASSERT_TRUE(clock_.Step());
        const QDialog* box = ShownWaitBox(*dialog);
        if (c.box_key) {
            ASSERT_NE(box, nullptr) << "a kept press that lasts says the dialog works";
            EXPECT_EQ(box->accessibleName().toStdString(), Text(c.box_key));
        }
        // Closed while the list request still counts as out. Clearing the flag afterwards would
        // release a kept press, so the empty list of new requests shows that closing dropped it.
        if (c.closed) dialog->reject();
        app::g_remoteInfoBusy = 0;  // the refused attempt's list request has ended
        clock_.RunAll();
        Requests now;
        // Reads only the requests added since the press, in the order they started; the order is
        // compared too.
        for (size_t i = started; i < server_.started.size(); ++i)
            now.push_back(server_.started[i].request);
        EXPECT_EQ(now, c.started);
        EXPECT_EQ(ShownWaitBox(*dialog), nullptr);
        if (c.closed) {
            EXPECT_FALSE(dialog->logged_in());
            // The closed dialog begins no new attempt, so the checks below on the old replies and
            // on a login do not apply to it.
            continue;
        }
        for (const char* name : refused_replies)
            EXPECT_FALSE(std::filesystem::exists(DataFile(name)))
                << name << " of the refused attempt is never the next one's";
        // The closed case has left the loop body above, so an empty list here means the local
        // sign-in, which needs no server and ends with the cloud mode off.
        if (c.started.empty()) {
            EXPECT_TRUE(dialog->logged_in()) << "the local sign-in";
            EXPECT_EQ(app::g_cloudMode, 0);
        }
    }
}

TEST_F(LoginDialogTest, LongRegisterPasswordShowsTheHintAtEachChange) {
    auto dialog = Open();
    dialog->OpenRegisterPanel();
    QLineEdit* pwd = Child<QLineEdit>(*dialog, "registerPassword");
    pwd->setFocus();
    QTest::keyClicks(pwd, "abcdefghijklmnop");  // 16: no hint yet
    EXPECT_EQ(notices_.count(), 0u);
    // These two keys make the text 17 and then 18 characters long, and each change past 16 gives
    // its own notice, hence 2. The hint does not cut the text, which keeps all 18.
    QTest::keyClicks(pwd, "qr");
    EXPECT_EQ(notices_.count(), 2u);
    EXPECT_EQ(LastText(), Text("SetDevInfo.TiShi"));
    EXPECT_EQ(pwd->text().size(), 18);
}

TEST_F(LoginDialogTest, FindPassword) {
    auto dialog = Open();
    dialog->OpenFindPasswordPanel();
    Type(*dialog, "findPasswordEmail", "a@bc");
    Click(*dialog, "findPasswordOk");
    EXPECT_EQ(LastText(), Text("Login.ErErMail"));
    EXPECT_TRUE(server_.started.empty());

    // The code 5 gets the same words as the 1 tested above, so the refusal's text does not depend
    // on which code was sent.
    server_.results[LoginRequest::kFindPassword] = "5";
    Type(*dialog, "findPasswordEmail", "a@b.c");
    Click(*dialog, "findPasswordOk");
    clock_.RunAll();
    EXPECT_EQ(LastText(), Text("LoginDlg.TTSFindPwd"));
    EXPECT_TRUE(dialog->find_password_open());

    server_.results[LoginRequest::kFindPassword] = "0";
    // Pressed without typing again: a refusal leaves the address in its field, and the second
    // request below carries it.
    Click(*dialog, "findPasswordOk");
    clock_.RunAll();
    EXPECT_EQ(LastText(), Text("Login.SendMail"));
    EXPECT_FALSE(dialog->find_password_open());
    ASSERT_EQ(server_.started.size(), 2u);
    EXPECT_EQ(server_.started[1].values, (std::vector<std::string>{"a@b.c"}));
}

TEST_F(LoginDialogTest, EveryControlHasANameAPersonHears) {
    auto dialog = Open();
    // A failure prints the names of the controls found wanting, joined by commas, so the one to
    // mend is known at once. The check is made again with the register panel open.
    EXPECT_TRUE(controls::ControlsWithoutNames(dialog.get()).isEmpty())
        << controls::ControlsWithoutNames(dialog.get()).join(u',').toStdString();
    dialog->OpenRegisterPanel();
    EXPECT_TRUE(controls::ControlsWithoutNames(dialog.get()).isEmpty())
        << controls::ControlsWithoutNames(dialog.get()).join(u',').toStdString();
}

}  // namespace
}  // namespace corvane::shell
