/*
 * Runs the recordings page in two modes that share one area: files of the local recordings folder,
 * and records found on a device. Locally, the device filter narrows a MediaListing whose model
 * fills the list, and a double click hands the file to the player. Remotely, Search() reads the
 * controls into criteria, PagingState makes a request of them, and RunPageRequest() sends it from
 * the requests_ worker. TakeReply() brings the answer back on the GUI thread and fills results_
 * and the rows in the same order, so a row number finds its record. request_running_ holds
 * searching and paging to one request at a time.
 */
#include "corvane/recordings/recordings_browser.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <ctime>
#include <utility>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/controls/plain_text.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/device_link.h"
#include "corvane/devices/media_folders.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/media_player_control.h"
#include "corvane/live/video_control.h"
#include "corvane/shell/notice.h"
#include "corvane/shell/wait_box.h"
#include "platform/base/paths.h"

namespace corvane::recordings {

namespace {

// The video control's playback window fills the control.
constexpr int32_t kInitForPlayback = 101;
// Places (the right-hand column's controls by their distance from the right
// edge).
constexpr int kPlayerLeft = 1;
constexpr int kPlayerTop = 9;
// The two player margins come off the page's width and height to give the player's size; they are
// not the gap at its edge. On a page 1000 wide the player is 744 wide and starts at 1, so it ends
// 5 short of the column at 750.
constexpr int kPlayerRightMargin = 256;
constexpr int kPlayerBottomMargin = 21;
// Measured from the page's right edge to the control's left edge, as are the other names ending in
// Right. A larger number moves the control to the left.
constexpr int kLocalButtonRight = 218;
constexpr int kRemoteButtonRight = 121;
constexpr int kModeButtonTop = 7;
// The mode buttons' words, beside the icon at the left of their picture.
constexpr QRect kModeCaption(22, 0, 54, 23);
// With the width of 240 this leaves 10 pixels free at the page's right edge. resizeEvent() also
// works out the end of the time fields from these two.
constexpr int kColumnRight = 250;
constexpr int kColumnWidth = 240;
constexpr int kLeftButtonRight = 200;
constexpr int kRightButtonRight = 90;
constexpr int kButtonWidth = 73;
constexpr int kButtonHeight = 28;
constexpr int kButtonBottom = 40;
constexpr int kCountBottom = 57;
constexpr int kRemoteLabelRight = 252;
constexpr int kRemoteChoiceRight = 177;
constexpr int kRemoteTimeRight = 96;
// The least width of a date; resizeEvent() widens it when the style asks for more.
constexpr int kDateWidth = 80;
constexpr int kDateTimeGap = 2;
// The wait box's text while a listing runs ("Loading...").
constexpr const char* kWaitTextKey = "DlgWait.Loading";

QString Text(std::string_view key) {
    return lang::GetLangText(key);
}

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Hands the widget back with its own type, so that making, naming and storing it fit in one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Joins the values of a date field and a time field. SearchTime compares from the year down to the
// second, so two results can be ordered directly, which ReadCriteria() relies on.
SearchTime TimeOf(const QDate& date, const QTime& time) {
    SearchTime t;
    t.year = static_cast<uint16_t>(date.year());
    t.month = static_cast<uint8_t>(date.month());
    t.day = static_cast<uint8_t>(date.day());
    t.hour = static_cast<uint8_t>(time.hour());
    t.minute = static_cast<uint8_t>(time.minute());
    t.second = static_cast<uint8_t>(time.second());
    return t;
}

}  // namespace

RecordingsBrowser::RecordingsBrowser(QWidget* parent, RecordingsBrowserOptions options)
    : shell::RecordingsBrowserPage(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("recordingsBrowser"));
    setAutoFillBackground(true);
    // Whatever the caller left empty gets the program's own source here. This has to come before
    // the listing is made and the filter started, since both are given these functions.
    if (!options_.devices) options_.devices = FilterDevices;
    if (!options_.folder) options_.folder = [] { return devices::ReadMediaFolders().recordings; };
    if (!options_.make_video_control)
        options_.make_video_control = [](std::string* error) {
            return live::VideoControl::Create(error);
        };
    // Made before BuildLocal(), which builds the list on this listing's model and connects to its
    // signals.
    listing_ = std::make_unique<MediaListing>(MediaKind::kRecordings, options_.folder);

