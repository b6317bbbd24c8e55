/*
 * Runs the cloud page: a list of the devices with cloud storage beside a browser of one device's
 * recordings. LoadDeviceList copies what it needs from the device table and posts a job that reads
 * the opened marks and thumbnails; FillList takes the result on the GUI thread and starts
 * RefreshCloudPage. That posts a second job asking for each device's used space, after which
 * FinishRefresh shows the first device in the browser. The jobs touch no widget or device record
 * themselves, and results are matched to their records again on return, since the table may have
 * changed meanwhile.
 */
#include "corvane/cloud/cloud_page.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include "corvane/account/device_names.h"
#include "corvane/account/device_tables.h"
#include "corvane/account/storage_replies.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/cloud/cloud_browser.h"
#include "corvane/cloud/cloud_device_delegate.h"
#include "corvane/cloud/cloud_service.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/png_button.h"
#include "corvane/controls/skin_image.h"
#include "corvane/devices/device_list_loader.h"
#include "corvane/devices/thumbnails.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/wait_box.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/messages.h"

namespace corvane::cloud {

namespace {

constexpr int kBackgroundBitmap = 216;
// The wait box's text while a listing runs ("Loading...").
constexpr const char* kWaitTextKey = "DlgWait.Loading";
// The longest "IPC" value read.
constexpr size_t kOpenedValueBytes = 99;

// Which devices have cloud storage is known once the account's device list
// and the storage states have both come.
bool StorageKnown() {
    return app::g_cloudLogin == 0 ||
           (account::g_remoteInfos.count() >= 0 && account::StorageReplies::StatesHad());
}

// Queued, so `work` runs later in the event loop of the target's thread, not on the worker that
// calls this. Work that one job queues for one target runs in the order it was queued.
template <typename Work>
void Deliver(QObject* target, Work&& work) {
    QMetaObject::invokeMethod(target, std::forward<Work>(work), Qt::QueuedConnection);
}

}  // namespace

// One device as the worker found it.
struct CloudPage::ListedDevice {
    int32_t record = -1;
    // The index alone could point at another device after a reload, so FillList gives DeviceAt
    // both the index and this serial number.
    std::string sn;
    bool opened = false;
    std::string thumbnail_path;
    QImage thumbnail;
};

CloudPage::CloudPage(QWidget* parent) : shell::CloudDevicePage(parent) {
    background_ = controls::LoadProgramBitmap(kBackgroundBitmap);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("cloudDevices"));
    list_->setAccessibleName(lang::GetLangText("Cloud.Devices"));
    list_->horizontalScrollBar()->setAccessibleName(list_->accessibleName());
    list_->verticalScrollBar()->setAccessibleName(list_->accessibleName());
    list_->setItemDelegate(new CloudDeviceDelegate(list_));
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    list_->setPalette(palette);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ChooseDevice(list_->row(item)); });
    // Said where the devices would be, never an empty list.
    not_loaded_ = new QLabel(lang::GetLangText("Cloud.StatesNotLoaded"), list_);
    not_loaded_->setObjectName(QStringLiteral("cloudStatesNotLoaded"));
    not_loaded_->setTextFormat(Qt::PlainText);
    not_loaded_->setWordWrap(true);
    not_loaded_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    QPalette quiet = not_loaded_->palette();
    quiet.setColor(QPalette::WindowText, controls::look::kInkSoft);
    not_loaded_->setPalette(quiet);
    not_loaded_->hide();
    if (account::StorageReplies* replies = account::StorageReplies::instance())
        connect(replies, &account::StorageReplies::StorageChanged, this,
                &CloudPage::OnStorageChanged);

    collapse_ = new controls::PngButton(this);
    collapse_->setObjectName(QStringLiteral("cloudCollapse"));
    collapse_->LoadSkinPng("\\RightTopPic\\left.png");
    collapse_->SetAccessibleKey("HttpTiShi.CloseOpen");
    collapse_->setToolTip(lang::GetLangText("HttpTiShi.CloseOpen"));
    collapse_->setToolTipDuration(-1);
    connect(collapse_, &QPushButton::clicked, this, &CloudPage::ToggleCollapse);

    browser_ = new CloudBrowser(this);
    browser_->setGeometry(220, 5, std::max(width() - 290, 0), std::max(height() - 20, 0));
    browser_->show();
    Layout();
}

