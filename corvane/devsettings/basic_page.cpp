/*
 * Builds a page that renames a device and changes its password, and keeps the local copies in step
 * with what was accepted. A change checks its input, holds the page, does its device or server
 * work through callbacks, and ends by releasing the page and emitting Finished. Renaming goes
 * straight to the account server, while a password change starts at the device or at the server,
 * depending on the device's last known state. Both send the device type and channel text that
 * OnShown or Refresh put in place, so the page has to be shown before a change starts.
 */
#include "corvane/devsettings/basic_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <charconv>

#include "corvane/account/account_requests.h"
#include "corvane/account/device_tables.h"
#include "corvane/account/login_file.h"
#include "corvane/app/demo_account.h"
#include "corvane/app/program_state.h"
#include "corvane/controls/look.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/base_info.h"
#include "corvane/devsettings/device_text.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/wait_box.h"
#include "platform/ui/notify.h"

namespace corvane::devsettings {

namespace {

constexpr int kLabelX = 60;
constexpr int kFieldX = 230;
constexpr int kFieldWidth = 220;
// The buttons of both boxes stand in one column, right of the password
// match mark.
constexpr int kMatchX = kFieldX + kFieldWidth + 10;
constexpr int kButtonX = kFieldX + kFieldWidth + 40;
constexpr int kGroupFontPoints = 11;

// States 1 to 3 let ChangePassword talk to the device itself.
bool Reachable(int32_t state) {
    return state >= 1 && state <= 3;
}

// TestPlay results that say the new password did not open the device.
bool RetestFailed(int32_t state) {
    return state == 0 || state == 7 || state == 10 || state == 105;
}

}  // namespace

std::string ChannelTextToSend(const std::string& typed) {
    if (typed.empty()) return "1";
    long n = 0;
    const auto [ptr, ec] = std::from_chars(typed.data(), typed.data() + typed.size(), n);
    // On overflow from_chars leaves n at 0, so the error code has to be tested beside the value.
    // "40" and "40x" both become the maximum, while "8" and text without a leading number fall
    // through and go out as typed.
    if (ptr != typed.data() && (ec == std::errc::result_out_of_range || n > kMaxChannels))
        return std::to_string(kMaxChannels);
    return typed;
}

BasicSettingsPage::BasicSettingsPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kBasicSettings, context, parent),
      hold_(new shell::HeldWaitBox(this)),
      wait_(this) {
    // One box over the whole of a change, the device's part included.
    wait_.set_wait_box(false);
    const QFont group_font = controls::look::Font(kGroupFontPoints);
    auto* name_box = new QGroupBox(lang::GetLangText("Down.ModifyName"), this);
    name_box->setGeometry(40, 40, 640, 130);
    name_box->setFont(group_font);
    auto* pwd_box = new QGroupBox(lang::GetLangText("Down.ModifyPwsd"), this);
    pwd_box->setGeometry(40, 200, 640, 170);
    pwd_box->setFont(group_font);

    PageLabel(this, "SetDev.ModifyName", kLabelX, 70, 160);
    name_ = PageEdit(this, "SetDev.ModifyName", "deviceName", kFieldX, 70, kFieldWidth);
    name_->setMaxLength(kMaxDeviceNameChars);
    name_->setText(QString::fromStdString(device().remote_name));
    rename_ =
        PageButton(this, "\\DownPic\\SureSmall.png", "SetDev.BESok", "renameButton", kButtonX, 68);
    // Both confirm buttons carry the same text, so their accessible names come from the titles of
    // their boxes instead.
    rename_->SetAccessibleKey("Down.ModifyName");
    channel_label_ = PageLabel(this, "SetDev.ChnNum", kLabelX, 110, 160);
    channels_ = PageEdit(this, "SetDev.ChnNum", "channelCount", kFieldX, 110, kFieldWidth);
    channels_->setReadOnly(true);
    refresh_ = PageButton(this, "\\DownPic\\UpDate.png", "DeviceInfo.BESrefresh", "basicRefresh",
                          kButtonX, 108, ButtonFace::kPicture);

    PageLabel(this, "OldPwd.String", kLabelX, 230, 160);
    old_pwd_ = PageEdit(this, "OldPwd.String", "oldPassword", kFieldX, 230, kFieldWidth);
    PageLabel(this, "SetDev.ModifyPswd", kLabelX, 270, 160);
    new_pwd_ = PageEdit(this, "SetDev.ModifyPswd", "newPassword", kFieldX, 270, kFieldWidth);
    PageLabel(this, "SetDevInfo.AgainPwd", kLabelX, 310, 160);
    repeat_pwd_ =
        PageEdit(this, "SetDevInfo.AgainPwd", "repeatPassword", kFieldX, 310, kFieldWidth);
    for (QLineEdit* e : {old_pwd_, new_pwd_, repeat_pwd_})
        e->setEchoMode(QLineEdit::Password);
    // A button used as a picture: no click is connected, and OnPasswordEdited decides when it is
    // visible.
    match_ = PageButton(this, "\\DownPic\\SamePwd.png", "InputPwd.Same", "passwordsMatch", kMatchX,
                        308, ButtonFace::kPicture);
    match_->hide();
    change_pwd_ = PageButton(this, "\\DownPic\\SureSmall.png", "SetDev.BESok", "passwordButton",
                             kButtonX, 308);
    change_pwd_->SetAccessibleKey("Down.ModifyPwsd");

    // Hiding the row does not take the channel count out of the request: PostModifyDevice reads
    // the field whether or not it is visible.
    const bool channels_shown = device().remote_type == 1 || device().channel_count > 1;
    for (QWidget* w : {static_cast<QWidget*>(channel_label_), static_cast<QWidget*>(channels_),
                       static_cast<QWidget*>(refresh_)})
        w->setVisible(channels_shown);
    app::DisableWhileDemo({rename_, change_pwd_});

    connect(rename_, &QPushButton::clicked, this, &BasicSettingsPage::Rename);
    connect(change_pwd_, &QPushButton::clicked, this, &BasicSettingsPage::ChangePassword);
    connect(refresh_, &QPushButton::clicked, this, &BasicSettingsPage::Refresh);
    // textEdited fires for the user's typing but not for clear() or setText(), so code that
    // empties these fields has to see to the match mark itself.
    connect(new_pwd_, &QLineEdit::textEdited, this, [this] { OnPasswordEdited(new_pwd_); });
    connect(repeat_pwd_, &QLineEdit::textEdited, this, [this] { OnPasswordEdited(repeat_pwd_); });
}