    local_button_ = Named(new controls::PngButton(this), "localPlaybackButton");
    local_button_->LoadSkinPng("\\DownPic\\LocaPlay.png");
    local_button_->SetCaption("SeeVideos.LocalTab", kModeCaption);
    local_button_->SetAccessibleKey("SeeVideos.LocalPlayback");
    remote_button_ = Named(new controls::PngButton(this), "remotePlaybackButton");
    remote_button_->LoadSkinPng("\\DownPic\\InitPlay.png");
    remote_button_->SetCaption("SeeVideos.DeviceTab", kModeCaption);
    remote_button_->SetAccessibleKey("SeeVideos.RemotePlayback");
    connect(local_button_, &QPushButton::clicked, this, &RecordingsBrowser::ShowLocalMode);
    connect(remote_button_, &QPushButton::clicked, this, &RecordingsBrowser::ShowRemoteMode);

    BuildLocal();
    BuildRemote();
    // Both sets of controls exist from now on and lie over each other, so one is hidden before the
    // page is first seen. The page opens in local mode.
    SetRemoteVisible(false);
    SetLocalVisible(true);
    MarkMode(false);

    // The filter's devices: a reply file or a LAN search, off the GUI thread.
    connect(filter_, &DeviceFilterBox::Filled, this, [this](bool changed) {
        // The listing gets the filter even when nothing changed; the relisting below then already
        // works with it.
        listing_->SetFilter(filter_->Filter());
        // A listing made with other devices (or before they were known)
        // lists again: now, or when the page shows.
        if (changed) {
            // A hidden page doesn't read the folder. It leaves a mark that showEvent() picks up.
            if (isVisible()) {
                Refresh();
            } else {
                relist_ = true;
            }
        }
        emit DevicesListed();
    });
    // Started last, when the Filled handler is connected and the listing it works on exists, so
    // the first answer finds both.
    filter_->Start(devices_worker_, options_.devices);
}