CloudPage::~CloudPage() {
    // A refresh job holds a plain pointer to the worker's cancel flag and jobs reach the page
    // through `self`, so the worker is stopped before members and child widgets go.
    worker_.Stop();
}

int CloudPage::DeviceCount() const {
    if (!StorageKnown()) return kDeviceCountUnknown;
    // Before FillList has run the rows are no measure, so the records with a storage token are
    // counted instead, the same test that decides which devices are listed.
    if (filled_) return list_->count();
    int count = 0;
    for (const account::RemoteInfo& r : account::g_remoteInfos.valid())
        count += r.StorageToken.empty() ? 0 : 1;
    return count;
}

std::vector<int32_t> CloudPage::ListedRecords() const {
    std::vector<int32_t> records;
    for (int i = 0; i < list_->count(); ++i)
        records.push_back(list_->item(i)->data(Qt::UserRole).toInt());
    return records;
}

void CloudPage::SelectFirstDevice() {
    // While a fill is pending the wish is only noted; FillList carries it out once and clears it,
    // even when the list turns out empty.
    if (!filled_) {
        select_first_when_filled_ = true;
        return;
    }
    if (list_->count() > 0) list_->setCurrentRow(0);
}

void CloudPage::LoadDeviceList() {
    app::g_cloudDeviceListLoaded = true;
    space_error_ = false;
    // From here until FillList, DeviceCount counts records instead of rows and RefreshCloudPage
    // does nothing.
    filled_ = false;
    list_->clear();
    const bool known = StorageKnown();
    not_loaded_->setVisible(!known);
    // Taken when they come (OnStorageChanged); the page's show asks for the
    // states again.
    if (!known) return;
    // Copies for the worker: the records stay on the GUI thread.
    struct Source {
        int32_t record;
        std::string sn;
    };
    std::vector<Source> sources;
    const auto records = account::g_remoteInfos.valid();
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i].StorageToken.empty())
            sources.push_back({static_cast<int32_t>(i), records[i].SN});
    }
    QPointer<CloudPage> self(this);
    // The user name is copied at the post, so a change of account while the job waits does not mix
    // two users' files.
    const bool posted =
        worker_.Post([self, sources = std::move(sources), user = app::g_accountUser] {
            const platform::ini::IniFile opened_file(
                platform::paths::from_windows(devices::kOpenedDevicesFile));
            std::vector<ListedDevice> found;
            for (const Source& s : sources) {
                ListedDevice d;
                d.record = s.record;
                d.sn = s.sn;
                // Any non-empty value counts as opened, even "0". Without a section name the
                // device stays unopened and is sorted to the top.
                if (const auto section = account::DeviceSectionName(user, s.sn)) {
                    d.opened = !opened_file.get_string(*section, devices::kOpenedKey, "")
                                    .substr(0, kOpenedValueBytes)
                                    .empty();
                }
                if (const auto path = devices::ThumbnailPath(user, s.sn)) {
                    d.thumbnail_path = path->string();
                    d.thumbnail = devices::ReadThumbnail(*path);
                    // Scaled to the 100 by 60 px the delegate draws, so the slow smooth scaling is
                    // done once and off the GUI thread. The picture is stretched to fit, not
                    // cropped.
                    if (!d.thumbnail.isNull())
                        d.thumbnail = d.thumbnail.scaled(100, 60, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation);
                }
                found.push_back(std::move(d));
            }
            if (!self) return;
            Deliver(self.data(), [self, found = std::move(found)] {
                if (self) self->FillList(found);
            });
        });
    // Refused: no device to list.
    if (!posted) FillList({});
}

