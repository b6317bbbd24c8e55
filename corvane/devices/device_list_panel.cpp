#include "corvane/devices/device_list_panel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "corvane/account/account_requests.h"
#include "corvane/account/device_names.h"
#include "corvane/account/device_replies.h"
#include "corvane/account/login_file.h"
#include "corvane/account/reply_result.h"
#include "corvane/account/storage_replies.h"
#include "corvane/account/stored_replies.h"
#include "corvane/app/demo_account.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/plain_text.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/added_devices.h"
#include "corvane/devices/device_link.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_tile_delegate.h"
#include "corvane/devices/media_folder_notice.h"
#include "corvane/devices/media_folders.h"
#include "corvane/devices/thumbnails.h"
#include "corvane/lan/to_local_dialog.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/live_state.h"
#include "corvane/shell/modify_pwd_dialog.h"
#include "corvane/shell/notice.h"
#include "corvane/shell/wait_box.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/notify.h"

namespace corvane::devices {

std::atomic<int32_t> g_selectedItem{-1};

namespace {

using account::RemoteInfo;

// Where the status icon's relink zone lies on a tile.
constexpr QRect kRelinkZone(238, 7, 65, 20);
// The offset of the list in the panel, and the buttons' row.
constexpr int kListX = 12;
constexpr int kListY = 3;
constexpr int kButtonY = 159;
constexpr int kButtonWidth = 50;

account::RemoteInfo* Record(int32_t index) {
    return account::g_remoteInfos.at(index);
}

}  // namespace

DeviceListPanel::DeviceListPanel(QWidget* parent, DeviceListPanelOptions options)
    : shell::DeviceListPage(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("deviceListPanel"));
    setAccessibleName(lang::GetLangText("DOWN.DEVICELIST"));
    PurgeEmptyThumbnails(platform::paths::data_dir() / kThumbnailFolder);

    model_ = new DeviceListModel(account::g_remoteInfos, this);
    delegate_ = new DeviceTileDelegate(TilePictures::Load(), this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("deviceList"));
    list_->setAccessibleName(lang::GetLangText("DOWN.DEVICELIST"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::LeftToRight);
    // One row that scrolls sideways, as a list box of several columns does:
    // every tile stays reachable however many the account holds.
    list_->setWrapping(false);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setUniformItemSizes(true);
    list_->setGridSize(QSize(kTileWidth, kTileHeight));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, kListBackground);
    list_->setPalette(pal);
    list_->viewport()->installEventFilter(this);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DeviceListPanel::OnSelectionChanged);
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex&) {
        OpenSelectedDevice(list_->viewport()->mapFromGlobal(QCursor::pos()));
    });

    int threads = options_.probe_threads;
    if (threads <= 0) threads = static_cast<int>(config::settings().probe_threads);
    ProbeTester tester = options_.tester;
    if (!tester) {
        // The facade is looked up per test: the live panel may come later.
        tester = [this](const ProbeTarget& t) { return FacadeTester(facade_cache_.load())(t); };
    }
    probes_ = std::make_unique<ProbePool>(std::move(tester), threads);
    connect(probes_.get(), &ProbePool::Tested, this, &DeviceListPanel::OnTested);

    loader_ = new DeviceListLoader(this);
    loader_->set_retry(options_.list_retries, options_.list_retry_ms);
    connect(loader_, &DeviceListLoader::Loaded, this, &DeviceListPanel::OnLoaded);
    connect(loader_, &DeviceListLoader::Failed, this, &DeviceListPanel::OnLoadFailed);
    ListRecoveryOptions recovery;
    recovery.first_pause_ms = options_.ask_again_first_ms;
    recovery.max_pause_ms = options_.ask_again_max_ms;
    recovery.list_retries = options_.list_retries;
    recovery.list_retry_ms = options_.list_retry_ms;
    // Not while a change holds the panel (a new password), nor beside the
    // person's own load or refresh.
    recovery.can_start = [this] {
        return isEnabled() && refresh_->isEnabled() && !loader_->running();
    };
    recovery.sources = &DeviceListPanel::Sources;
    recovery_ = new ListRecovery(std::move(recovery), this);
    connect(recovery_, &ListRecovery::Loaded, this, [this](const std::vector<int32_t>& order) {
        // The tables were swapped under the tests of the old list.
        probes_->Cancel();
        OnLoaded(order);
    });
    connect(account::StoredReplies::instance(), &account::StoredReplies::Stored, this,
            &DeviceListPanel::OnReplyStored);

    MakeButtons();
    wait_delay_.setSingleShot(true);
    wait_delay_.setInterval(kWaitBoxDelayMs);
    connect(&wait_delay_, &QTimer::timeout, this, &DeviceListPanel::ShowWaitBoxNow);
    // Loaded once the event loop runs: the owner finishes setting up first.
    if (options_.load_at_start) QTimer::singleShot(0, this, &DeviceListPanel::LoadDeviceList);
}