// The request worker stops first: its task holds a bare pointer to the video control and calls
// back into this page, so both must still be there until it has ended. The player closes after the
// workers.
RecordingsBrowser::~RecordingsBrowser() {
    // A request may be waiting for the GUI thread (the control shows its
    // playback window there): keep serving it until the request ends.
    requests_.Stop([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    devices_worker_.Stop();
    side_worker_.Stop();
    player_->Close();
}

// Builds the local mode's controls in the page itself, without layouts; resizeEvent() places them.
// A control added here also belongs in SetLocalVisible(), or it stays on screen in remote mode.
void RecordingsBrowser::BuildLocal() {
    // The media framework starts with the first play, on the media thread;
    // the player and its controls are there from the start.
    player_ = std::make_unique<live::MediaPlayerControl>(this, "SEEVIDEOS.STAVIDEOS");
    player_place_ = Named(player_->widget(), "localPlayback");

    filter_ = Named(new DeviceFilterBox(this), "recordingsDeviceFilter");
    // A choice by the user lists again at once, unlike Filled, which does so when the devices
    // changed.
    connect(filter_, &DeviceFilterBox::Chosen, this, [this] {
        listing_->SetFilter(filter_->Filter());
        Refresh();
    });

    QImage badge(QString::fromStdString(platform::paths::resource("PIC\\11.jpg").string()));
    list_ = Named(new MediaListView(listing_->model(), badge, this), "recordingsList");
    NameListParts(list_, Text("SEEVIDEOS.STAVIDEOS"));
    // The page sees the list's key presses and tooltips before the list does; eventFilter()
    // handles them.
    list_->installEventFilter(this);
    connect(list_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { PlayEntry(index.row()); });

    count_ = Named(new QLabel(this), "recordingsCount");
    // Stated because a label otherwise judges by the text itself whether to read it as markup.
    count_->setTextFormat(Qt::PlainText);
    delete_ = Named(new QPushButton(Text("SEEVIDEOS.BUTDEL"), this), "recordingsDelete");
    refresh_ = Named(new QPushButton(Text("SEEVIDEOS.BUTRE"), this), "recordingsRefresh");
    connect(delete_, &QPushButton::clicked, this, &RecordingsBrowser::DeleteSelected);
    connect(refresh_, &QPushButton::clicked, this, &RecordingsBrowser::Refresh);

    connect(listing_.get(), &MediaListing::Listed, this, &RecordingsBrowser::UpdateCount);
    // One notice stands for the whole deletion, however many files could not be removed.
    connect(listing_.get(), &MediaListing::Deleted, this, [this](int failed) {
        if (failed > 0) shell::ShowInfoNotice("PlayBack.TOECntDelFile", this);
    });
    UpdateCount(0);
}

// Builds the remote mode's controls; the video control itself is not made here but by
// EnsureVideoControl(), when it is first needed. As with the local ones, a new control must also
// be listed in SetRemoteVisible() and placed in resizeEvent().
void RecordingsBrowser::BuildRemote() {
    video_place_ = Named(new QWidget(this), "remotePlayback");
    video_place_->setAccessibleName(Text("SeeVideos.RemoteVideo"));
    auto label = [this](const char* name, const char* key) {
        auto* l = Named(new QLabel(Text(key), this), name);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    device_label_ = label("remoteDeviceLabel", "SeeVideos.ChooseDevice");
    type_label_ = label("remoteTypeLabel", "SeeVideos.VideosType");
    channel_label_ = label("remoteChannelLabel", "SeeVideos.Channel");
    begin_label_ = label("remoteBeginLabel", "SeeVideos.BeginTime");
    end_label_ = label("remoteEndLabel", "SeeVideos.EndTime");

    device_choice_ = Named(new QComboBox(this), "remoteDeviceChoice");
    device_choice_->setAccessibleName(Text("SeeVideos.ChooseDevice"));
    // This signal comes from the user's picks and not from setCurrentIndex(), which is why
    // AddDeviceChoice() calls ChooseRemoteDevice() itself.
    connect(device_choice_, &QComboBox::activated, this, &RecordingsBrowser::ChooseRemoteDevice);
    type_choice_ = Named(new QComboBox(this), "remoteTypeChoice");
    type_choice_->setAccessibleName(Text("SeeVideos.VideosType"));
    // The type travels as the entry's data, which ReadCriteria() sends on as the record type. The
    // order and wording of the entries can change without touching the request.
    type_choice_->addItem(Text("SeeVideos.AllType"), static_cast<int>(RecordType::kAll));
    type_choice_->addItem(Text("SeeVideos.AlarmType"), static_cast<int>(RecordType::kAlarm));
    type_choice_->addItem(Text("SeeVideos.NormalType"), static_cast<int>(RecordType::kNormal));
    type_choice_->setCurrentIndex(0);
    channel_choice_ = Named(new QComboBox(this), "remoteChannelChoice");
    channel_choice_->setAccessibleName(Text("SeeVideos.Channel"));
    // Stays off until a device with more than one channel is chosen.
    channel_choice_->setEnabled(false);

    auto date = [&](const char* name, const char* key) {
        auto* d = Named(new QDateEdit(this), name);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setAccessibleName(Text(key));
        return d;
    };
    auto time = [&](const char* name, const char* key) {
        auto* t = Named(new QTimeEdit(this), name);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        // Beside the date there is no room for steppers: keys, the wheel and
        // typing change the time.
        t->setButtonSymbols(QAbstractSpinBox::NoButtons);
        t->setAlignment(Qt::AlignCenter);
        t->setAccessibleName(Text(key));
        return t;
    };
    begin_date_ = date("remoteBeginDate", "SeeVideos.BeginTime");
    begin_time_ = time("remoteBeginTime", "SeeVideos.BeginTime");
    end_date_ = date("remoteEndDate", "SeeVideos.EndTime");
    end_time_ = time("remoteEndTime", "SeeVideos.EndTime");
    SetDefaultRange();
    // Connected after the first default range is set. The casts give the four fields one common
    // type, which the braced list needs. From the first change by the user, range_chosen_ keeps
    // SetDefaultRange() from replacing the range.
    for (QDateTimeEdit* edit :
         {static_cast<QDateTimeEdit*>(begin_date_), static_cast<QDateTimeEdit*>(begin_time_),
          static_cast<QDateTimeEdit*>(end_date_), static_cast<QDateTimeEdit*>(end_time_)})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!setting_range_) range_chosen_ = true;
        });

    search_ = Named(new QPushButton(Text("SeeVideos.Search"), this), "remoteSearch");
    connect(search_, &QPushButton::clicked, this, &RecordingsBrowser::Search);
    results_list_ = Named(new QTreeWidget(this), "remoteResults");
    NameListParts(results_list_, Text("SeeVideos.RemoteVideo"));
    results_list_->setColumnCount(1);
    results_list_->setHeaderLabels({Text("SeeVideos.RemoteVideo")});
    // The one column is as wide as the list: a name shows whole, never
    // behind a sideways scroll.
    results_list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    results_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows have no children, so no room is kept for expanders, and a row's top-level index is
    // also its index in results_.
    results_list_->setRootIsDecorated(false);
    results_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(results_list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        PlayResult(results_list_->indexOfTopLevelItem(item));
    });
    // What the last request found, or that it found nothing.
    results_count_ = Named(new QLabel(this), "remoteResultsCount");
    results_count_->setTextFormat(Qt::PlainText);
    back_ = Named(new QPushButton(Text("SeeVideos.BackPage"), this), "remotePreviousPage");
    next_ = Named(new QPushButton(Text("SeeVideos.NextPage"), this), "remoteNextPage");
    connect(back_, &QPushButton::clicked, this, &RecordingsBrowser::PreviousPage);
    connect(next_, &QPushButton::clicked, this, &RecordingsBrowser::NextPage);
}

