// The login dialog: a login against the account server (four requests, then
// the login reply read after 3 s and up to six more times 500 ms apart), the
// offline fallback when no reply comes, the demonstration login, the local
// login with the devices of the LAN, and the register and find-password
// panels.
//
// Every wait is a timer on the GUI thread (`LoginClock`); requests run on
// their own workers (`AccountCall`), and one whose worker the system refused
// is started again at the next look while the wait lasts. Each attempt has a
// generation number, so a timer or reply of an earlier attempt never acts on
// a newer one; when the dialog ends, running requests are cancelled and left
// to finish off the GUI thread.
//
// One attempt at a time: an attempt that ends without a login (refused,
// failed, a panel's answer read) cancels its requests at once, and a press
// that comes while they are still ending is kept, the dialog held and a
// wait box shown if it lasts, and goes on once they have ended and their
// reply files are gone, so no reply of theirs is read as the new attempt's.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shell/login/account_call.h"
#include "corvane/shell/login/server_map.h"
#include "platform/ui/frameless_place.h"

class QLabel;
class QLineEdit;

namespace corvane::controls {
class CMyButton;
class PngButton;
}  // namespace corvane::controls

namespace corvane::shell {

class LinkLabel;
class LoginClock;

// The waits of a login.
inline constexpr int kFirstReplyLookMs = 3000;
inline constexpr int kReplyPollMs = 500;
inline constexpr int kReplyPolls = 6;
// After a login is accepted the device-list and storage requests still
// running are given this long to store their replies before they are
// cancelled.
inline constexpr int kFinishPollMs = 50;
inline constexpr int kFinishLimitMs = 10000;
// A register password longer than this shows a hint at each change.
inline constexpr int kMaxRegisterPasswordChars = 16;
// Register passwords shorter than this are refused.
inline constexpr int kMinRegisterPasswordChars = 6;
// The wait box during the last step of a login.
inline constexpr int kLoginWaitTicks = 50;
// A press kept while an earlier attempt's requests end shows the wait box
// once it has waited this long.
inline constexpr int kKeptPressBoxMs = 1000;

// The login replies the dialog tells apart.
inline constexpr const char* kResultLoggedIn = "0";
inline constexpr const char* kResultWrongPassword = "2";
inline constexpr const char* kResultNoUser = "User not exists!";
inline constexpr const char* kResultNotActive = "The user is not active!";
inline constexpr const char* kResultExpired =
    "The higher authority manager serves already expired!";

class LoginDialog final : public QDialog {
    Q_OBJECT
public:
    // `clock` and `calls` default to timers and the account server.
    explicit LoginDialog(LoginClock* clock = nullptr, AccountCallFactory calls = {},
                         QWidget* parent = nullptr);
    ~LoginDialog() override;

    // 1 when the dialog ended with a login of any kind.
    bool logged_in() const { return logged_in_; }
    bool login_in_progress() const { return in_progress_; }
    bool register_open() const { return register_open_; }
    bool find_password_open() const { return find_open_; }
    bool enter_blocked() const { return enter_blocked_; }
    const ServerMap& servers() const { return servers_; }

    // The command handlers (the buttons call them).
    void OnLogin();
    void OnDemoLogin();
    void OnRegister();
    void OnFindPwd();
    void OpenRegisterPanel();
    void OpenFindPasswordPanel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    enum class Attempt { kNone = 0, kUser, kDemo };
    enum class Press { kNone = 0, kLogin, kDemo, kRegister, kFindPwd };

    void BuildControls();
    void PlaceControls();
    void SetTexts();
    void LoadImages();
    void PlaceDemoButton();
    void PlaceLinks();
    void ShowLoginPanel(bool shown);
    void ShowRegisterPanel(bool shown);
    void ShowFindPasswordPanel(bool shown);
    void ChooseLoginButton();
    void OnRegisterPasswordEdited(const QString& text);
    void CloseRegisterPanel();
    void CloseFindPasswordPanel();

    // The login's schedule.
    void StartLoginRequests(Attempt attempt);
    void LookForLoginReply(uint64_t generation, int polls_left);
    void ActOnUserLogin(const std::optional<std::string>& result);
    void ActOnDemoLogin(const std::optional<std::string>& result);
    // The message of a refused login; `wrong_password_reply` is the reply
    // that empties the password field.
    void RefuseLogin(const std::string& result, const char* wrong_password_reply);
    void OfflineFallback();
    void LocalLogin();
    void AcceptWhenRequestsStored(uint64_t generation, int waited_ms);
    void AcceptWhenLocalListWritten(uint64_t generation, int waited_ms);
    void EndAttempt();
    void Remember();
    // A save refused its worker is asked for again at each look while the
    // dialog waits to end; true when it still is.
    bool RestartRefusedSave();