DeviceListPanel::~DeviceListPanel() {
    for (QTimer* t : thumbnail_watches_)
        t->stop();
    recovery_->Stop();
    if (delete_exchange_) delete_exchange_->cancel();
    if (password_exchange_) password_exchange_->cancel();
    probes_->Cancel();
    // A worker inside a facade call may wait for this (the GUI) thread to
    // run a piece of window work: serve events until every one is out.
    while (workers_.running() > 0 || probes_->busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, kWorkerPollMs);
    probes_.reset();
    workers_.JoinAll();
}

live::FacadeControl* DeviceListPanel::facade() const {
    live::FacadeControl* f = options_.facade ? options_.facade() : nullptr;
    const_cast<std::atomic<live::FacadeControl*>&>(facade_cache_) = f;
    return f;
}

void DeviceListPanel::MakeButtons() {
    auto make = [this](const char* name, const char* picture, const char* key) {
        auto* b = new controls::PngButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->LoadSkinPng(picture);
        b->SetAccessibleKey(key);
        b->setToolTip(lang::GetLangText(key));
        return b;
    };
    settings_ = make("deviceSettingsButton", "\\DownPic\\DevSet.png", "DOWN.SETDEVICES");
    snapshot_ = make("snapshotAllButton", "\\DownPic\\TkPhotos.png", "DOWN.TAKEPHOTOS");
    four_panes_ = make("fourPanesButton", "\\DownPic\\Screen.png", "DOWN.PATHSCREEN");
    one_pane_ = make("onePaneButton", "\\DownPic\\ScreenOne.png", "DOWN.ONESCREEN");
    const bool can_delete = !app::g_demoAccount && app::g_cloudOnline;
    delete_ = make("deleteDeviceButton", "\\DownPic\\a.png",
                   can_delete ? "DOWN.DELDEVICE" : "Down.Function");
    add_ = make("addDeviceButton", "\\DownPic\\b.png", "DOWN.ADDDEVICE");
    hint_ = make("hintPicture", "\\DownPic\\tishi.png", "DOWN.HINT");
    hint_->setEnabled(false);
    settings_->setEnabled(false);
    one_pane_->hide();
    ShowLayout(1);
    record_ = make("recordAllButton", "\\DownPic\\TkVideos.png", "DOWN.TAKEVIDEOS");
    refresh_ = make("refreshListButton", "\\DownPic\\r.png", "DOWN.UPLIST");
    record_->hide();
    refresh_->hide();
    connect(record_, &QAbstractButton::clicked, this, &DeviceListPanel::ToggleRecordAllPanes);
    connect(refresh_, &QAbstractButton::clicked, this, &DeviceListPanel::RefreshDeviceList);

    connect(settings_, &QAbstractButton::clicked, this, &DeviceListPanel::OnSettings);
    connect(snapshot_, &QAbstractButton::clicked, this, &DeviceListPanel::SnapshotAllPanes);
    connect(four_panes_, &QAbstractButton::clicked, this, [this] { SetFourPanes(true); });
    connect(one_pane_, &QAbstractButton::clicked, this, [this] { SetFourPanes(false); });
    connect(delete_, &QAbstractButton::clicked, this, &DeviceListPanel::DeleteSelectedDevice);
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (QWidget* w = window(); w && w != this)
            platform::ui::post(w, platform::ui::Message::kShowSettingsPage);
    });
}

void DeviceListPanel::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    list_->setGeometry(kListX, kListY, std::max(0, w - 27), std::max(0, h - 43));
    const int bh = std::max(0, h - 160);
    add_->setGeometry(w - 330, kButtonY, kButtonWidth, bh);
    settings_->setGeometry(w - 266, kButtonY, kButtonWidth, bh);
    snapshot_->setGeometry(w - 200, kButtonY, kButtonWidth, bh);
    delete_->setGeometry(w - 140, kButtonY, kButtonWidth, bh);
    four_panes_->setGeometry(w - 78, kButtonY, kButtonWidth, bh);
    one_pane_->setGeometry(w - 78, kButtonY, kButtonWidth, bh);
    hint_->setGeometry(37, 163, 300, std::max(0, h - 164));
    refresh_->setGeometry(w - 456, kButtonY, kButtonWidth, bh);
    record_->setGeometry(w - 396, kButtonY, kButtonWidth, bh);
}

void DeviceListPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kListBackground);
}

void DeviceListPanel::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape never close or activate anything here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        update();
        event->accept();
        return;
    }
    shell::DeviceListPage::keyPressEvent(event);
}

