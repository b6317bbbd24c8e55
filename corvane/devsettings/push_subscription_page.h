// The push subscription page: one check box, whether the account receives
// the device's pushed messages. Opening asks the account server
// (ClientGetPushInfo); a click sends the new state (ClientSetPushInfo, Type
// "1" or "0") and keeps it only when the server answers Result "0": any
// other answer, no answer, or an answer without a Result puts the box back.
#pragma once

#include "corvane/devsettings/account_reply_wait.h"
#include "corvane/devsettings/settings_page.h"

class QCheckBox;
class QGroupBox;

namespace corvane::devsettings {

class PushSubscriptionPage : public SettingsPage {
    Q_OBJECT
public:
    PushSubscriptionPage(SettingsContext& context, QWidget* parent);

    // Asks the server for the current state (the page does at creation).
    void AskState();
    // The box was clicked and shows the new state.
    void OnClicked(bool now_set);

    QCheckBox* check_box() const { return box_; }
    AccountReplyWait& reply_wait() { return wait_; }

signals:
    // The state the box shows after a request ended.
    void StateShown(bool set);

private:
    void SetBusy(bool busy);

    QGroupBox* frame_ = nullptr;
    QCheckBox* box_ = nullptr;
    AccountReplyWait wait_;
};

}  // namespace corvane::devsettings