int RecordingsBrowser::FileCount() const {
    return listing_->Count();
}

// The row of the current entry, which need not be selected, or -1 when there is none.
int RecordingsBrowser::CurrentEntry() const {
    return list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
}

// Empties the listing and sets the shown number to 0 right away, so that the old count doesn't
// stand while a new listing runs.
void RecordingsBrowser::ClearFiles() {
    listing_->Clear();
    UpdateCount(0);
}

void RecordingsBrowser::LoadFolder() {
    // The devices' ask refused its thread is asked again: their answer
    // lists anew.
    filter_->RestartRefused();
    listing_->Load();
}

void RecordingsBrowser::ClearDeviceChoices() {
    // The entries' indexes change: the device is chosen again as the list
    // fills (the one chosen before while it is listed).
    previous_sn_ = remote_.sn;
    device_choice_->clear();
    channel_choice_->clear();
    channel_choice_->setEnabled(false);
    remote_ = {};
}

void RecordingsBrowser::AddDeviceChoice(const shell::ListedDevice& device) {
    // The entry carries the device's index in the table, because its row here says nothing about
    // its place there.
    device_choice_->addItem(device.sn, device.table_index);
    // The device the choice shows is the one a search goes to.
    const int index = device_choice_->count() - 1;
    // The first device is chosen at once, so that a filled list has a target. If the one used
    // before turns up later, it takes over: with B used before and A, B, C added, A is chosen
    // first, then B, and C changes nothing.
    if (index == 0 || device.sn.toStdString() == previous_sn_) {
        device_choice_->setCurrentIndex(index);
        ChooseRemoteDevice(index);
    }
}

void RecordingsBrowser::UpdateCount(int count) {
    count_->setText(CountText("SeeVideos.AllVideoNum", count));
}

void RecordingsBrowser::Refresh() {
    ClearFiles();
    LoadFolder();
}

void RecordingsBrowser::DeleteSelected() {
    if (listing_->Count() == 0) {
        shell::ShowInfoNotice("Leftop.DelVideo", this);
        return;
    }
    // The rows are read before the model is emptied, as the selection refers to the model's
    // entries. Descending order means that taking out one row doesn't shift the numbers of those
    // still to come.
    const std::vector<int> rows = list_->SelectedRowsDescending();
    listing_->Delete(rows);
    listing_->model()->Clear();
    UpdateCount(0);
}