bool DeviceListPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex i = list_->indexAt(help->pos());
        const RemoteInfo* r = model_->RecordAt(i.row());
        if (!r) {
            QToolTip::hideText();
            return true;
        }
        const bool relink = r->State > 3 && tests_idle() && InRelinkZone(i.row(), help->pos());
        QToolTip::showText(help->globalPos(),
                           relink ? lang::GetLangText("Down.Relink")
                                  : controls::PlainToolTip(QString::fromStdString(r->SN)),
                           list_->viewport());
        return true;
    }
    return shell::DeviceListPage::eventFilter(watched, event);
}

std::vector<shell::ListedDevice> DeviceListPanel::ListedDevices() const {
    std::vector<shell::ListedDevice> out;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const RemoteInfo* r = model_->RecordAt(row);
        out.push_back({r ? QString::fromStdString(r->SN) : QString(), model_->RecordIndexAt(row)});
    }
    return out;
}

bool DeviceListPanel::tests_idle() const {
    return probes_->idle();
}

// ---- loading -------------------------------------------------------------

void DeviceListPanel::LoadDeviceList() {
    probes_->Cancel();
    model_->SetOrder({});
    g_selectedItem = -1;
    app::g_selectedDevice = -1;
    selected_sn_.clear();
    loader_->Start(Sources(), options_.list_retries);
}

DeviceListSources DeviceListPanel::Sources() {
    DeviceListSources sources;
    sources.cloud_login = app::g_cloudLogin != 0;
    sources.account_user = app::g_accountUser;
    sources.default_server = config::settings().rendezvous;
    sources.files = DefaultDeviceListFiles();
    return sources;
}

void DeviceListPanel::OnLoaded(const std::vector<int32_t>& order) {
    load_failed_ = false;
    recovery_->ListCame();
    delegate_->SetDefaultThumbnail(DefaultThumbnail());
    // The model's reset clears the view's selection without a word: the
    // device chosen before is chosen again when the new list holds it, and
    // none is otherwise, so that the panel and the view agree.
    const std::string chosen = std::exchange(selected_sn_, {});
    model_->SetOrder(order);
    if (!chosen.empty() || g_selectedItem >= 0) {
        int row = -1;
        for (int i = 0; i < model_->rowCount() && row < 0; ++i) {
            const RemoteInfo* r = model_->RecordAt(i);
            if (r && r->SN == chosen) row = i;
        }
        SelectRow(chosen.empty() ? -1 : row);
    }
    loaded_ = true;
    if (account::StorageReplies* replies = account::StorageReplies::instance())
        replies->NoteDevicesLoaded();
    emit ListLoaded();
    emit ListSettled();
    StartProbePass();
}

void DeviceListPanel::OnLoadFailed() {
    // A list that did not come is no account without devices: it is said
    // once, and asked for again until it comes.
    load_failed_ = true;
    emit ListLoadFailed();
    emit ListSettled();
    if (!recovery_->LoadFailed()) return;
    // Said from the event loop: the box waits for the person, the next
    // round does not.
    QTimer::singleShot(0, this, [this] { shell::ShowInfoNotice("Down.ListNotLoaded", this); });
}

void DeviceListPanel::OnReplyStored(account::AccountRequest request) {
    // The storage replies are taken by their holder (storage_replies.h).
    if (request == account::AccountRequest::kPostRemoteInfoReq) recovery_->LookNow();
}

void DeviceListPanel::StartProbePass() {
    facade();
    for (const int32_t index : model_->order()) {
        RemoteInfo* r = Record(index);
        if (!r || !r->TestPending) continue;
        r->TestPending = 0;
        probes_->Submit(index, ProbeTarget{r->Server, TargetOf(*r)});
    }
}

void DeviceListPanel::OnTested(int32_t record, int32_t state) {
    RemoteInfo* r = Record(record);
    if (!r) return;
    r->State = state;
    UpdateSubnetMismatch(record);
    model_->RecordChanged(record);
    if (model_->RowOf(record) == g_selectedItem) OnSelectionChanged();
    if (tests_idle()) ShowWait(false);
    emit DeviceTested(record, state);
}

void DeviceListPanel::UpdateSubnetMismatch(int32_t record) {
    const RemoteInfo* r = Record(record);
    if (!r) return;
    const bool lan_device = app::g_cloudLogin == 0 || r->OnLan;
    const bool mismatch =
        lan_device && !IsReachable(r->State) && !OnLocalSubnet(r->DomainInfo, LocalAdapters());
    model_->SetSubnetMismatch(record, mismatch);
}