void CloudPage::FillList(const std::vector<ListedDevice>& devices) {
    list_->clear();
    not_loaded_->hide();
    listed_ = 0;
    for (const ListedDevice& d : devices) {
        // The device list may have been loaded again while the worker ran.
        account::RemoteInfo* record = account::DeviceAt(d.record, d.sn);
        if (!record || record->StorageToken.empty()) continue;
        ++listed_;
        record->Thumbnail = d.thumbnail;
        record->ThumbWidth = d.thumbnail.width();
        record->ThumbHeight = d.thumbnail.height();
        record->ThumbnailPath = d.thumbnail_path;
        record->ThumbLoaded = d.thumbnail.isNull() ? 0 : 1;
        auto* item = new QListWidgetItem(QString::fromStdString(record->RemoteName));
        // The record index is the row's link to its device: the delegate, ListedRecords and
        // ChooseDevice all go through it.
        item->setData(Qt::UserRole, d.record);
        item->setSizeHint(QSize(0, kDeviceItemHeight));
        // Devices never opened in the video wall come first, the later one
        // above; opened ones keep the list order below them.
        record->NotViewed = d.opened ? 0 : 1;
        // An unopened device goes in at row 0 and pushes the earlier ones down. Found in the order
        // A opened, B unopened, C unopened, D opened, the rows end as C, B, A, D.
        if (d.opened) {
            list_->addItem(item);
        } else {
            list_->insertItem(0, item);
        }
    }
    // Set before the signal and the refresh: DeviceCount answers from the rows only when it is
    // set, and RefreshCloudPage returns at once without it.
    filled_ = true;
    if (select_first_when_filled_ && list_->count() > 0) list_->setCurrentRow(0);
    select_first_when_filled_ = false;
    emit DeviceListFilled();
    RefreshCloudPage();
    SetBrowserCountLine();
}

void CloudPage::RefreshCloudPage() {
    // One refresh runs at a time; a call during one is dropped, not kept for later. Only
    // FinishRefresh clears the flag, so every way out of a refresh must reach it while the page
    // lives.
    if (refreshing_ || !filled_) return;
    refreshing_ = true;
    std::vector<std::pair<int32_t, std::string>> devices;
    for (const int32_t record : ListedRecords()) {
        if (const account::RemoteInfo* r = account::g_remoteInfos.at(record))
            devices.emplace_back(record, r->StorageToken);
    }
    const std::atomic<bool>* cancel = worker_.cancel_flag();
    QPointer<CloudPage> self(this);
    const bool posted = worker_.Post([self, cancel, devices = std::move(devices)] {
        const CloudService service = CloudService::FromSettings(cancel);
        bool transfer_error = false;
        for (const auto& [record, token] : devices) {
            const SpaceOutcome outcome = service.GetCloudSpace(token);
            // One transfer error ends the round: the devices before it keep their new size, this
            // one and those after it the size they had.
            if (outcome.transfer_error()) {
                transfer_error = true;
                break;
            }
            // A reply without a size leaves the record's old value and the round goes on.
            if (!outcome.space || !self) continue;
            Deliver(self.data(), [self, record = record, token = token, space = *outcome.space] {
                if (!self) return;
                account::RemoteInfo* r = account::g_remoteInfos.at(record);
                // The list may have changed meanwhile: the token says it is
                // still the same device.
                if (r && r->StorageToken == token) r->UsedCloudSpace = space;
                self->list_->viewport()->update();
            });
        }
        if (!self) return;
        // Queued after the sizes for the same object, so FinishRefresh runs once they have been
        // handled.
        Deliver(self.data(), [self, transfer_error] {
            if (self) self->FinishRefresh(transfer_error);
        });
    });
    // Refused: as a server that could not be reached.
    if (!posted) FinishRefresh(true);
}

void CloudPage::FinishRefresh(bool transfer_error) {
    refreshing_ = false;
    // Stays set until LoadDeviceList clears it; meanwhile no device is shown in the browser from
    // here.
    if (transfer_error) space_error_ = true;
    if (!space_error_ && list_->count() > 0) {
        // The top row is taken, which need not be the selected one. last_chosen_ is not set here,
        // so showing the device this way does not make a later double click on it a repeat.
        const account::RemoteInfo* r =
            account::g_remoteInfos.at(list_->item(0)->data(Qt::UserRole).toInt());
        if (r) {
            app::g_cloudToken = r->StorageToken;
            browser_->SetDeviceCount(listed_);
            browser_->ShowDevice(r->StorageToken);
        }
    }
    browser_->SetDeviceCount(listed_);
    SetBrowserCountLine();
    list_->viewport()->update();
    emit RefreshFinished();
}