    // The panels' single requests: the reply is read once the exchange has
    // ended (its own time-out bounds the wait).
    void StartPanelRequest(LoginRequest request);
    void LookForPanelReply(uint64_t generation, int waited_ms);
    void ActOnRegister(const std::optional<std::string>& result);
    void ActOnFindPwd(const std::optional<std::string>& result);

    // Whether `press` may start its attempt now; when an earlier attempt's
    // requests are still ending it is kept (false) and made once they have.
    bool MayStart(Press press);
    void LookAtKeptPress(uint64_t generation, int waited_ms);
    // The requests of ended attempts have all finished; their reply files
    // are removed then.
    bool EarlierRequestsEnded();
    void ForgetEndedReplies();
    // Ends the attempt's requests at once: their replies serve nothing.
    void EndRequests();
    AccountCall* StartCall(LoginRequest request);
    // The dialog's own wait box, shown until the wait it announces ends.
    void ShowWorking(const QString& caption);
    void EndWorking();

    void Message(const char* text_key, const char* caption_key, bool information_icon);
    void CancelRequests();
    // A request whose thread the system refused is asked for again at each
    // look while the wait for it lasts; true when one is still refused.
    bool RestartRefusedCalls();
    std::string ServerAddress() const;

    LoginClock* clock_;
    std::unique_ptr<LoginClock> own_clock_;
    AccountCallFactory make_call_;
    ServerMap servers_;

    QLineEdit* user_edit_ = nullptr;
    QLineEdit* pwd_edit_ = nullptr;
    controls::CMyButton* remember_box_ = nullptr;
    QLabel* user_label_ = nullptr;
    QLabel* pwd_label_ = nullptr;
    QLabel* remember_label_ = nullptr;
    controls::PngButton* login_button_ = nullptr;
    controls::PngButton* local_button_ = nullptr;
    controls::PngButton* cancel_button_ = nullptr;
    controls::PngButton* demo_button_ = nullptr;
    controls::PngButton* close_button_ = nullptr;
    LinkLabel* register_link_ = nullptr;
    LinkLabel* forgot_link_ = nullptr;

    QLabel* reg_email_label_ = nullptr;
    QLabel* reg_pwd_label_ = nullptr;
    QLabel* reg_pwd2_label_ = nullptr;
    QLineEdit* reg_email_ = nullptr;
    QLineEdit* reg_pwd_ = nullptr;
    QLineEdit* reg_pwd2_ = nullptr;
    QLabel* reg_marks_[3] = {};
    controls::PngButton* reg_ok_ = nullptr;
    controls::PngButton* reg_cancel_ = nullptr;

    QLabel* find_label_ = nullptr;
    QLineEdit* find_email_ = nullptr;
    controls::PngButton* find_ok_ = nullptr;
    controls::PngButton* find_cancel_ = nullptr;

    bool logged_in_ = false;
    bool in_progress_ = false;
    bool register_open_ = false;
    bool find_open_ = false;
    bool enter_blocked_ = false;
    int32_t counter_ = 0;
    // Remembered-login saves still being written by the worker.
    int saves_pending_ = 0;
    bool save_refused_ = false;
    QString wait_caption_;

    Attempt attempt_ = Attempt::kNone;
    LoginRequest panel_request_ = LoginRequest::kNone;
    uint64_t generation_ = 0;
    std::vector<std::unique_ptr<AccountCall>> calls_;
    AccountCall* login_call_ = nullptr;
    // The reply files of the attempt's requests.
    std::vector<std::string> attempt_replies_;
    // Requests of attempts that ended without a login, cancelled and still
    // finishing, and the reply files to remove once they have.
    std::vector<std::unique_ptr<AccountCall>> ending_;
    std::vector<std::string> ended_replies_;
    Press kept_press_ = Press::kNone;
    QPointer<QDialog> working_box_;

    bool dragging_ = false;
    QPoint drag_offset_;
    platform::ui::FramelessPlace place_;
    // Read once: the dialog paints often while the person types.
    QImage background_;
};

}  // namespace corvane::shell