void DeviceListPanel::AppendAddedDevices() {
    std::vector<AddedDevice> added = g_activatedDevices.TakeAll();
    if (added.empty()) return;
    // The account's list may know more of the device (its RemoteID and
    // channels) when it was written after the device was added.
    auto known = std::make_unique<account::DeviceTable>(account::kMaxAccountDevices);
    account::ReadRemoteList(DefaultDeviceListFiles().account_list,
                            account::RemoteListForm::kAccount, *known);
    account::DeviceTable& table = account::g_remoteInfos;
    const std::string server = config::settings().rendezvous;
    for (const AddedDevice& d : added) {
        // A list that came since the device was added may hold it already:
        // a device is listed once.
        const auto& order = model_->order();
        if (std::any_of(order.begin(), order.end(), [&](int32_t listed) {
                const RemoteInfo* r = Record(listed);
                return r && r->SN == d.sn;
            }))
            continue;
        const int32_t index = std::max(table.count(), 0);
        RemoteInfo* r = table.at(index);
        if (!r) break;  // the table is full
        *r = RemoteInfo();
        r->RemoteName = d.name;
        r->SN = d.sn;
        r->ViewUser = d.user;
        r->ViewUserPwd = d.password;
        r->Server = server;
        r->DomainInfo = d.address;
        r->ChannelCount = 1;
        for (const RemoteInfo& k : known->valid()) {
            if (k.SN != d.sn) continue;
            r->RemoteID = k.RemoteID;
            r->RemoteType = k.RemoteType;
            r->ChannelCount = k.ChannelCount;
            r->ChannelName = k.ChannelName;
            r->TcpPort = k.TcpPort;
            r->UdpPort = k.UdpPort;
            break;
        }
        r->Kind = account::kKindAccountOnly;
        for (const RemoteInfo& l : account::g_lanRemoteInfos.valid()) {
            if (l.SN == d.sn) {
                r->Kind = account::kKindOnLan;
                r->OnLan = 1;
                break;
            }
        }
        r->Online = 1;
        r->State = account::kStateUntested;
        FillThumbnail(*r, app::g_accountUser);
        table.set_count(index + 1);
        model_->InsertTop(index);
        probes_->Submit(index, ProbeTarget{r->Server, TargetOf(*r)});
    }
    // A tile put above the chosen one moves the view's selection down a row
    // without a selection change: the panel follows it.
    if (g_selectedItem >= 0) OnSelectionChanged();
}

// ---- selection and buttons -----------------------------------------------

void DeviceListPanel::SelectRow(int row) {
    // One selection change for the whole step, however many the view makes.
    selecting_ = true;
    if (row < 0 || row >= model_->rowCount()) {
        list_->selectionModel()->clearSelection();
        list_->setCurrentIndex({});
    } else {
        list_->setCurrentIndex(model_->index(row));
    }
    selecting_ = false;
    OnSelectionChanged();
}

void DeviceListPanel::OnSelectionChanged() {
    if (selecting_) return;
    const QModelIndexList rows = list_->selectionModel()->selectedIndexes();
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    g_selectedItem = row;
    app::g_selectedDevice = model_->RecordIndexAt(row);
    const RemoteInfo* r = model_->RecordAt(row);
    selected_sn_ = r ? r->SN : std::string();
    QWidget* main = window() != this ? window() : nullptr;
    if (r && IsReachable(r->State)) {
        settings_->setEnabled(true);
        const bool channels = r->RemoteType == 1 || r->ChannelCount > 1;
        emit ChannelCountChosen(channels ? r->ChannelCount : 0);
        if (main)
            platform::ui::post(main, channels ? platform::ui::Message::kShowChannelPicker
                                              : platform::ui::Message::kHideChannelPicker);
    } else {
        settings_->setEnabled(false);
        emit ChannelCountChosen(0);
        if (main) platform::ui::post(main, platform::ui::Message::kHideChannelPicker);
    }
}

void DeviceListPanel::OnSettings() {
    const int32_t record = model_->RecordIndexAt(g_selectedItem);
    if (record < 0) return;
    if (!app::g_cloudOnline) {
        shell::ShowInfoNotice("Local.Tishi", this);
        return;
    }
    emit DeviceSettingsWanted(record);
}

void DeviceListPanel::SetFourPanes(bool four) {
    for (auto* flag :
         {&live::g_panes1, &live::g_panes4, &live::g_panes9, &live::g_panes16, &live::g_panes36})
        *flag = 0;
    four_panes_on_ = four;
    four_panes_->setVisible(!four);
    one_pane_->setVisible(four);
    ShowLayout(four ? 4 : 1);
    emit PanesChosen(four ? 4 : 1);
    live::FacadeControl* f = facade();
    if (!f) return;
    // A refused thread leaves the wall's panes as they are.
    (void)workers_.Start([f, panes = four ? 4 : 1] { f->Lock().ShowWindow(panes); });
}

void DeviceListPanel::ShowLayout(int panes) {
    const char* picture = panes == 1    ? "\\DownPic\\ScreenOne.png"
                          : panes == 9  ? "\\DownPic\\Screen9.png"
                          : panes == 16 ? "\\DownPic\\Screen16.png"
                                        : "\\DownPic\\Screen.png";
    for (controls::PngButton* button : {four_panes_, one_pane_})
        button->LoadSkinPng(picture);
}