BasicSettingsPage::~BasicSettingsPage() = default;

// Loads the two values that PostModifyDevice sends along with a name or password. The type uses
// the same coding as in Refresh: 1 for type 1, 0 for anything else.
void BasicSettingsPage::OnShown() {
    device_type_ = device().remote_type == 1 ? 1 : 0;
    channels_->setText(QString::number(device().ShownChannels()));
}

void BasicSettingsPage::SetBusy(bool busy) {
    busy_ = busy;
    // The two change buttons also depend on ChangesRefused, so ending a hold does not enable them
    // for an account that may change nothing. The edits and the refresh button follow the hold
    // alone.
    const bool usable = !busy && !app::ChangesRefused();
    rename_->setEnabled(usable);
    change_pwd_->setEnabled(usable);
    // Held: nothing the change reads is edited under it.
    for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(old_pwd_),
                       static_cast<QWidget*>(new_pwd_), static_cast<QWidget*>(repeat_pwd_),
                       static_cast<QWidget*>(refresh_)})
        w->setEnabled(!busy);
    if (busy)
        hold_->Hold();
    else
        hold_->Release();
}

// The common end of a change. The page is released first, so it is usable again by the time the
// notice appears and the receivers of Finished run.
void BasicSettingsPage::Report(std::string_view key) {
    SetBusy(false);
    PageNotice(key, this);
    emit Finished(QString::fromLatin1(key.data(), static_cast<int>(key.size())));
}

void BasicSettingsPage::PostModifyDevice(const std::string& name, const std::string& password,
                                         Answered done) {
    const SettingsDevice& d = device();
    // Without an account record there is nothing to modify, and done runs before this call
    // returns. The request carries name and password together, so a caller changing one passes the
    // current value of the other.
    if (d.record < 0) {
        done(ChangeOutcome::kNotMade);
        return;
    }
    // Kept in a member so that Rename later announces the count that was sent: a Refresh already
    // under way can still change the field while the reply is awaited.
    channel_text_ = ChannelTextToSend(channels_->text().trimmed().toStdString());
    // The values go into the body escaped; the password is never logged.
    wait_.Start(
        account::AccountRequest::kPostMfyRemoteReqChannels,
        {app::g_accountUser2, app::g_accountPwd2, d.remote_id, d.view_user, password, name,
         channel_text_, std::to_string(device_type_)},
        [this, done](const ReplyOutcome& outcome) {
            // The container has closed meanwhile: nobody is there to tell.
            if (context().closed()) return;
            done(ChangeOutcomeOf(outcome));
        },
        app::g_accountUrl2);
}

