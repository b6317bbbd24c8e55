// The basic settings page: rename the device on the account server, change
// its password on the device (and record it on the server), and read its
// type and channel count again.
//
// Nothing is kept unless it was accepted: the name only when the server
// took it; the password only when the device took it (the login file and
// the record follow the device; when the server then refuses, the page says
// so). The server's reply is waited for to its exchange's end, the page
// held meanwhile; a reply that did not come or has no Result is said as a
// change that could not be confirmed, never as a refusal. The
// demonstration account changes nothing.
#pragma once

#include <memory>
#include <string>

#include "corvane/devsettings/account_reply_wait.h"
#include "corvane/devsettings/settings_page.h"

class QLabel;
class QLineEdit;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

// Longest name the name edit takes (characters).
inline constexpr int kMaxDeviceNameChars = 64;
// Passwords: the warning above this many characters; the match indicator
// only below it.
inline constexpr int kPasswordWarnChars = 16;

// The channel text sent: "1" for an empty text, "32" when its leading
// number is above 32, else as typed.
std::string ChannelTextToSend(const std::string& typed);

class BasicSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    BasicSettingsPage(SettingsContext& context, QWidget* parent);
    ~BasicSettingsPage() override;

    void OnShown() override;
    void Rename();
    void ChangePassword();
    void Refresh();

    QLineEdit* name_edit() const { return name_; }
    QLineEdit* channel_edit() const { return channels_; }
    QLineEdit* old_password() const { return old_pwd_; }
    QLineEdit* new_password() const { return new_pwd_; }
    QLineEdit* repeat_password() const { return repeat_pwd_; }
    controls::PngButton* rename_button() const { return rename_; }
    controls::PngButton* password_button() const { return change_pwd_; }
    controls::PngButton* refresh_button() const { return refresh_; }
    controls::PngButton* match_indicator() const { return match_; }
    int device_type() const { return device_type_; }
    bool busy() const { return busy_; }
    shell::HeldWaitBox* wait_box() const { return hold_; }

signals:
    // The message key shown at the end of a rename or password change.
    void Finished(QString key);

private:
    using Answered = std::function<void(ChangeOutcome outcome)>;
    // The account server's modify request for the device; `done` with how
    // it ended, on the GUI thread, never once the container has closed.
    void PostModifyDevice(const std::string& name, const std::string& password, Answered done);
    void OnPasswordEdited(QLineEdit* edited);
    void Report(std::string_view key);
    void SetBusy(bool busy);
    void ChangeOnDevice(const std::string& new_password);
    void ChangeFactoryPassword(const std::string& new_password);
    // The device took `new_password`: the login file and the record follow it.
    void KeepDevicePassword(const std::string& new_password);
    void Retest();

    QLineEdit* name_ = nullptr;
    QLabel* channel_label_ = nullptr;
    QLineEdit* channels_ = nullptr;
    controls::PngButton* refresh_ = nullptr;
    controls::PngButton* rename_ = nullptr;
    QLineEdit* old_pwd_ = nullptr;
    QLineEdit* new_pwd_ = nullptr;
    QLineEdit* repeat_pwd_ = nullptr;
    controls::PngButton* match_ = nullptr;
    controls::PngButton* change_pwd_ = nullptr;
    int device_type_ = 0;
    std::string channel_text_ = "1";
    bool busy_ = false;
    shell::HeldWaitBox* hold_ = nullptr;
    AccountReplyWait wait_;
};

}  // namespace corvane::devsettings