int DeviceListPanel::GetWallPaneCount() const {
    int panes =
        four_panes_on_ ? 4 : (options_.wall_panes ? options_.wall_panes() : kDefaultPaneCount);
    if (live::g_panes1) panes = 1;
    if (live::g_panes4) panes = 4;
    if (live::g_panes9) panes = 9;
    if (live::g_panes16) panes = 16;
    if (live::g_panes36) panes = 36;
    return panes;
}

void DeviceListPanel::SnapshotAllPanes() {
    live::FacadeControl* f = facade();
    if (!f) return;
    snapshot_->setEnabled(false);
    const int panes = GetWallPaneCount();
    const std::vector<std::string> serials(wall_serials_.begin(), wall_serials_.end());
    const bool started = workers_.Start([this, f, panes, serials] {
        const MediaFolders folders = ReadMediaFolders();
        // Each pane saves into its device's folder below the snapshot
        // folder; the control answers before it saves, so what cannot be
        // saved is found here. The other panes' snapshots are taken anyway.
        std::vector<FolderFault> faults = UnusableMediaFolders(folders.snapshots, serials);
        {
            auto s = f->Lock();
            for (int i = 0; i < panes; ++i) {
                s.SetCapturePath(folders.snapshots.string());
                s.CaptureIndex(i);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, faults = std::move(faults)] {
                snapshot_->setEnabled(true);
                snapshot_->setFocus();
                ShowFolderFaults("Down.SnapshotFailed", faults, this);
            },
            Qt::QueuedConnection);
    });
    if (!started) snapshot_->setEnabled(true);
}

void DeviceListPanel::ToggleRecordAllPanes() {
    live::FacadeControl* f = facade();
    if (!f || !record_->isEnabled()) return;
    record_->setEnabled(false);
    const bool start = record_on_;
    record_on_ = !record_on_;
    const int panes = GetWallPaneCount();
    const std::vector<std::string> serials(wall_serials_.begin(), wall_serials_.end());
    const bool started = workers_.Start([this, f, start, panes, serials] {
        const MediaFolders folders = ReadMediaFolders();
        // As for snapshots: a recording that cannot start in its device's
        // folder is found here; the other panes record anyway.
        std::vector<FolderFault> faults;
        if (start) faults = UnusableMediaFolders(folders.recordings, serials);
        {
            auto s = f->Lock();
            for (int i = 0; i < panes; ++i) {
                s.SetRecordPath(folders.recordings.string());
                if (start)
                    s.StartRecordIndex(i);
                else
                    s.StopRecordIndex(i);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, start, faults = std::move(faults)] {
                record_->setEnabled(true);
                update();
                ShowFolderFaults("Down.RecordFailed", faults, this);
                emit RecordToggled(start);
            },
            Qt::QueuedConnection);
    });
    if (!started) {
        record_on_ = start;
        record_->setEnabled(true);
    }
}

void DeviceListPanel::RefreshDeviceList() {
    if (!refresh_->isEnabled()) return;
    refresh_->setEnabled(false);
    ShowWait(true);
    recovery_->AskServers([this] {
        ShowWait(false);
        refresh_->setEnabled(true);
        LoadDeviceList();
    });
}

void DeviceListPanel::StartPlayStateProbe() {
    live::FacadeControl* f = facade();
    if (!f || play_probe_running_.exchange(true)) return;
    if (!workers_.Start([this, f] {
            f->Lock().IsPlay();
            play_probe_running_ = false;
        }))
        play_probe_running_ = false;
}

void DeviceListPanel::ShowWait(bool on) {
    if (!on) {
        wait_delay_.stop();
        if (wait_box_) wait_box_->hide();
        return;
    }
    // Shown only when the wait lasts: a quick opening is not held up by
    // painting a box that would go at once.
    if (!wait_delay_.isActive() && !(wait_box_ && wait_box_->isVisible())) wait_delay_.start();
}

void DeviceListPanel::ShowWaitBoxNow() {
    if (!wait_box_) {
        wait_box_ = new shell::CDlgWait(this);
        wait_box_->setObjectName(QStringLiteral("deviceListWaitBox"));
        wait_box_->SetText(QStringLiteral("Loading..."));
    }
    wait_box_->show();
}

// ---- opening -------------------------------------------------------------

bool DeviceListPanel::InRelinkZone(int row, QPoint list_point) const {
    const QRect item = list_->visualRect(model_->index(row));
    return kRelinkZone.translated(item.topLeft()).contains(list_point);
}

