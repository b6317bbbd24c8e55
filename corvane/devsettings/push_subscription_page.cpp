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
PushSubscriptionPage::PushSubscriptionPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kPushMessages, context, parent), wait_(this) {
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
    connect(box_, &QCheckBox::clicked, this, &PushSubscriptionPage::OnClicked);
    app::DisableWhileDemo({box_});
    AskState();
}

void PushSubscriptionPage::SetBusy(bool busy) {
    box_->setEnabled(!busy && !app::ChangesRefused());
}

void PushSubscriptionPage::AskState() {
    SetBusy(true);
    wait_.Start(account::AccountRequest::kClientGetPushInfo, {app::g_userName, device().sn},
                [this](const ReplyOutcome& outcome) {
                    SetBusy(false);
                    if (outcome.answer == ReplyAnswer::kUnreadable)
                        box_->setChecked(false);
                    else if (outcome.answer == ReplyAnswer::kResult)
                        box_->setChecked(outcome.result == "0");
                    emit StateShown(box_->isChecked());
                });
}

void PushSubscriptionPage::OnClicked(bool now_set) {
    if (app::ChangesRefused()) {
        box_->setChecked(!now_set);
        return;
    }
    SetBusy(true);
    wait_.Start(account::AccountRequest::kClientSetPushInfo,
                {app::g_userName, device().sn, now_set ? "1" : "0"},
                [this, now_set](const ReplyOutcome& outcome) {
                    SetBusy(false);
                    const bool made =
                        outcome.answer == ReplyAnswer::kResult && outcome.result == "0";
                    box_->setChecked(made ? now_set : !now_set);
                    shell::ShowInfoNotice(made ? "DOWN.SETSUCCSE" : "DOWN.SETFAILED", this);
                    emit StateShown(box_->isChecked());
                });
}

}  // namespace corvane::devsettings