void BasicSettingsPage::Rename() {
    if (busy_ || app::ChangesRefused()) return;
    const std::string name = name_->text().toStdString();
    if (name.empty()) {
        PageNotice("SetDev.DevName", this);
        return;
    }
    if (!IsSingleLine(name)) {
        PageNotice("SetDev.BadName", this);
        return;
    }
    // The checks that return silently or with a notice all come before SetBusy(true); a plain
    // return after it would leave the page held.
    if (device().record < 0) return;
    SetBusy(true);
    PostModifyDevice(name, device().view_pwd, [this, name](ChangeOutcome outcome) {
        if (outcome != ChangeOutcome::kMade) {
            Report(outcome == ChangeOutcome::kNotMade ? "SetDev.MsgFd" : "SetDev.MsgUnconfirmed");
            return;
        }
        context().mutable_device().remote_name = name;
        // The name lives in the context's device and in the account table. The table entry is
        // looked up again now that the reply is in, and may be gone.
        if (account::RemoteInfo* r = account::DeviceAt(device().record, device().sn))
            r->RemoteName = name;
        context().RecordChanged();
        // from_chars leaves the 1 in place when the sent text has no leading number; "8" gives 8.
        int channels = 1;
        std::from_chars(channel_text_.data(), channel_text_.data() + channel_text_.size(),
                        channels);
        context().ChannelsChosen(channels);
        update();
        Report("SetDev.Msg");
    });
}

void BasicSettingsPage::OnPasswordEdited(QLineEdit* edited) {
    if (edited->text().size() > kPasswordWarnChars) PageNotice("SetDevInfo.TiShi", this);
    const QString a = new_pwd_->text();
    // With the limit of 16, two equal passwords of 15 characters show the mark, 16 show neither
    // mark nor warning, and 17 bring the warning.
    match_->setVisible(!a.isEmpty() && a == repeat_pwd_->text() && a.size() < kPasswordWarnChars);
}

void BasicSettingsPage::ChangePassword() {
    if (busy_ || app::ChangesRefused()) return;
    const std::string old_pwd = old_pwd_->text().toStdString();
    const std::string new_pwd = new_pwd_->text().toStdString();
    const std::string repeat = repeat_pwd_->text().toStdString();
    if (old_pwd.empty()) {
        PageNotice("OldPwd.IsNull", this);
        return;
    }
    // Compared with the password held for this device, so a wrong entry is turned down without
    // asking the device or the server.
    if (old_pwd != device().view_pwd) {
        PageNotice("OldPwd.Error", this);
        old_pwd_->clear();
        return;
    }
    if (new_pwd.empty() || repeat.empty()) {
        PageNotice("InputPwd.NotNull", this);
        return;
    }
    if (new_pwd != repeat) {
        PageNotice("MODIFYPWD.TiShi", this);
        new_pwd_->clear();
        repeat_pwd_->clear();
        return;
    }
    if (!IsSingleLine(new_pwd)) {
        PageNotice("SetDev.BadPassword", this);
        return;
    }
    if (device().record < 0) return;
    SetBusy(true);
    // The state picks the route. A reachable device takes the password first and the server is
    // told afterwards; with the factory password state the server goes first and a retest follows.
    const int32_t state = device().state;
    if (Reachable(state)) {
        ChangeOnDevice(new_pwd);
    } else if (state == account::kStateFactoryPassword) {
        ChangeFactoryPassword(new_pwd);
    } else {
        // The device cannot be asked: nothing has taken the password.
        Report("LeftDlg.TOEPwdFail");
    }
}