void DeviceListPanel::OpenSelectedDevice(std::optional<QPoint> list_point) {
    if (!activate_idle_) return;
    const int row = g_selectedItem;
    const int32_t record = model_->RecordIndexAt(row);
    RemoteInfo* r = Record(record);
    if (!r) return;
    activate_idle_ = false;
    if (IsReachable(r->State)) {
        if (open_idle_) StartOpen(record);
    } else if (list_point && InRelinkZone(row, *list_point)) {
        if (tests_idle()) {
            ShowWait(true);
            r->State = account::kStateUntested;
            r->TestPending = 0;
            model_->RecordChanged(record);
            probes_->Submit(record, ProbeTarget{r->Server, TargetOf(*r)});
        }
    } else {
        const bool lan_device = app::g_cloudLogin == 0 || r->OnLan;
        if (lan_device && !OnLocalSubnet(r->DomainInfo, LocalAdapters())) {
            // By value: the list may be reloaded while the dialog runs, and
            // the command goes only to a device that is still listed.
            lan::ToLocalDialog dialog(
                this,
                [target = lan::LanTarget{r->SN, r->DomainInfo}]() -> std::optional<lan::LanTarget> {
                    const auto listed = account::g_remoteInfos.valid();
                    if (std::none_of(listed.begin(), listed.end(),
                                     [&](const RemoteInfo& d) { return d.SN == target.serial; }))
                        return std::nullopt;
                    return target;
                });
            dialog.exec();
        } else if (r->State == account::kStateFactoryPassword) {
            if (tests_idle()) AskFactoryPassword();
        } else {
            // Nothing can be opened: say why rather than ignore the click.
            shell::ShowInfoNotice(
                r->State == account::kStateUntested ? "Down.WaitTests" : "Down.OfflineOpen", this);
        }
    }
    activate_idle_ = true;
}

void DeviceListPanel::StartOpen(int32_t record) {
    RemoteInfo* r = Record(record);
    live::FacadeControl* f = facade();
    if (!r || !f) return;
    open_idle_ = false;
    ShowWait(true);
    // A device still waiting for its test in a running pass is only marked
    // opened: the pass will tell whether it can be played.
    const bool play = !((!tests_idle()) && r->TestPending);
    const std::string section =
        account::DeviceSectionName(app::g_accountUser, r->SN).value_or(std::string());
    const std::string server = r->Server;
    const live::FacadeTarget target = TargetOf(*r);
    const std::string sn = r->SN;
    const std::string thumbnail = r->ThumbnailPath;
    const int channel = selected_channel_;
    const qint64 since = QDateTime::currentMSecsSinceEpoch();
    const bool started = workers_.Start([=, this] {
        int32_t played = 0;
        if (play) {
            const MediaFolders folders = ReadMediaFolders();
            // A folder that cannot be made now is said when a snapshot or a
            // recording needs it.
            const auto snaps = DeviceFolder(folders.snapshots, sn);
            const auto recs = DeviceFolder(folders.recordings, sn);
            // The video control saves the first picture there, and makes no
            // folder for it.
            std::error_code ec;
            if (!thumbnail.empty())
                std::filesystem::create_directories(std::filesystem::path(thumbnail).parent_path(),
                                                    ec);
            auto s = f->Lock();
            s.SetSever1(server);
            s.Target(target);
            s.SetChannel(channel);
            s.ShowIndex(-1);
            s.SetCapturePath1(thumbnail);
            s.SetRecordPath(recs ? recs->string() : folders.recordings.string());
            s.SetCapturePath(snaps ? snaps->string() : folders.snapshots.string());
            played = s.Play();
            // The pane keeps the device's folders it was bound with; the
            // control's own go back to the bases, under which every pane's
            // later snapshot or recording finds its own device's folder
            // (not one inside the device opened last).
            s.SetRecordPath(folders.recordings.string());
            s.SetCapturePath(folders.snapshots.string());
        }
        // Noted once the device has been asked for its picture, so the disk
        // write does not hold the picture up.
        if (!section.empty())
            platform::ini::IniFile(DefaultDeviceListFiles().opened_devices)
                .set(section, kOpenedKey, "1");
        QMetaObject::invokeMethod(
            this,
            [this, record, sn, since, play, played] {
                ShowWait(false);
                settings_->setEnabled(true);
                open_idle_ = true;
                // Found again: the list may have been loaded anew meanwhile.
                const int32_t opened = account::DeviceIndex(sn, record);
                if (RemoteInfo* rec = Record(opened)) rec->Opened = 1;
                emit DeviceOpened(opened);
                // A wall that stays as it was says nothing by itself.
                if (played == live::kPlayFailed || played == live::kPlayLoginRefused) {
                    shell::ShowInfoNotice(played == live::kPlayLoginRefused
                                              ? "LeftFrameDlg.WEYpwderr"
                                              : "Down.CannotOpen",
                                          this);
                    return;
                }
                if (play) wall_serials_.insert(sn);
                FinishOpenDevice(opened, since);
            },
            Qt::QueuedConnection);
    });
    // Refused: nothing was opened, which is said as any failed open is, and
    // the device can be opened again.
    if (!started) {
        ShowWait(false);
        open_idle_ = true;
        shell::ShowInfoNotice("Down.CannotOpen", this);
    }
}

