/*
 * Shows up to three storage services as rows inside one frame, each with a name, its details and
 * an open or closed picture, and sends the request to open storage. LoadServices does the layout:
 * it starts from the one-row state, reads the plan file and then shows what is known, so it can be
 * run again at any time. The constructor, OnShown and both signals of the storage replies lead to
 * it. ApplyForStorage does not change the picture itself; it asks for the states again, and their
 * arrival brings the new picture through LoadServices.
 */
#include "corvane/devsettings/cloud_storage_page.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "corvane/account/device_tables.h"
#include "corvane/account/storage_replies.h"
#include "corvane/app/demo_account.h"
#include "corvane/app/program_state.h"
#include "corvane/controls/look.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/png_button.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"
#include "platform/base/paths.h"

namespace corvane::devsettings {
namespace {

constexpr QRgb kDetailsColour = qRgb(140, 140, 140);
// Rows are children of the page and not of the group box, so their positions are page coordinates
// and start from the frame's own corner.
constexpr int kFrameX = 80;
// Below the page heading, with the room a box title needs.
constexpr int kFrameY = kPageContentTop + 5;
// Three heights match the row step: the third row starts 30 + 2 * 114 = 258 below the frame's top
// and its details box ends at 318, inside the height of 350.
constexpr int kFrameWidth = 580;
// The frame's height by the number of rows shown.
constexpr int kFrameHeights[kStorageServiceRows] = {100, 225, 350};
constexpr int kRowStep = 114;

// Looked up afresh at each use by record and serial number instead of being kept. The callers test
// the result for null, which stands for no record of the device.
const account::RemoteInfo* DeviceRecord(const SettingsDevice& device) {
    return account::DeviceAt(device.record, device.sn);
}

}  // namespace

CloudStoragePage::CloudStoragePage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kCloudStorage, context, parent), wait_(this) {
    // Created before the rows because later siblings lie on top in Qt; made after them, the frame
    // would cover the row widgets and take their clicks.
    frame_ = new QGroupBox(lang::GetLangText("DOWN.ServerType"), this);
    frame_->setObjectName(QStringLiteral("storageFrame"));
    frame_->setGeometry(kFrameX, kFrameY, kFrameWidth, kFrameHeights[0]);
    frame_->setFont(controls::look::Font(11));
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        const int y = kFrameY + 30 + kRowStep * static_cast<int>(i);
        r.caption = new QLabel(this);
        r.caption->setTextFormat(Qt::PlainText);
        r.caption->setObjectName(QStringLiteral("storageName%1").arg(i + 1));
        r.caption->setGeometry(kFrameX + 20, y, 150, 22);
        r.caption->setFont(controls::look::Font(10));
        r.details = new QPlainTextEdit(this);
        r.details->setObjectName(QStringLiteral("storageDetails%1").arg(i + 1));
        r.details->setReadOnly(true);
        r.details->setGeometry(kFrameX + 180, y, 260, 60);
        QPalette p = r.details->palette();
        p.setColor(QPalette::Text, controls::look::kInkSoft);
        r.details->setPalette(p);
        r.details->setAccessibleName(lang::GetLangText("DOWN.ServerType"));
        r.details->verticalScrollBar()->setAccessibleName(lang::GetLangText("DOWN.ServerType"));
        r.details->horizontalScrollBar()->setAccessibleName(lang::GetLangText("DOWN.ServerType"));
        r.state = new controls::PngButton(this);
        r.state->setObjectName(QStringLiteral("storageState%1").arg(i + 1));
        r.state->move(kFrameX + 460, y);
        r.state->SetAccessibleKey("DOWN.StoreApply");
        // Needs the button created just above, since ShowState loads a picture into it. Rows start
        // closed until a device record says otherwise.
        ShowState(r, false);
    }
    // One label serves two messages: inside the frame when the service list is missing, and below
    // it when only the storage states are. LoadServices sets text and place together each time it
    // shows the label.
    not_loaded_ = new QLabel(this);
    not_loaded_->setObjectName(QStringLiteral("storageNotLoaded"));
    not_loaded_->setTextFormat(Qt::PlainText);
    not_loaded_->setWordWrap(true);
    not_loaded_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    not_loaded_->setFont(controls::look::Font(10));
    QPalette quiet = not_loaded_->palette();
    quiet.setColor(QPalette::WindowText, controls::look::kInkSoft);
    not_loaded_->setPalette(quiet);
    not_loaded_->hide();
    // Only the first row's button is connected; the other two are used as pictures and start
    // nothing.
    connect(rows_[0].state, &QPushButton::clicked, this, &CloudStoragePage::ApplyForStorage);
    app::DisableWhileDemo({rows_[0].state, rows_[1].state, rows_[2].state});
    // Taken when they come, whoever asked for them.
    if (account::StorageReplies* replies = account::StorageReplies::instance()) {
        // With the page as receiver, Qt drops both connections when the page is destroyed, so a
        // late reply cannot reach a deleted page.
        connect(replies, &account::StorageReplies::ServicesCame, this,
                &CloudStoragePage::LoadServices);
        connect(replies, &account::StorageReplies::StorageChanged, this,
                &CloudStoragePage::LoadServices);
    }
    // Fills the page from what is already there; without it the rows would stay blank until a
    // reply came or the page was shown.
    LoadServices();
}