void RecordingsBrowser::PlayEntry(int row) {
    const std::filesystem::path file = listing_->FileOf(row);
    // A row without a file gives an empty path, and what is playing goes on.
    if (file.empty()) return;
    player_->PlayLocalRecording(file);
}

void RecordingsBrowser::showEvent(QShowEvent* event) {
    shell::RecordingsBrowserPage::showEvent(event);
    // The mark is cleared as it is read, so one change of devices while hidden causes one
    // relisting and not one at each later showing.
    if (std::exchange(relist_, false)) Refresh();
}

bool RecordingsBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        // The key ends here; the list doesn't get it as well.
        return true;
    }
    // The text is set just before the event goes on to the list, so the tooltip about to show
    // already has it. The current entry counts, not the one under the mouse.
    if (watched == list_ && event->type() == QEvent::ToolTip) {
        // The tooltip names the recording of the current entry.
        list_->setToolTip(controls::PlainToolTip(Utf8(listing_->FileOf(CurrentEntry()).string())));
    }
    return shell::RecordingsBrowserPage::eventFilter(watched, event);
}

void RecordingsBrowser::SetLocalVisible(bool on) {
    for (QWidget* w : {player_place_, static_cast<QWidget*>(filter_), static_cast<QWidget*>(list_),
                       static_cast<QWidget*>(count_), static_cast<QWidget*>(delete_),
                       static_cast<QWidget*>(refresh_)})
        w->setVisible(on);
}

void RecordingsBrowser::SetRemoteVisible(bool on) {
    // The casts bring the different widget classes to one pointer type, as the loop's braced list
    // needs.
    for (QWidget* w : {video_place_, static_cast<QWidget*>(device_label_),
                       static_cast<QWidget*>(device_choice_), static_cast<QWidget*>(type_label_),
                       static_cast<QWidget*>(type_choice_), static_cast<QWidget*>(channel_label_),
                       static_cast<QWidget*>(channel_choice_), static_cast<QWidget*>(begin_label_),
                       static_cast<QWidget*>(begin_date_), static_cast<QWidget*>(begin_time_),
                       static_cast<QWidget*>(end_label_), static_cast<QWidget*>(end_date_),
                       static_cast<QWidget*>(end_time_), static_cast<QWidget*>(search_),
                       static_cast<QWidget*>(results_list_), static_cast<QWidget*>(results_count_),
                       static_cast<QWidget*>(back_), static_cast<QWidget*>(next_)})
        w->setVisible(on);
}

void RecordingsBrowser::MarkMode(bool remote) {
    local_button_->SetCurrent(!remote);
    remote_button_->SetCurrent(remote);
}

// Turns the player on again, which ShowRemoteMode() had turned off and closed. The remote controls
// are hidden and not emptied, so the results found are still there on the way back.
void RecordingsBrowser::ShowLocalMode() {
    remote_mode_ = false;
    MarkMode(false);
    player_->SetEnabled(true);
    SetRemoteVisible(false);
    SetLocalVisible(true);
}

void RecordingsBrowser::ShowRemoteMode() {
    // Without the cloud connection the page stays in the mode it is in; nothing has been changed
    // up to here.
    if (app::g_cloudOnline.load() == 0) {
        shell::ShowInfoNotice("Local.Tishi", this);
        return;
    }
    player_->SetEnabled(false);
    player_->Close();
    // The result is not needed here: the mode opens even if the control could not be made, and
    // RunPageRequest() tries again and tells the user when that fails too.
    EnsureVideoControl();
    // A page made yesterday still searches the last day.
    SetDefaultRange();
    remote_mode_ = true;
    MarkMode(true);
    SetLocalVisible(false);
    SetRemoteVisible(true);
    UpdateRequestButtons();
}

// Makes the video control once and returns true at once from then on. After a failure video_ stays
// empty, so the next call tries anew; the reason is kept in video_error_.
bool RecordingsBrowser::EnsureVideoControl() {
    if (video_) return true;
    std::string error;
    video_ = options_.make_video_control(&error);
    if (!video_) {
        video_error_ = Utf8(error);
        return false;
    }
    // The control lives in the page's place for it; its playback window fills it.
    QWidget* control = video_->widget();
    if (control != nullptr) {
        control->setParent(video_place_);
        control->setGeometry(video_place_->rect());
        // Qt hides a widget when it gets a new parent, so it has to be shown again.
        control->show();
    }
    video_->InitFor(kInitForPlayback);
    // Places the new control as a resize would. There is no event to pass on, hence the null that
    // resizeEvent() checks for.
    resizeEvent(nullptr);
    return true;
}