void DeviceListPanel::FinishOpenDevice(int32_t record, qint64 since_ms) {
    const RemoteInfo* r = Record(record);
    if (!r || r->ThumbnailPath.empty()) return;
    // The video control writes the thumbnail under another name and renames
    // it into place: a file newer than the opening is whole.
    auto* timer = new QTimer(this);
    thumbnail_watches_.push_back(timer);
    const qint64 deadline = since_ms + options_.thumbnail_wait_ms;
    const QString path = QString::fromStdString(r->ThumbnailPath);
    connect(timer, &QTimer::timeout, this, [this, timer, record, since_ms, deadline, path] {
        const QFileInfo info(path);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        bool done = now > deadline;
        if (info.exists() && info.size() > 0 &&
            info.lastModified().toMSecsSinceEpoch() >= since_ms - 1000) {
            if (RemoteInfo* rec = Record(record)) {
                FillThumbnail(*rec, app::g_accountUser);
                if (rec->ThumbLoaded) {
                    model_->RecordChanged(record);
                    emit ThumbnailLoaded(record);
                    done = true;
                }
            }
        }
        if (done) {
            timer->stop();
            std::erase(thumbnail_watches_, timer);
            timer->deleteLater();
        }
    });
    timer->start(options_.thumbnail_poll_ms);
}

// ---- deleting ------------------------------------------------------------

void DeviceListPanel::DeleteSelectedDevice() {
    if (app::g_demoAccount || !app::g_cloudOnline) return;
    // One at a time: the panel is held while its request is out.
    if (delete_exchange_ && !delete_exchange_->finished()) return;
    const int row = g_selectedItem;
    const int32_t record = model_->RecordIndexAt(row);
    const RemoteInfo* r = Record(record);
    if (!r) {
        shell::ShowInfoNotice("Down.MustCho", this);
        return;
    }
    // The question's event loop may see the device list reloaded: what the
    // request needs is taken by value now, and the device must still be the
    // same record after the answer.
    const RemoteInfo device = *r;
    platform::ui::Notice ask;
    ask.caption = lang::GetLangTextUtf8("Main.SmallTishTitle");
    const QString sn_text = QString::fromStdString(device.SN);
    const QString question = lang::GetLangText("Down.DelDev");
    ask.text = (question.contains(QStringLiteral("%1")) ? question.arg(sn_text)
                                                        : question + QLatin1Char(' ') + sn_text)
                   .toStdString();
    ask.icon = platform::ui::NoticeIcon::kQuestion;
    ask.buttons = platform::ui::NoticeButtons::kYesNo;
    ask.parent = this;
    if (platform::ui::notify(ask) != platform::ui::NoticeAnswer::kYes) return;
    if (!tests_idle()) {
        // The answer counts only once the tests have ended; say so rather
        // than dropping it.
        shell::ShowInfoNotice("Down.WaitTests", this);
        return;
    }
    const RemoteInfo* still = Record(record);
    if (!still || still->SN != device.SN || model_->RowOf(record) < 0) {
        shell::ShowInfoNotice("LeftFrame.JieBangFail", this);
        return;
    }
    if (delete_exchange_ && !delete_exchange_->finished()) return;
    // Held until the exchange's own end: nothing else acts on the list the
    // answer changes.
    setEnabled(false);
    QPointer<shell::HeldWaitBox> hold = new shell::HeldWaitBox(this);
    hold->Hold();
    delete_exchange_ =
        account::StartAccountRequest(account::AccountRequest::kPostDelRemoteReq,
                                     {app::g_accountUser, app::g_accountPwd, device.RemoteID,
                                      device.ViewUser, device.ViewUserPwd, device.RemoteName},
                                     app::g_accountUrl);
    const std::string sn = device.SN;
    delete_exchange_->on_finished(this,
                                  [this, record, sn, hold](const account::ExchangeResult& res) {
                                      delete hold.data();
                                      OnDeleteReply(record, sn, res);
                                  });
}

void DeviceListPanel::OnDeleteReply(int32_t record, const std::string& sn,
                                    const account::ExchangeResult& res) {
    setEnabled(true);
    // Found again: the list may have been loaded anew since the request.
    record = account::DeviceIndex(sn, record);
    const std::filesystem::path& reply = delete_exchange_->reply_path();
    // A reply that did not come or does not say leaves the deletion open:
    // the list is asked for again and shows what the server holds.
    if (res.went_out() && (!res.stored() || !account::ReadReplyResult(reply))) {
        shell::ShowInfoNotice("LeftFrame.JieBangUnconfirmed", this);
        emit DeleteFailed();
        RefreshDeviceList();
        return;
    }
    if (!res.stored() || account::ReadReplyResultNumber(reply) != 0) {
        shell::ShowInfoNotice("LeftFrame.JieBangFail", this);
        emit DeleteFailed();
        return;
    }
    // Deleted: a list loaded meanwhile may not hold it any more.
    const int row = model_->RowOf(record);
    if (row >= 0) model_->RemoveRow(row);
    if (const auto section = account::DeviceSectionName(app::g_accountUser, sn, '&'))
        platform::ini::IniFile(platform::paths::from_windows(".\\Actived.xin"))
            .set(*section, "P2P", "0");
    if (row >= 0) SelectRow(row - 1);
    emit DeviceDeleted(record);
}