void CloudStoragePage::OnShown() {
    // What is known is shown at once, and only replies still owed are asked for. Their arrival
    // runs LoadServices again through the connected signals.
    LoadServices();
    if (account::StorageReplies::Owed()) account::StorageReplies::instance()->Ask();
}

// Flag and picture are set together here so that Row::opened agrees with what the user sees;
// change neither on its own.
void CloudStoragePage::ShowState(Row& row, bool opened) {
    row.opened = opened;
    row.state->LoadSkinPng(opened ? "\\DownPic\\Open.png" : "\\DownPic\\Close.png");
}

void CloudStoragePage::LoadServices() {
    // Back to the one-row layout first, because an earlier run may have left two or three rows and
    // a taller frame. Row 0 is left to the branches below, which show or hide it.
    for (size_t i = 1; i < rows_.size(); ++i) {
        rows_[i].caption->hide();
        rows_[i].details->hide();
        rows_[i].state->hide();
    }
    frame_->setGeometry(kFrameX, kFrameY, kFrameWidth, kFrameHeights[0]);
    // The result has two empty forms: no value means the list could not be had and ends in the
    // message below, while an empty list goes on and keeps the first row's frame.
    const auto services = ReadStorageServices(platform::paths::from_windows(kPlatServicesFile));
    if (!services) {
        // No plan list at all rather than an empty one: the frame says why.
        for (QWidget* w :
             {static_cast<QWidget*>(rows_[0].caption), static_cast<QWidget*>(rows_[0].details),
              static_cast<QWidget*>(rows_[0].state)})
            w->hide();
        not_loaded_->setText(lang::GetLangText("DOWN.ServicesNotLoaded"));
        not_loaded_->setGeometry(kFrameX + 20, kFrameY + 30, kFrameWidth - 40,
                                 kFrameHeights[0] - 40);
        not_loaded_->show();
        return;
    }
    rows_[0].caption->show();
    rows_[0].details->show();
    const account::RemoteInfo* device = DeviceRecord(this->device());
    // Without the states, no row can say whether the device's storage is
    // open: no picture claims it.
    const bool states_had = account::StorageReplies::StatesHad();
    // Guards the indexing of rows_: five services give 3 here, so texts go into three rows,
    // although the later check then leaves only the first one visible.
    const size_t shown = std::min<size_t>(services->size(), rows_.size());
    for (Row& r : rows_)
        ShowState(r, false);
    for (size_t i = 0; i < shown; ++i) {
        const StorageService& s = (*services)[i];
        Row& r = rows_[i];
        r.caption->setText(QString::fromStdString(s.name));
        r.details->setPlainText(QString::fromStdString(s.details));
        if (device) {
            // Rows were all set to closed just before, so kUnchanged leaves the closed picture,
            // not the one from an earlier load. The same holds for every row when there is no
            // device record.
            switch (ServiceStateFor(s, device->ServerTypeID, device->IsOpen)) {
                case ServiceState::kOpened:
                    ShowState(r, true);
                    break;
                case ServiceState::kClosed:
                    ShowState(r, false);
                    break;
                case ServiceState::kUnchanged:
                    break;
            }
        }
    }
    // Row 0's picture depends on the states alone; its caption and details stay visible either
    // way.
    rows_[0].state->setVisible(states_had);
    // One to three services: that many rows in a frame of their height;
    // none or more than three keep the first row alone.
    if (!services->empty() && services->size() <= rows_.size()) {
        // Starts at 1 because row 0 is already visible.
        for (size_t i = 1; i < shown; ++i) {
            rows_[i].caption->show();
            rows_[i].details->show();
            rows_[i].state->setVisible(states_had);
        }
        // Two services take kFrameHeights[1], which is 225. The test for an empty list above
        // matters here too: with shown at 0 the index would wrap around.
        frame_->setGeometry(kFrameX, kFrameY, kFrameWidth, kFrameHeights[shown - 1]);
    }
    not_loaded_->setVisible(!states_had);
    if (!states_had) {
        not_loaded_->setText(lang::GetLangText("DOWN.StorageStateNotLoaded"));
        // Reads the frame's geometry, so it has to come after the frame got its final height;
        // earlier, the text would land on the second row.
        not_loaded_->setGeometry(kFrameX, frame_->geometry().bottom() + 10, kFrameWidth, 60);
    }
}

