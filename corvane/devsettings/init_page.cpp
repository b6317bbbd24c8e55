/*
 * Builds the page for three device commands and runs them one at a time. Run asks for
 * confirmation, disables all three buttons and hands the command to a worker through the context;
 * the worker returns a result and a link flag. Back on the page, the buttons are enabled again and
 * InitResultKey turns those two values into the message key that is shown and emitted. kCommands
 * is indexed by InitCommand, so the table and the enum must keep the same order.
 */
#include "corvane/devsettings/init_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "corvane/app/demo_account.h"
#include "corvane/controls/look.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/devsettings/settings_records.h"
#include "corvane/lang/lang_table.h"

namespace corvane::devsettings {

namespace {

struct CommandRow {
    InitCommand command;
    std::string_view label_key;
    std::string_view button_key;
    std::string_view question_key;
    const char* object_name;
    // Measured on the page, not within a group box: 70 and 120 fall in the device box (40 to 180),
    // 250 in the card box (220 to 310).
    int y;
};

// Each button says what it does: these cannot be undone.
constexpr CommandRow kCommands[] = {
    {InitCommand::kRestart, "InitSet.BESreboot", "InitSet.BtnRestart", "Init.Restart",
     "restartButton", 70},
    {InitCommand::kFactoryReset, "InitSet.BEShuifu", "InitSet.BtnReset", "Init.Returns",
     "factoryResetButton", 120},
    {InitCommand::kFormatSd, "InitDevInfo.SDinitIn", "InitDevInfo.SureInit", "Init.SdCards",
     "formatSdButton", 250},
};
constexpr int kGroupFontPoints = 11;
constexpr int kButtonX = 400;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 26;

}  // namespace

// Only a restart or a reset can turn a failure into the restarting message. With link_gone true
// and a result that is neither kWriteDone nor kWriteNoConnection, kRestart gives
// InitSet.Restarting, while kFormatSd gives InitSet.BTTsetfail.
std::string_view InitResultKey(InitCommand command, int32_t result, bool link_gone) {
    if (result == kWriteDone) return "InitSet.BTTsetsuc";
    if (command != InitCommand::kFormatSd && result != kWriteNoConnection && link_gone)
        return "InitSet.Restarting";
    return "InitSet.BTTsetfail";
}

InitialisePage::InitialisePage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kInitialise, context, parent) {
    const QFont group_font = controls::look::Font(kGroupFontPoints);
    auto* device_box = new QGroupBox(lang::GetLangText("InitDevInfo.DevTit"), this);
    device_box->setGeometry(40, 40, 600, 140);
    device_box->setFont(group_font);
    auto* sd_box = new QGroupBox(lang::GetLangText("InitDevInfo.SDinit"), this);
    sd_box->setGeometry(40, 220, 600, 90);
    sd_box->setFont(group_font);
    for (const CommandRow& row : kCommands) {
        PageLabel(this, row.label_key, 70, row.y, 300);
        auto* b = new QPushButton(lang::GetLangText(row.button_key), this);
        b->setObjectName(QString::fromLatin1(row.object_name));
        // In a QDialog, Enter can press an auto-default button, which must not start one of these
        // commands.
        b->setAutoDefault(false);
        b->setGeometry(kButtonX, row.y - 4, std::max(kButtonWidth, b->sizeHint().width()),
                       kButtonHeight);
        // The spoken name and the tooltip say the whole command: the button's
        // one verb does not say what a reset restores.
        b->setAccessibleName(lang::GetLangText(row.label_key));
        b->setToolTip(b->accessibleName());
        buttons_[static_cast<size_t>(row.command)] = b;
        const InitCommand command = row.command;
        connect(b, &QPushButton::clicked, this, [this, command] { Run(command); });
        b->raise();
    }
    app::DisableWhileDemo({buttons_[0], buttons_[1], buttons_[2]});
}

void InitialisePage::Run(InitCommand command) {
    if (running_ || app::ChangesRefused()) return;
    const CommandRow& row = kCommands[static_cast<size_t>(command)];
    if (!PageAsk(row.question_key, this)) return;
    // Set only once the person agrees, so a refused question leaves the buttons as they were. The
    // follow-up below has to clear it, or each later Run returns at its first line.
    running_ = true;
    for (auto* b : buttons_)
        b->setEnabled(false);
    // Copied here so that the worker holds its own value and does not touch the page.
    const SettingsDevice device = this->device();
    struct Outcome {
        int32_t result = kWriteNoConnection;
        bool link_gone = false;
    };
    context().Call<Outcome>(
        [command, device](live::FacadeControl* facade, const CancelToken&) {
            Outcome out;
            // Without a facade the outcome keeps its default, kWriteNoConnection, which is
            // reported as a failure.
            if (!facade) return out;
            if (command == InitCommand::kFormatSd) {
                out.result = facade->Lock().SetSDKFormat();
                return out;
            }
            const int32_t value =
                command == InitCommand::kRestart ? kInitRestart : kInitFactoryReset;
            out.result = WriteRecord(facade, RecordSetter::kInitSet, EncodeInitSet(value));
            // After a success, or with no connection, the link is not asked about and link_gone
            // stays false.
            if (out.result != kWriteDone && out.result != kWriteNoConnection) {
                // Did the command go through and take the device down?
                live::FacadeControl::Session session = facade->Lock();
                TargetDevice(session, device);
                out.link_gone = session.GetDevBaseInfo().empty();
            }
            return out;
        },
        [this, command](Outcome out) {
            running_ = false;
            for (auto* b : buttons_)
                b->setEnabled(true);
            const std::string_view key = InitResultKey(command, out.result, out.link_gone);
            PageNotice(key, this);
            emit Reported(command, QString::fromLatin1(key.data(), static_cast<int>(key.size())));
        });
}

}  // namespace corvane::devsettings
