// The login dialog's requests and their schedule: every wait is a timer, a
// reply file is read only once its worker has finished, and a late timer of
// an earlier attempt finds a newer generation and does nothing.
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <utility>

#include "corvane/app/program_state.h"
#include "corvane/controls/my_button.h"
#include "corvane/shell/login/email_rules.h"
#include "corvane/shell/login/login_clock.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/login/login_links.h"
#include "corvane/shell/login/login_store.h"
#include "corvane/shell/login/remembered_login.h"
#include "corvane/shell/shell_text.h"
#include "platform/base/paths.h"
#include "platform/ui/notify.h"

namespace corvane::shell {

namespace {

namespace app = corvane::app;

void RemoveReply(const char* name) {
    std::error_code ec;
    std::filesystem::remove(platform::paths::from_windows(name), ec);
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

std::string LoginDialog::ServerAddress() const {
    const auto entry = servers_.find(kAccountServerEntry);
    return entry == servers_.end() ? std::string() : entry->second.address;
}

void LoginDialog::Message(const char* text_key, const char* caption_key, bool information_icon) {
    platform::ui::Notice notice;
    notice.text = ShellText(text_key).toStdString();
    if (caption_key) notice.caption = ShellText(caption_key).toStdString();
    notice.icon =
        information_icon ? platform::ui::NoticeIcon::kInformation : platform::ui::NoticeIcon::kNone;
    notice.parent = this;
    platform::ui::notify(notice);
}

bool LoginDialog::RestartRefusedCalls() {
    bool still_refused = false;
    for (const auto& call : calls_)
        if (call->Refused() && !call->RestartRefused()) still_refused = true;
    return still_refused;
}

void LoginDialog::CancelRequests() {
    ++generation_;
    login_call_ = nullptr;
    RetireAccountCalls(std::move(calls_));
    calls_.clear();
    attempt_replies_.clear();
    // Those of ended attempts still finishing end off the GUI thread too.
    RetireAccountCalls(std::move(ending_));
    ending_.clear();
}

AccountCall* LoginDialog::StartCall(LoginRequest request) {
    calls_.push_back(make_call_());
    attempt_replies_.push_back(ReplyFileOf(request));
    calls_.back()->Start(request);
    return calls_.back().get();
}

void LoginDialog::EndRequests() {
    ++generation_;
    login_call_ = nullptr;
    for (auto& call : calls_) {
        call->Cancel();
        ending_.push_back(std::move(call));
    }
    calls_.clear();
    ended_replies_.insert(ended_replies_.end(), attempt_replies_.begin(), attempt_replies_.end());
    attempt_replies_.clear();
}

bool LoginDialog::EarlierRequestsEnded() {
    std::erase_if(ending_, [](const auto& call) { return call->Finished(); });
    // A device-list request of anyone else is waited for too: one writer of
    // its reply file at a time.
    return ending_.empty() && app::g_remoteInfoBusy == 0;
}

void LoginDialog::ForgetEndedReplies() {
    for (const std::string& name : ended_replies_) {
        if (!name.empty()) RemoveReply(name.c_str());
    }
    ended_replies_.clear();
}

bool LoginDialog::MayStart(Press press) {
    // A press while an attempt runs, or while one is kept, belongs to it.
    if (attempt_ != Attempt::kNone || panel_request_ != LoginRequest::kNone ||
        kept_press_ != Press::kNone)
        return false;
    if (EarlierRequestsEnded()) {
        ForgetEndedReplies();
        return true;
    }
    kept_press_ = press;
    setEnabled(false);
    const uint64_t generation = generation_;
    clock_->After(kFinishPollMs, this,
                  [this, generation] { LookAtKeptPress(generation, kFinishPollMs); });
    return false;
}

void LoginDialog::LookAtKeptPress(uint64_t generation, int waited_ms) {
    if (generation != generation_) return;
    if (!EarlierRequestsEnded()) {
        if (waited_ms >= kKeptPressBoxMs && !working_box_) {
            const Press press = kept_press_;
            ShowWorking(press == Press::kLogin  ? ShellText("Login.OnLine")
                        : press == Press::kDemo ? ShellText("Login.Demo")
                                                : QString());
        }
        clock_->After(kFinishPollMs, this, [this, generation, waited_ms] {
            LookAtKeptPress(generation, waited_ms + kFinishPollMs);
        });
        return;
    }
    EndWorking();
    setEnabled(true);
    switch (std::exchange(kept_press_, Press::kNone)) {
        case Press::kLogin:
            OnLogin();
            break;
        case Press::kDemo:
            OnDemoLogin();
            break;
        case Press::kRegister:
            OnRegister();
            break;
        case Press::kFindPwd:
            OnFindPwd();
            break;
        case Press::kNone:
            break;
    }
}

void LoginDialog::ShowWorking(const QString& caption) {
    EndWorking();
    working_box_ = OpenWaitBox(this, caption);
}

void LoginDialog::EndWorking() {
    if (!working_box_) return;
    working_box_->done(QDialog::Accepted);
    working_box_->deleteLater();
    working_box_ = nullptr;
}

void LoginDialog::OnLogin() {
    if (!MayStart(Press::kLogin)) return;
    setEnabled(false);
    RemoveReply(".\\rduan.xsf");
    if (user_edit_->text().isEmpty() && pwd_edit_->text().isEmpty()) {
        app::g_cloudMode = 0;
        user_edit_->setEnabled(false);
        pwd_edit_->setEnabled(false);
        app::g_cloudOnline = 0;
        LocalLogin();  // ends the dialog once the list is written
        return;
    }
    user_edit_->setEnabled(true);
    pwd_edit_->setEnabled(true);
    if (in_progress_) {
        setEnabled(true);
        return;
    }
    in_progress_ = true;
    app::g_requestUrl = ServerAddress();
    RemoveReply(".\\login.xsf");
    RemoveReply(".\\ungroup.xsf");
    RemoveReply(".\\unlogin.xsf");

    // One full password everywhere: what the login sends is what the pages
    // send later.
    app::set_login_values(Text(user_edit_), Text(pwd_edit_));

    const char* missing = app::g_requestUser.empty()  ? "LoginDlg.UserNotNull"
                          : app::g_requestPwd.empty() ? "LoginDlg.PassNotNull"
                                                      : nullptr;
    if (missing) {
        Message(missing, nullptr, false);
        in_progress_ = false;
        setEnabled(true);
        return;
    }
    StartLoginRequests(Attempt::kUser);
}

void LoginDialog::OnDemoLogin() {
    if (!MayStart(Press::kDemo)) return;
    setEnabled(false);
    RemoveReply(".\\rduan.xsf");
    app::g_requestUrl = ServerAddress();
    RemoveReply(".\\login.xsf");
    RemoveReply(".\\ungroup.xsf");
    RemoveReply(".\\unlogin.xsf");
    const DemoAccount demo = DemoAccountSettings();
    app::set_login_values(demo.user, demo.password);
    StartLoginRequests(Attempt::kDemo);
}

void LoginDialog::StartLoginRequests(Attempt attempt) {
    CancelRequests();
    attempt_ = attempt;
    const uint64_t generation = generation_;
    login_call_ = StartCall(LoginRequest::kUserLogin);
    StartCall(LoginRequest::kRemoteInfo);
    StartCall(LoginRequest::kStorageType);
    if (attempt == Attempt::kUser) StartCall(LoginRequest::kStorageServices);
    clock_->After(kFirstReplyLookMs, this,
                  [this, generation] { LookForLoginReply(generation, kReplyPolls); });
}

void LoginDialog::LookForLoginReply(uint64_t generation, int polls_left) {
    if (generation != generation_ || !login_call_) return;
    std::optional<std::string> result;
    if (login_call_->Finished()) result = login_call_->Result();
    if (!result && polls_left > 0) {
        RestartRefusedCalls();
        clock_->After(kReplyPollMs, this, [this, generation, polls_left] {
            LookForLoginReply(generation, polls_left - 1);
        });
        return;
    }
    if (attempt_ == Attempt::kDemo) {
        ActOnDemoLogin(result);
    } else if (!result) {
        OfflineFallback();
    } else {
        ActOnUserLogin(result);
    }
}

void LoginDialog::OfflineFallback() {
    // The account server did not answer: work with the devices of the LAN.
    CancelRequests();
    app::g_cloudMode = 0;
    user_edit_->setEnabled(false);
    pwd_edit_->setEnabled(false);
    Remember();
    app::g_cloudOnline = 0;
    in_progress_ = false;
    LocalLogin();  // ends the dialog once the list and the login are stored
}

void LoginDialog::LocalLogin() {
    RemoveReply(".\\unlogin.xsf");
    wait_caption_ = ShellText("Login.Local");
    ShowWaitBox(this, wait_caption_, kLoginWaitTicks);
    // The search blocks for at least its quiet second: its worker writes the
    // list, and the dialog ends once the list is there.
    StartLocalDeviceList(app::g_requestUser);
    logged_in_ = true;
    app::g_cloudMode = 0;
    ++generation_;
    AcceptWhenLocalListWritten(generation_, 0);
}

void LoginDialog::AcceptWhenLocalListWritten(uint64_t generation, int waited_ms) {
    if (generation != generation_) return;
    const bool refused = waited_ms < kFinishLimitMs && RestartRefusedSave();
    if (LocalDeviceListRunning() || saves_pending_ != 0 || refused) {
        clock_->After(kFinishPollMs, this, [this, generation, waited_ms] {
            AcceptWhenLocalListWritten(generation, waited_ms + kFinishPollMs);
        });
        return;
    }
    accept();
}

void LoginDialog::Remember() {
    // The save is flushed to disk: a worker does it, and the dialog ends only
    // once it has (or the finish limit has passed).
    ++saves_pending_;
    save_refused_ = !SaveLoginInBackground(this, remember_box_->Checked(), app::g_requestUser,
                                           app::g_requestPwd, [this](bool) { --saves_pending_; });
}

bool LoginDialog::RestartRefusedSave() {
    if (save_refused_) Remember();
    return save_refused_;
}

void LoginDialog::EndAttempt() {
    logged_in_ = false;
    in_progress_ = false;
    attempt_ = Attempt::kNone;
    setEnabled(true);
}

void LoginDialog::RefuseLogin(const std::string& result, const char* wrong_password_reply) {
    if (result == wrong_password_reply) {
        Message("LoginDlg.PwdWrong", "LoginDlg.Login", false);
        pwd_edit_->clear();
    } else if (result == kResultNotActive) {
        Message("LoginDlg.StopServer", "LoginDlg.Login", false);
    } else if (result == kResultExpired) {
        Message("Login.ErErLgnFail", "Login.ErErLgnFail", false);
    } else {
        Message("LoginDlg.CntLogin", "LoginDlg.Login", false);
    }
}

void LoginDialog::ActOnUserLogin(const std::optional<std::string>& result) {
    const std::string& text = *result;
    if (text == kResultLoggedIn) {
        wait_caption_ = ShellText("Login.OnLine");
        ShowWaitBox(this, wait_caption_, kLoginWaitTicks);
        logged_in_ = true;
        app::g_cloudMode = 1;
        Remember();
        AcceptWhenRequestsStored(generation_, 0);
        return;
    }
    // Refused: what is still out serves nothing, and is ended before the
    // message waits for the person.
    EndRequests();
    RefuseLogin(text, kResultWrongPassword);
    EndAttempt();
}

void LoginDialog::ActOnDemoLogin(const std::optional<std::string>& result) {
    const std::string text = result.value_or(std::string());
    if (text == kResultLoggedIn) {
        wait_caption_ = ShellText("Login.Demo");
        ShowWaitBox(this, wait_caption_, kLoginWaitTicks);
        logged_in_ = true;
        app::g_cloudMode = 1;
        app::g_cloudOnline = 1;
        app::g_demoAccount = 1;
        AcceptWhenRequestsStored(generation_, 0);
        return;
    }
    // For the demonstration account a missing account reads as a wrong
    // password.
    EndRequests();
    RefuseLogin(text, kResultNoUser);
    EndAttempt();
}

void LoginDialog::AcceptWhenRequestsStored(uint64_t generation, int waited_ms) {
    if (generation != generation_) return;
    const bool waiting = waited_ms < kFinishLimitMs;
    const bool calls_refused = waiting && RestartRefusedCalls();
    const bool save_refused = waiting && RestartRefusedSave();
    bool all_finished = saves_pending_ == 0 && !calls_refused && !save_refused;
    for (const auto& call : calls_)
        all_finished = all_finished && call->Finished();
    // The device list and the storage state are what the main window shows
    // first: give them the time to arrive, then go on without them.
    if (!all_finished && waiting) {
        clock_->After(kFinishPollMs, this, [this, generation, waited_ms] {
            AcceptWhenRequestsStored(generation, waited_ms + kFinishPollMs);
        });
        return;
    }
    // A request still on its way stores its reply when it comes: the device
    // list takes it from there.
    login_call_ = nullptr;
    LetAccountCallsFinish(std::exchange(calls_, {}));
    accept();
}

void LoginDialog::OnRegister() {
    const std::string email = Text(reg_email_);
    const std::string pwd = Text(reg_pwd_);
    const char* refused = nullptr;
    if (email.empty()) {
        refused = "Login.ErErName";
    } else if (!IsValidEmail(email)) {
        refused = "Login.ErErMail";
    } else if (pwd.empty()) {
        refused = "Login.ErErPwd";
    } else if (reg_pwd2_->text() != reg_pwd_->text()) {
        refused = "Login.ErErPwdErr";
    } else if (reg_pwd_->text().size() < kMinRegisterPasswordChars) {
        refused = "LoginLine.PwdTypes";
    } else if (IsAllDigits(pwd)) {
        refused = "LoginLine.PwdAllNum";
    }
    if (refused) {
        Message(refused, "Main.SmallTishTitle", true);
        return;
    }
    if (!MayStart(Press::kRegister)) return;
    app::g_requestUrl = ServerAddress();
    app::g_regEmail = email;
    app::g_regPwd = pwd;
    StartPanelRequest(LoginRequest::kRegister);
}

void LoginDialog::OnFindPwd() {
    const std::string email = Text(find_email_);
    if (email.empty() || !IsValidEmail(email)) {
        Message("Login.ErErMail", "Main.SmallTishTitle", true);
        return;
    }
    if (!MayStart(Press::kFindPwd)) return;
    app::g_requestUrl = ServerAddress();
    app::g_findPwdEmail = email;
    StartPanelRequest(LoginRequest::kFindPassword);
}

void LoginDialog::StartPanelRequest(LoginRequest request) {
    CancelRequests();
    panel_request_ = request;
    login_call_ = StartCall(request);
    setEnabled(false);
    // The server's answer is a change it made or refused: it is waited for
    // to the exchange's own end, so a slow answer is never taken for none.
    ShowWorking(QString());
    const uint64_t generation = generation_;
    clock_->After(kFinishPollMs, this, [this, generation] { LookForPanelReply(generation, 0); });
}

void LoginDialog::LookForPanelReply(uint64_t generation, int waited_ms) {
    if (generation != generation_ || !login_call_) return;
    const bool refused = waited_ms < kFinishLimitMs && RestartRefusedCalls();
    if (!login_call_->Finished() || refused) {
        clock_->After(kFinishPollMs, this, [this, generation, waited_ms] {
            LookForPanelReply(generation, waited_ms + kFinishPollMs);
        });
        return;
    }
    const std::optional<std::string> result = login_call_->Result();
    EndWorking();
    setEnabled(true);
    const LoginRequest request = panel_request_;
    panel_request_ = LoginRequest::kNone;
    EndRequests();
    if (request == LoginRequest::kRegister) {
        ActOnRegister(result);
    } else {
        ActOnFindPwd(result);
    }
}

void LoginDialog::ActOnRegister(const std::optional<std::string>& result) {
    // No answer, or one without a result: the server may have made the
    // account all the same.
    if (!result || result->empty()) {
        Message("Login.RegUnconfirmed", "Main.SmallTishTitle", true);
        return;
    }
    const std::string& text = *result;
    if (text == "0") {
        Message("Login.ErErRegSuc", nullptr, false);
        const QString email = reg_email_->text();
        const QString pwd = reg_pwd_->text();
        CloseRegisterPanel();
        user_edit_->setText(email);
        pwd_edit_->setText(pwd);
    } else if (text == "1") {
        Message("Login.MailErr", "Main.SmallTishTitle", true);
    } else {
        Message("Login.ErErRegFail", "Main.SmallTishTitle", true);
    }
}

void LoginDialog::ActOnFindPwd(const std::optional<std::string>& result) {
    // No answer, or one without a result: the mail may have gone all the
    // same.
    if (!result || result->empty()) {
        Message("Login.FindPwdUnconfirmed", "Main.SmallTishTitle", true);
        return;
    }
    if (*result == "0") {
        Message("Login.SendMail", nullptr, false);
        CloseFindPasswordPanel();
    } else {
        Message("LoginDlg.TTSFindPwd", "Main.SmallTishTitle", true);
    }
}

}  // namespace corvane::shell