// ---- factory password ----------------------------------------------------

void DeviceListPanel::AskFactoryPassword() {
    const int32_t record = model_->RecordIndexAt(g_selectedItem);
    const RemoteInfo* r = Record(record);
    if (!r) return;
    // A new password changes the device: not for the demonstration account.
    if (app::ChangesRefused()) {
        shell::ShowInfoNotice("Down.Function", this);
        return;
    }
    const std::string sn = r->SN;
    shell::CModifyPwdDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The list may have been reloaded or the selection moved meanwhile: the
    // password goes only to the device it was asked for.
    const RemoteInfo* now = Record(record);
    if (model_->RecordIndexAt(g_selectedItem) != record || !now || now->SN != sn) {
        shell::ShowInfoNotice("LeftDlg.TOEPwdFail", this);
        return;
    }
    ChangeFactoryPassword(dialog.NewPassword().toStdString());
}

void DeviceListPanel::ChangeFactoryPassword(const std::string& new_password) {
    const int32_t record = model_->RecordIndexAt(g_selectedItem);
    RemoteInfo* r = Record(record);
    live::FacadeControl* f = facade();
    if (app::ChangesRefused()) return;
    if (!r || !f || r->State != account::kStateFactoryPassword) {
        if (r && r->State == account::kStateFactoryPassword)
            shell::ShowInfoNotice("LeftDlg.TOEPwdFail", this);
        return;
    }
    ShowWait(true);
    setEnabled(false);
    const std::string server = r->Server;
    const std::string sn = r->SN;
    const live::FacadeTarget target = TargetOf(*r);
    const bool started = workers_.Start([=, this] {
        int32_t result = -1;
        {
            auto s = f->Lock();
            s.SetSever1(server);
            s.Target(target);
            s.SetNewUser("admin");
            s.SetNewPwd(new_password);
            result = s.ModifyPwd();
        }
        QMetaObject::invokeMethod(
            this,
            [this, record, sn, new_password, result] {
                // Found again: the list may have been loaded anew meanwhile.
                OnFactoryPasswordResult(account::DeviceIndex(sn, record), new_password, result);
            },
            Qt::QueuedConnection);
    });
    if (!started) OnFactoryPasswordResult(record, new_password, -1);
}

void DeviceListPanel::OnFactoryPasswordResult(int32_t record, std::string new_password,
                                              int32_t device_result) {
    RemoteInfo* r = Record(record);
    auto fail = [this] {
        ShowWait(false);
        setEnabled(true);
        shell::ShowInfoNotice("LeftDlg.TOEPwdFail", this);
        emit FactoryPasswordDone(false);
    };
    if (!r || device_result != 0) {
        fail();
        return;
    }
    // The device has the new password now: the list and the login file
    // must follow it, whatever the account server says.
    account::LoginFile().SaveDeviceLogin(app::g_accountUser, r->SN, "admin", new_password);
    r->ViewUserPwd = new_password;
    r->State = account::kStateUntested;
    model_->RecordChanged(record);
    probes_->Submit(record, ProbeTarget{r->Server, TargetOf(*r)});
    if (!app::g_cloudOnline) {
        ShowWait(false);
        setEnabled(true);
        shell::ShowInfoNotice("LeftDlg.TOEPwdSuc", this);
        emit FactoryPasswordDone(true);
        return;
    }
    password_exchange_ =
        account::StartAccountRequest(account::AccountRequest::kPostMfyRemoteReq,
                                     {app::g_accountUser, app::g_accountPwd, r->RemoteID,
                                      r->ViewUser, new_password, r->RemoteName},
                                     app::g_accountUrl);
    password_exchange_->on_finished(this, [this](const account::ExchangeResult& res) {
        // The device has the password already: the server's part is said as
        // its own, a refusal as such, a reply that does not say as that.
        const std::filesystem::path& reply = password_exchange_->reply_path();
        const char* key = res.went_out() ? "SetDev.PwdServerUnconfirmed" : "SetDev.PwdServerFail";
        if (res.stored() && account::ReadReplyResult(reply))
            key = account::ReadReplyResultNumber(reply) == 0 ? "LeftDlg.TOEPwdSuc"
                                                             : "SetDev.PwdServerFail";
        ShowWait(false);
        setEnabled(true);
        shell::ShowInfoNotice(key, this);
        emit FactoryPasswordDone(std::string_view(key) == "LeftDlg.TOEPwdSuc");
    });
}

}  // namespace corvane::devices
