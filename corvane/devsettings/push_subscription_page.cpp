/*
 * Shows whether push messages are on for the device in one check box and sends the person's clicks
 * to the account server. ShowState keeps the stored state, the box and the note in step; SetBusy
 * then reads the stored state to decide whether the box can be clicked, so it has to be called
 * after ShowState. Reading and changing share one wait object, which is why OnShown and OnClicked
 * first check that it is idle. The reply handlers do nothing once the context is closed.
 */
#include "corvane/devsettings/push_subscription_page.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>

#include "corvane/app/demo_account.h"
#include "corvane/app/program_state.h"
#include "corvane/controls/look.h"
#include "corvane/controls/look_colours.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"

namespace corvane::devsettings {

namespace {

// In this answer "0" stands for on and "1" for off, while OnClicked sends "1" for on and "0" for
// off, so one mapping cannot be reused for the other. Any other result text becomes kRefused, and
// a reply that carries no result becomes kUnknown.
PushSubscriptionPage::State StateOfAnswer(const ReplyOutcome& outcome) {
    using State = PushSubscriptionPage::State;
    if (outcome.answer != ReplyAnswer::kResult) return State::kUnknown;
    if (outcome.result == "0") return State::kSet;
    if (outcome.result == "1") return State::kCleared;
    return State::kRefused;
}

// The server told the state: the box may show it and change it.
bool Known(PushSubscriptionPage::State state) {
    return state == PushSubscriptionPage::State::kSet ||
           state == PushSubscriptionPage::State::kCleared;
}

}  // namespace

PushSubscriptionPage::PushSubscriptionPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kPushMessages, context, parent), wait_(this) {
    // Made before the label and the box, which are its siblings and not its children: Qt stacks
    // later siblings on top, so the frame does not cover the box or take its clicks.
    frame_ = new QGroupBox(lang::GetLangText("DOWN.WarningMsg"), this);
    frame_->setObjectName(QStringLiteral("pushFrame"));
    frame_->setGeometry(80, kPageContentTop + 5, 580, 100);
    frame_->setFont(controls::look::Font(11));
    QLabel* label =
        MakeKeyLabel(this, "DOWN.SendMessage", {110, kPageContentTop + 40, 300, 18}, "pushLabel");
    SetTextColour(label, controls::look::kInk.rgb());
    box_ = new QCheckBox(this);
    box_->setObjectName(QStringLiteral("pushSwitch"));
    box_->setGeometry(420, kPageContentTop + 40, 16, 16);
    NameByKey(box_, "DOWN.SendMessage");
    QLabel* hint =
        MakeKeyLabel(this, "DOWN.SendMessagePex", {110, kPageContentTop + 70, 540, 18}, "pushHint");
    SetTextColour(hint, controls::look::kInkSoft.rgb());
    note_ = MakeKeyLabel(this, "DOWN.PushStateUnread", {80, kPageContentTop + 115, 580, 40},
                         "pushStateNote");
    note_->setWordWrap(true);
    SetTextColour(note_, controls::look::kBad.rgb());
    note_->hide();
    // clicked comes from the person's action and not from setCheckState, so ShowState can redraw
    // the box without sending a change to the server.
    connect(box_, &QCheckBox::clicked, this, &PushSubscriptionPage::OnClicked);
    ShowState(State::kUnknown);
    note_->hide();  // nothing asked yet
    AskState();
}

void PushSubscriptionPage::OnShown() {
    // A state that did not come is asked for again each time the page shows.
    if (!Known(state_) && !wait_.busy()) AskState();
}

void PushSubscriptionPage::SetBusy(bool busy) {
    box_->setEnabled(!busy && Known(state_) && !app::ChangesRefused());
}

void PushSubscriptionPage::ShowState(State state) {
    state_ = state;
    // An undecided box claims neither state.
    box_->setTristate(!Known(state));
    // For a known state tristate is already off here, so a click moves only between checked and
    // unchecked, and the bool that OnClicked receives is the state the person wants.
    box_->setCheckState(state == State::kSet       ? Qt::Checked
                        : state == State::kCleared ? Qt::Unchecked
                                                   : Qt::PartiallyChecked);
    note_->setText(lang::GetLangText(state == State::kRefused ? "DOWN.PushStateRefused"
                                                              : "DOWN.PushStateUnread"));
    note_->setVisible(!Known(state));
}

void PushSubscriptionPage::AskState() {
    SetBusy(true);
    wait_.Start(account::AccountRequest::kClientGetPushInfo, {app::g_userName, device().sn},
                [this](const ReplyOutcome& outcome) {
                    if (context().closed()) return;
                    ShowState(StateOfAnswer(outcome));
                    SetBusy(false);
                    // Compares the check state because isChecked() is also true for a partly
                    // checked box; an unknown or refused state is thus reported as false.
                    emit StateShown(box_->checkState() == Qt::Checked);
                });
}

void PushSubscriptionPage::OnClicked(bool now_set) {
    if (app::ChangesRefused() || wait_.busy() || !Known(state_)) {
        // Qt has already flipped the box when clicked arrives, so the stored state is drawn again.
        ShowState(state_);  // the click changes nothing
        return;
    }
    SetBusy(true);
    wait_.Start(account::AccountRequest::kClientSetPushInfo,
                {app::g_userName, device().sn, now_set ? "1" : "0"},
                [this, now_set](const ReplyOutcome& outcome) {
                    if (context().closed()) return;
                    const ChangeOutcome change = ChangeOutcomeOf(outcome);
                    switch (change) {
                        case ChangeOutcome::kMade:
                            ShowState(now_set ? State::kSet : State::kCleared);
                            break;
                        case ChangeOutcome::kNotMade:
                            // A change that was not made leaves the opposite of what was asked: a
                            // refused switch-on shows the box cleared.
                            ShowState(now_set ? State::kCleared : State::kSet);
                            break;
                        case ChangeOutcome::kUnconfirmed:
                            // The server may have made it: the box shows what it
                            // tells now.
                            ShowState(State::kUnknown);
                            // ShowState has just shown the unread note, but a new read starts on
                            // the next line. If that read brings no state either, its handler
                            // shows the note again.
                            note_->hide();
                            AskState();
                            shell::ShowInfoNotice("DOWN.SETUNCONFIRMED", this);
                            // Leaves before SetBusy(false): the read just started keeps the box
                            // disabled, and its own handler enables it and emits StateShown.
                            return;
                    }
                    SetBusy(false);
                    shell::ShowInfoNotice(
                        change == ChangeOutcome::kMade ? "DOWN.SETSUCCSE" : "DOWN.SETFAILED", this);
                    // isChecked() is enough here, since both ways to this line have shown a known
                    // state.
                    emit StateShown(box_->isChecked());
                });
}

}  // namespace corvane::devsettings