void CloudStoragePage::ApplyForStorage() {
    // A second click while a request is under way ends here, as does any change the demo account
    // refuses.
    if (app::ChangesRefused() || wait_.busy()) return;
    const account::RemoteInfo* device = DeviceRecord(this->device());
    // Only the exact text "0" lets a request go out; an empty or other value is treated like
    // storage that cannot be applied for.
    if (!device || device->IsOpen != "0") return;
    // Disabled until the reply handler runs, so that the user sees the request is pending.
    rows_[0].state->setEnabled(false);
    wait_.Start(account::AccountRequest::kSetStorageServices,
                {app::g_userName, device->SN, device->ServerTypeID},
                [this](const ReplyOutcome& outcome) {
                    // Comes before any use of the page's widgets: once the settings are closed, no
                    // notice is shown and no signal is sent.
                    if (context().closed()) return;
                    // Enabled again whatever the outcome, so a failed or unconfirmed request can
                    // be repeated.
                    rows_[0].state->setEnabled(true);
                    // A reply that did not come or does not say leaves the
                    // server's doing open: never "failed" for a change it made.
                    const ChangeOutcome change = ChangeOutcomeOf(outcome);
                    // Each outcome has its own language key, and the same key goes to the notice
                    // and to ApplyDone, so a listener learns exactly what was shown.
                    QString key;
                    switch (change) {
                        case ChangeOutcome::kMade:
                            key = QStringLiteral("DOWN.OPENSERVER");
                            break;
                        case ChangeOutcome::kNotMade:
                            key = QStringLiteral("DOWN.OPENFAILED");
                            break;
                        case ChangeOutcome::kUnconfirmed:
                            key = QStringLiteral("DOWN.OPENUNCONFIRMED");
                            break;
                    }
                    // The switch follows what the server holds: the states
                    // are asked for again, and the page takes them when they
                    // come.
                    if (change != ChangeOutcome::kNotMade)
                        if (account::StorageReplies* replies = account::StorageReplies::instance())
                            replies->AskStatesAgain();
                    shell::ShowInfoNotice(key.toStdString(), this);
                    emit ApplyDone(key);
                });
}

}  // namespace corvane::devsettings