void BasicSettingsPage::ChangeOnDevice(const std::string& new_password) {
    // The work gets copies of the device and the password and does not capture the page, so it
    // depends on no widget or member.
    const SettingsDevice target = device();
    context().Call<int32_t>(
        [target, new_password](live::FacadeControl* facade, const CancelToken&) {
            // Any result but 0 counts as a failure below, so a missing facade ends there as well.
            if (!facade) return int32_t{-1};
            live::FacadeControl::Session session = facade->Lock();
            TargetDevice(session, target);
            // ModifyPwd takes no arguments: target, user and new password must be set before it,
            // in the same locked session.
            session.SetNewUser(kDeviceAccountName);
            session.SetNewPwd(new_password);
            return session.ModifyPwd();
        },
        [this, new_password](int32_t result) {
            if (result != 0) {
                Report("LeftDlg.TOEPwdFail");
                return;
            }
            // The device has the new password: the login file and the
            // record follow it, whatever the server says next.
            KeepDevicePassword(new_password);
            new_pwd_->clear();
            repeat_pwd_->clear();
            // Clearing the edits by code does not reach OnPasswordEdited, so the mark would
            // otherwise stay beside two empty fields.
            match_->hide();
            PostModifyDevice(device().remote_name, new_password, [this](ChangeOutcome outcome) {
                Report(outcome == ChangeOutcome::kMade      ? "LeftDlg.TOEPwdSuc"
                       : outcome == ChangeOutcome::kNotMade ? "SetDev.PwdServerFail"
                                                            : "SetDev.PwdServerUnconfirmed");
            });
        });
}

// Keeps nothing locally until the server has confirmed. On success the page stays held, and Retest
// is what releases it.
void BasicSettingsPage::ChangeFactoryPassword(const std::string& new_password) {
    PostModifyDevice(device().remote_name, new_password,
                     [this, new_password](ChangeOutcome outcome) {
                         if (outcome != ChangeOutcome::kMade) {
                             Report(outcome == ChangeOutcome::kNotMade ? "LeftDlg.TOEPwdFail"
                                                                       : "SetDev.PwdUnconfirmed");
                             return;
                         }
                         KeepDevicePassword(new_password);
                         Retest();
                     });
}

// Updates the login file, the context's device and the account table together. It has to run
// before Retest, which takes its password from the context's device.
void BasicSettingsPage::KeepDevicePassword(const std::string& new_password) {
    account::LoginFile().SaveDeviceLogin(app::g_accountUser, device().sn, kDeviceAccountName,
                                         new_password);
    context().mutable_device().view_pwd = new_password;
    if (account::RemoteInfo* r = account::DeviceAt(device().record, device().sn))
        r->ViewUserPwd = new_password;
    context().RecordChanged();
}

void BasicSettingsPage::Retest() {
    const SettingsDevice target = device();
    context().Call<int32_t>(
        [target](live::FacadeControl* facade, const CancelToken&) {
            // 0 is one of the values RetestFailed knows. The -1 used in ChangeOnDevice would pass
            // for success here.
            if (!facade) return int32_t{0};
            live::FacadeControl::Session session = facade->Lock();
            session.SetSever1(target.server);
            // The retest names the device by its serial number alone.
            session.Target({target.sn, 0, target.view_user, target.view_pwd});
            return session.TestPlay();
        },
        [this](int32_t state) {
            // Stored whatever the outcome, because the next ChangePassword chooses its route by
            // this state: after a 2 it would go to the device directly.
            context().mutable_device().state = state;
            if (account::RemoteInfo* r = account::DeviceAt(device().record, device().sn))
                r->State = state;
            context().RecordChanged();
            if (RetestFailed(state)) {
                // This notice does not go through Report, so releasing the page and emitting
                // Finished have to be done here.
                SetBusy(false);
                platform::ui::Notice notice;
                notice.text = lang::GetLangTextUtf8("LeftFrameDlg.WEYpwderr");
                notice.parent = this;
                platform::ui::notify(notice);
                emit Finished(QStringLiteral("LeftFrameDlg.WEYpwderr"));
                return;
            }
            Report("LeftDlg.TOEPwdSuc");
        });
}

// Does not hold the page, so the reply may arrive while the user is typing or a change is running.
void BasicSettingsPage::Refresh() {
    const SettingsDevice target = device();
    context().Call<std::string>(
        [target](live::FacadeControl* facade, const CancelToken&) {
            if (!facade) return std::string();
            live::FacadeControl::Session session = facade->Lock();
            TargetDevice(session, target);
            return session.GetDevBaseInfo();
        },
        [this](std::string reply) {
            // Must come before the split: "1" would split into empty fields, and the type would
            // then be reset to 0.
            if (reply == kBaseInfoNotReady || reply.empty()) return;
            const BaseInfoFields f = SplitBaseInfo(reply);
            device_type_ = f[kDeviceType] == "1" ? 1 : 0;
            // An empty count keeps the text already shown, since ChannelTextToSend would turn it
            // into "1".
            if (!f[kChannels].empty())
                channels_->setText(QString::fromStdString(ChannelTextToSend(f[kChannels])));
        });
}

}  // namespace corvane::devsettings