// Collects in remote_ what a request needs to reach the device, so that searching and paging don't
// go back to the table. The channel and type choices start over, as those of the device before
// need not fit.
void RecordingsBrowser::ChooseRemoteDevice(int index) {
    const account::RemoteInfo* record =
        account::g_remoteInfos.at(device_choice_->itemData(index).toInt());
    if (record == nullptr) return;
    // The search reaches the device the way the wall does: over the LAN for
    // a device found there, through the rendezvous server otherwise.
    remote_ = {record->Server, record->SN, devices::LinkIdentifier(*record), record->ViewUser,
               record->ViewUserPwd};
    channel_choice_->clear();
    // The order of these entries is what ChannelValue() counts on: with 4 channels the list is
    // "All" and Channel01 to Channel04, and index 3 stands for channel value 2. A single entry has
    // index 0 and so asks for all channels.
    for (const std::string& entry :
         ChannelEntries(record->ChannelCount, lang::GetLangTextUtf8("Down.Default")))
        channel_choice_->addItem(Utf8(entry));
    channel_choice_->setEnabled(record->ChannelCount > 1);
    channel_choice_->setCurrentIndex(0);
    type_choice_->setCurrentIndex(0);
}

// Checks the choices from top to bottom and stops at the first one missing, so the user sees one
// notice at a time. Nothing is returned then, and the caller leaves its paging as it was.
std::optional<SearchCriteria> RecordingsBrowser::ReadCriteria() {
    if (device_choice_->currentText().isEmpty() || remote_.sn.empty()) {
        shell::ShowInfoNotice("SeeVideos.ChosDev", this);
        return std::nullopt;
    }
    if (type_choice_->currentText().isEmpty()) {
        shell::ShowInfoNotice("SeeVideos.ChosVideoType", this);
        return std::nullopt;
    }
    if (channel_choice_->currentText().isEmpty()) {
        shell::ShowInfoNotice("SeeVideos.SelectChn", this);
        return std::nullopt;
    }
    SearchCriteria criteria;
    criteria.record_type = type_choice_->currentData().toInt();
    criteria.channel = ChannelValue(channel_choice_->currentIndex());
    criteria.begin = TimeOf(begin_date_->date(), begin_time_->time());
    criteria.end = TimeOf(end_date_->date(), end_time_->time());
    // Equal times are refused too: a range has to last at least a second.
    if (!(criteria.begin < criteria.end)) {
        shell::ShowInfoNotice("SetTime.TimeTiShi", this);
        return std::nullopt;
    }
    return criteria;
}

void RecordingsBrowser::Search() {
    if (request_running_) return;
    const std::optional<SearchCriteria> criteria = ReadCriteria();
    if (!criteria) return;
    // Kept for the paging buttons: they go on with the criteria of this search, even if the
    // controls have been changed since.
    criteria_ = *criteria;
    paging_.BeginSearch(criteria_);
    RunPageRequest();
}

void RecordingsBrowser::PreviousPage() {
    // The running check comes first, because PagingState::PreviousPage() already moves the page
    // and must not do so while a request is out.
    if (request_running_ || !paging_.PreviousPage()) return;
    RunPageRequest();
}

void RecordingsBrowser::NextPage() {
    if (request_running_ || !paging_.NextPage()) return;
    RunPageRequest();
}

