// The login dialog's panels: password recovery and registration, each a
// change the server makes (a mail sent, an account made). The dialog is
// driven as a person drives it: the panel's link, its fields, its OK; what
// it says is judged against the fault and, for a registration, against what
// the server holds once every request it got has ended (a reply that is
// late, cut or without a result may follow a change the server made).
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "corvane/lang/lang_table.h"
#include "corvane/shell/login/link_label.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/login/login_links.h"
#include "tests/corvane_faces/face_table.h"

namespace faces {

namespace login_pages {
namespace {

using corvane::shell::LoginDialog;

constexpr const char* kRecoveryEmail = "user1@cloudsim.test";
constexpr const char* kNewEmail = "face@cloudsim.test";
constexpr const char* kNewPassword = "face1234";

// The dialog's waits are long (a late reply, the LAN search's quiet
// second): served with sleeps between the rounds of events, so the wait
// keeps no processor busy.
constexpr int kWaitLimitMs = 120000;

bool WaitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kWaitLimitMs);
}

std::string Text(const char* key) {
    return corvane::lang::GetLangTextUtf8(key);
}

struct Panel {
    const char* link;
    const char* ok;
    // Its fields and what a person types there.
    std::vector<std::pair<const char*, const char*>> fields;
    bool (LoginDialog::*open)() const;
};

// Opens the panel as a person does (when it is not open), fills it, presses
// OK and waits for what the dialog says; the words, or nothing.
std::optional<std::string> Press(FaceEnv& env, LoginDialog& dialog, const Panel& panel) {
    if (!(dialog.*panel.open)()) {
        auto* link = dialog.findChild<corvane::shell::LinkLabel*>(panel.link);
        EXPECT_NE(link, nullptr) << panel.link;
        if (!link) return std::nullopt;
        QTest::mouseClick(link, Qt::LeftButton);
    }
    for (const auto& [name, text] : panel.fields)
        dialog.findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
    const size_t before = env.notices().size();
    auto* ok = dialog.findChild<QPushButton*>(panel.ok);
    EXPECT_TRUE(ok && ok->isVisible()) << panel.ok;
    if (!ok) return std::nullopt;
    QTest::mouseClick(ok, Qt::LeftButton);
    if (!WaitUntil([&] { return env.notices().size() > before; })) return std::nullopt;
    return env.notice_texts().at(before);
}

// Every request the server got has ended (a late one makes its change after
// the client gave up on it).
void WaitForTheServer(FaceEnv& env) {
    EXPECT_TRUE(WaitUntil([&] {
        for (const test_support::CloudsimRequest& request : env.sim().requests())
            if (request.server_us == 0) return false;
        return true;
    })) << "cloudsim still answers";
}

bool Registered(FaceEnv& env) {
    const std::optional<std::string> model = env.sim().control("GET", "model");
    EXPECT_TRUE(model.has_value());
    return model && model->find(std::string("\"") + kNewEmail + "\"") != std::string::npos;
}

// The dialog's own LAN search (started when it is made) ends with the check.
void WaitForTheDialogsSearch() {
    EXPECT_TRUE(WaitUntil([] { return !corvane::shell::LocalDeviceListRunning(); }));
}

void CheckRecovery(FaceEnv& env, Expect expect) {
    const Panel panel{"forgotPasswordLink",
                      "findPasswordOk",
                      {{"findPasswordEmail", kRecoveryEmail}},
                      &LoginDialog::find_password_open};
    LoginDialog dialog;
    dialog.show();
    const std::optional<std::string> said = Press(env, dialog, panel);
    ASSERT_TRUE(said.has_value()) << "nothing said";
    switch (expect) {
        case Expect::kAnswer:
            EXPECT_EQ(*said, Text("Login.SendMail"));
            EXPECT_FALSE(dialog.find_password_open());
            break;
        case Expect::kRefusal:
            EXPECT_EQ(*said, Text("LoginDlg.TTSFindPwd"));
            EXPECT_TRUE(dialog.find_password_open());
            break;
        case Expect::kFailure:
        case Expect::kUnconfirmed:
            // The mail may have gone: never that it could not.
            EXPECT_EQ(*said, Text("Login.FindPwdUnconfirmed"));
            EXPECT_TRUE(dialog.find_password_open());
            break;
    }

    env.Heal();
    const std::optional<std::string> healed = Press(env, dialog, panel);
    ASSERT_TRUE(healed.has_value()) << "nothing said once healed";
    EXPECT_EQ(*healed, Text("Login.SendMail")) << "once healed";
    EXPECT_FALSE(dialog.find_password_open());
    WaitForTheDialogsSearch();
}

void CheckRegistration(FaceEnv& env, Expect expect) {
    const Panel panel{"registerLink",
                      "registerOk",
                      {{"registerEmail", kNewEmail},
                       {"registerPassword", kNewPassword},
                       {"registerPasswordAgain", kNewPassword}},
                      &LoginDialog::register_open};
    LoginDialog dialog;
    dialog.show();
    ASSERT_FALSE(Registered(env));
    const std::optional<std::string> said = Press(env, dialog, panel);
    ASSERT_TRUE(said.has_value()) << "nothing said";
    WaitForTheServer(env);
    const bool made = Registered(env);
    switch (expect) {
        case Expect::kAnswer:
            EXPECT_EQ(*said, Text("Login.ErErRegSuc"));
            EXPECT_TRUE(made);
            EXPECT_FALSE(dialog.register_open());
            break;
        case Expect::kRefusal:
            EXPECT_EQ(*said, Text("Login.ErErRegFail"));
            EXPECT_FALSE(made);
            EXPECT_TRUE(dialog.register_open());
            break;
        case Expect::kFailure:
        case Expect::kUnconfirmed:
            EXPECT_EQ(*said, Text("Login.RegUnconfirmed"));
            EXPECT_TRUE(dialog.register_open());
            break;
    }
    // Whatever the fault: never "failed" when the server made the account,
    // never made when it did not.
    if (made) {
        EXPECT_NE(*said, Text("Login.ErErRegFail")) << "the server made the account";
    } else {
        EXPECT_NE(*said, Text("Login.ErErRegSuc")) << "the server made no account";
    }

    env.Heal();
    const std::optional<std::string> healed = Press(env, dialog, panel);
    ASSERT_TRUE(healed.has_value()) << "nothing said once healed";
    // The server's answer now: the account it made under the fault is
    // there already.
    EXPECT_EQ(*healed, Text(made ? "Login.MailErr" : "Login.ErErRegSuc")) << "once healed";
    WaitForTheServer(env);
    EXPECT_TRUE(Registered(env));
    WaitForTheDialogsSearch();
}

}  // namespace
}  // namespace login_pages

std::vector<Face> LoginFaces() {
    using namespace login_pages;
    return {
        {"PasswordRecovery", {"UseFindPwdReq"}, ReplyKind::kChange, CheckRecovery, {}},
        {"Registration", {"UserRegReq"}, ReplyKind::kChange, CheckRegistration, {}},
    };
}

}  // namespace faces