void CloudPage::ChooseDevice(int row) {
    // While the browser lists or deletes, the page takes no new choice.
    if (row < 0 || row >= list_->count() || browser_->busy()) return;
    const int32_t record_index = list_->item(row)->data(Qt::UserRole).toInt();
    // Another double click on the device chosen last does not list it again.
    if (record_index == last_chosen_) return;
    const account::RemoteInfo* record = account::g_remoteInfos.at(record_index);
    if (!record) return;
    last_chosen_ = record_index;
    if (QWidget* main = window(); main && main != this)
        platform::ui::post(main, platform::ui::Message::kHideSettingsButton);
    // Emptied first, so the old device's recordings are not on show under the new token while its
    // listing runs.
    browser_->ClearList();
    app::g_cloudToken = record->StorageToken;
    if (!wait_box_) {
        wait_box_ = new shell::CDlgWait(this);
        wait_box_->SetText(lang::GetLangText(kWaitTextKey));
        connect(browser_, &CloudBrowser::ListingFinished, wait_box_, &QWidget::hide);
    }
    // Shown before ShowDevice: the end of the listing hides the box, and an end that came first
    // would leave it standing.
    wait_box_->show();
    browser_->SetDeviceCount(listed_);
    browser_->ShowDevice(record->StorageToken);
}

void CloudPage::SetBrowserCountLine() {
    browser_->SetDeviceCount(listed_);
    browser_->ShowAlarmCountLine();
}

void CloudPage::OnStorageChanged() {
    // Shown saying that they could not be loaded, the page takes them now;
    // otherwise it reads them again at its next show.
    if (isVisible() && not_loaded_->isVisible()) {
        LoadDeviceList();
        return;
    }
    app::g_cloudDeviceListLoaded = false;
}

void CloudPage::showEvent(QShowEvent* event) {
    shell::CloudDevicePage::showEvent(event);
    // States that have not come are asked for again (with the services, if
    // those have not come either).
    if (app::g_cloudLogin != 0 && !account::StorageReplies::StatesHad())
        account::StorageReplies::instance()->Ask();
}

void CloudPage::ToggleCollapse() {
    // LayoutList overwrites collapsed_ on each pass, so the person's choice is kept apart in
    // user_collapsed_, from which Layout restores it.
    collapsed_ = !collapsed_;
    user_collapsed_ = collapsed_;
    Layout();
}

void CloudPage::resizeEvent(QResizeEvent* event) {
    shell::CloudDevicePage::resizeEvent(event);
    Layout();
}

void CloudPage::Layout() {
    // Every layout starts expanded and folds again when the person folded
    // the list last.
    LayoutList(false);
    if (user_collapsed_) LayoutList(true);
}

void CloudPage::LayoutList(bool collapsed) {
    const int w = width();
    const int h = height();
    // Folded, the list is a strip of 2 px at the left edge.
    list_->setGeometry(collapsed ? 0 : 15, 5, collapsed ? 2 : 210, std::max(h - 15 - 5, 0));
    // Comes after the list's setGeometry because it follows the new size; contentsRect leaves out
    // the frame, and 8 px more stay free on each side.
    not_loaded_->setGeometry(list_->contentsRect().adjusted(8, 8, -8, -8));
    // The fold button stands in the gap between the list and the browser.
    collapse_->move(collapsed ? 10 : 225, h / 2 - 160);
    // At a page width of 1000 px the browser gets 757 px beside the open list (1000 - 240 - 3) and
    // 967 px beside the folded one (1000 - 30 - 3). A page too small gives 0, not a negative size.
    const int browser_x = collapsed ? 30 : 240;
    browser_->setGeometry(browser_x, 5, std::max(w - browser_x - 3, 0), std::max(h - 20, 0));
    collapsed_ = collapsed;
}

void CloudPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawImage(rect(), background_);
}

void CloudPage::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape do not close or act on the page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        // An ignored key press would travel on to the parent widget; accepting it ends it here.
        event->accept();
        return;
    }
    shell::CloudDevicePage::keyPressEvent(event);
}

}  // namespace corvane::cloud