// Expects paging_ and criteria_ to be set by the caller. The old rows go first, so that no row of
// an earlier page can be played while the new one is on its way.
void RecordingsBrowser::RunPageRequest() {
    results_list_->clear();
    results_.clear();
    results_count_->clear();
    if (!EnsureVideoControl()) {
        shell::ShowInfoNotice("SeeVideos.SearchFail", this);
        // Sent on failure as well, so a listener gets an end for a request that never left the
        // page.
        emit RequestFinished(false);
        return;
    }
    if (!wait_box_) {
        wait_box_ = new shell::CDlgWait(this);
        wait_box_->setObjectName(QStringLiteral("recordingsWaitBox"));
        wait_box_->SetText(lang::GetLangText(kWaitTextKey));
    }
    wait_box_->show();
    request_running_ = true;
    UpdateRequestButtons();
    // Numbers the request; TakeReply() drops an answer with any other number than the latest.
    const uint64_t generation = ++request_generation_;
    const SearchRequest request = paging_.Request(criteria_);
    const std::array<uint8_t, kSearchRequestBytes> bytes = EncodeSearchRequest(request);
    live::VideoControl* video = video_.get();
    const bool posted = requests_.Post(
        [this, video, generation, device = remote_, requested = request.record_count, bytes] {
            const platform::automation::Variant reply =
                video->GetSearchListRecord(device.server, device.link, device.user, device.password,
                                           platform::automation::Bytes(bytes.begin(), bytes.end()));
            std::optional<RecordPage> page;
            // A reply of another type, or one shorter than the head, leaves the page empty and
            // counts as no answer. A complete head with no entries is a valid answer that found
            // nothing.
            if (reply.type() == platform::automation::Type::Bytes)
                page = DecodeRecordPage(reply.bytes(), requested);
            // The worker may not touch widgets, so the page is queued to the GUI thread, which
            // owns them.
            QMetaObject::invokeMethod(
                this, [this, generation, page = std::move(page)] { TakeReply(generation, page); },
                Qt::QueuedConnection);
        });
    // Refused: as a device that did not answer.
    if (!posted) TakeReply(generation, std::nullopt);
}

// The one end of every request that was started, answered or refused: it hides the wait box and
// frees the buttons before it looks at the result.
void RecordingsBrowser::TakeReply(uint64_t generation, std::optional<RecordPage> page) {
    if (generation != request_generation_) return;
    request_running_ = false;
    if (wait_box_) wait_box_->hide();
    UpdateRequestButtons();
    if (!page) {
        // No link to the device, or no answer from it in time.
        results_count_->setText(Text("SeeVideos.NoAnswer"));
        shell::ShowInfoNotice("SeeVideos.SearchFail", this);
        emit RequestFinished(false);
        return;
    }
    // Done for real answers alone. After a failure total and first keep their values, so pressing
    // Next again asks for the same page and doesn't skip one.
    paging_.Take(*page);
    // Shows the number of matches on the device, not the rows on this page: 120 found gives 120
    // here above 50 rows.
    results_count_->setText(page->total > 0 ? CountText("SeeVideos.RemoteNum", page->total)
                                            : Text("SeeVideos.NoRemote"));
    results_ = std::move(page->records);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(results_.size()));
    for (const RemoteRecord& record : results_)
        rows.push_back(new QTreeWidgetItem(QStringList{Utf8(record.RowName())}));
    results_list_->addTopLevelItems(rows);
    emit RequestFinished(true);
}

void RecordingsBrowser::SetDefaultRange() {
    if (range_chosen_) return;
    const SearchRange range = DefaultSearchRange(std::time(nullptr));
    // Setting the four fields below sends the same change signals as the user's typing; the flag
    // keeps them from counting as a choice.
    setting_range_ = true;
    begin_date_->setDate(QDate(range.begin.year, range.begin.month, range.begin.day));
    begin_time_->setTime(QTime(range.begin.hour, range.begin.minute, range.begin.second));
    end_date_->setDate(QDate(range.end.year, range.end.month, range.end.day));
    end_time_->setTime(QTime(range.end.hour, range.end.minute, range.end.second));
    setting_range_ = false;
}

void RecordingsBrowser::UpdateRequestButtons() {
    search_->setEnabled(!request_running_);
    back_->setEnabled(!request_running_);
    next_->setEnabled(!request_running_);
}

