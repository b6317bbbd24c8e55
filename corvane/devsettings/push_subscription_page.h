// The push subscription page: one check box, whether the account receives
// the device's pushed messages. Opening asks the account server
// (ClientGetPushInfo); a click sends the new state (ClientSetPushInfo, Type
// "1" or "0").
//
// The box shows only a state the server told: a query that did not come,
// or one the server refused, leaves it disabled and undecided with a line
// that says so, and the page asks again when it is shown. A change keeps
// the new state when the server made it and puts the box back when the
// server refused; when the answer did not come or did not say, the page
// says the change could not be confirmed and asks the server for the state.
// While a request is out the box is held.
#pragma once

#include "corvane/devsettings/account_reply_wait.h"
#include "corvane/devsettings/settings_page.h"

class QCheckBox;
class QGroupBox;
class QLabel;

namespace corvane::devsettings {

class PushSubscriptionPage : public SettingsPage {
    Q_OBJECT
public:
    // What the page knows of the subscription.
    enum class State { kUnknown, kRefused, kSet, kCleared };

    PushSubscriptionPage(SettingsContext& context, QWidget* parent);

    void OnShown() override;
    // Asks the server for the current state (the page does at creation).
    void AskState();
    // The box was clicked and shows the new state.
    void OnClicked(bool now_set);

    QCheckBox* check_box() const { return box_; }
    // The line that says the state could not be read.
    QLabel* state_note() const { return note_; }
    State state() const { return state_; }
    AccountReplyWait& reply_wait() { return wait_; }

signals:
    // A request ended and the page is free again; `set`: the box is checked.
    void StateShown(bool set);

private:
    void SetBusy(bool busy);
    void ShowState(State state);

    QGroupBox* frame_ = nullptr;
    QCheckBox* box_ = nullptr;
    QLabel* note_ = nullptr;
    State state_ = State::kUnknown;
    AccountReplyWait wait_;
};

}  // namespace corvane::devsettings