void RecordingsBrowser::PlayResult(int row) {
    // Without the control there is nothing to play in, and the row is checked against results_
    // because that is what it indexes.
    if (!video_ || row < 0 || static_cast<size_t>(row) >= results_.size()) return;
    // A row without a date only brings the playback window up.
    platform::automation::Bytes entry;
    if (results_[row].Playable())
        entry.assign(results_[row].entry.begin(), results_[row].entry.end());
    live::VideoControl* video = video_.get();
    // A refused thread plays nothing; the next double click asks again.
    (void)requests_.Post([video, entry = std::move(entry)] { video->PlayRemoteFile(0, entry); });
}

// Places everything by hand from the page's size. The right-hand column keeps its width, and the
// player and the two lists take up the rest. Widths and heights stop at 0 on a page smaller than
// the margins.
void RecordingsBrowser::resizeEvent(QResizeEvent* event) {
    if (event != nullptr) shell::RecordingsBrowserPage::resizeEvent(event);
    const int w = width();
    const int h = height();
    const QRect player(kPlayerLeft, kPlayerTop, std::max(0, w - kPlayerRightMargin),
                       std::max(0, h - kPlayerBottomMargin));
    player_place_->setGeometry(player);
    video_place_->setGeometry(player);
    if (video_ && video_->widget() != nullptr) video_->widget()->setGeometry(video_place_->rect());
    local_button_->move(w - kLocalButtonRight, kModeButtonTop);
    remote_button_->move(w - kRemoteButtonRight, kModeButtonTop);

    filter_->setGeometry(w - kColumnRight, 35, kColumnWidth, 20);
    // The list starts at 64 and is h - 124 high, so it ends 60 above the bottom, 3 above the count
    // line at 57. The result list further down keeps the same end with 211 and 271; change top and
    // height together.
    list_->setGeometry(w - kColumnRight, 64, kColumnWidth, std::max(0, h - 124));
    count_->setGeometry(w - kColumnRight, h - kCountBottom, kColumnWidth, 15);
    delete_->setGeometry(w - kLeftButtonRight, h - kButtonBottom, kButtonWidth, kButtonHeight);
    refresh_->setGeometry(w - kRightButtonRight, h - kButtonBottom, kButtonWidth, kButtonHeight);

    const int label_x = w - kRemoteLabelRight;
    device_label_->setGeometry(label_x, 43, 71, 15);
    type_label_->setGeometry(label_x, 69, 71, 15);
    channel_label_->setGeometry(label_x, 99, 71, 13);
    begin_label_->setGeometry(label_x, 124, 71, 15);
    end_label_->setGeometry(label_x, 151, 71, 15);
    const int choice_x = w - kRemoteChoiceRight;
    device_choice_->setGeometry(choice_x, 38, 159, 19);
    type_choice_->setGeometry(choice_x, 65, 159, 21);
    channel_choice_->setGeometry(choice_x, 94, 159, 21);
    // A date takes the room its value needs (its place is narrower than a
    // four-digit year and the calendar's arrow); the time the rest, up to the
    // column's right edge (that of the result list under it).
    const int date_width = std::max(kDateWidth, begin_date_->sizeHint().width());
    const int time_x = std::max(choice_x + date_width + kDateTimeGap, w - kRemoteTimeRight);
    // On a page 1000 wide the column ends at 990 and the choices start at 823. A date that needs
    // 100 puts the time at 925 and leaves it 65; one of 80 puts it at 905 and leaves 85.
    const int time_width = std::max(0, w - kColumnRight + kColumnWidth - time_x);
    begin_date_->setGeometry(choice_x, 121, date_width, 21);
    end_date_->setGeometry(choice_x, 148, date_width, 21);
    begin_time_->setGeometry(time_x, 121, time_width, 21);
    end_time_->setGeometry(time_x, 148, time_width, 21);
    search_->setGeometry(w - 230, 176, 200, 28);
    results_list_->setGeometry(w - kColumnRight, 211, kColumnWidth, std::max(0, h - 271));
    results_count_->setGeometry(w - kColumnRight, h - kCountBottom, kColumnWidth, 15);
    back_->setGeometry(w - kLeftButtonRight, h - kButtonBottom, kButtonWidth, kButtonHeight);
    next_->setGeometry(w - kRightButtonRight, h - kButtonBottom, kButtonWidth, kButtonHeight);
}

}  // namespace corvane::recordings
