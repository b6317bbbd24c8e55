/*
 * Shows a device's cloud recordings one page at a time as a strip of thumbnails, plays the one
 * double-clicked and deletes the selected one. Listings, page turns and deletions are posted to
 * worker_, playback fetches to fetcher_; their jobs work on values taken when posted and hand the
 * outcome back to the GUI thread, which alone touches widgets and members. A table of entries is
 * shared between the browser and the jobs, and a reply replaces it whole. Counters (generation_,
 * play_generation_) tell a late reply from a current one, and busy_ holds off tabs, paging and
 * deletion while a worker_ job is out. A device must be given through ShowDevice before anything
 * is requested.
 */
#include "corvane/cloud/cloud_browser.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <filesystem>

#include "corvane/app/demo_account.h"
#include "corvane/cloud/cloud_query.h"
#include "corvane/cloud/cloud_service.h"
#include "corvane/cloud/cloud_thumb_delegate.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/png_button.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/size_text.h"
#include "corvane/live/media_player_control.h"
#include "corvane/shell/notice.h"
#include "corvane/shell/wait_box.h"
#include "platform/base/debug.h"
#include "platform/ui/notify.h"

namespace corvane::cloud {

namespace {

// The wait box's text while a listing runs ("Loading...").
constexpr const char* kWaitTextKey = "DlgWait.Loading";
// What a change refused under the demonstration account says.
constexpr const char* kDemoRefusalKey = "Down.Function";
// Why nothing was listed or fetched when no thread could be had for it.
constexpr const char* kNoThreadFailure = "the system refused a worker thread";

// Runs `work` on the GUI thread of `target` later; dropped when the target
// is gone by then.
template <typename Work>
void Deliver(QObject* target, Work&& work) {
    // The queued connection matters: called from a worker's thread, it puts the work into the
    // target's event loop, so widgets are not touched from the job itself.
    QMetaObject::invokeMethod(target, std::forward<Work>(work), Qt::QueuedConnection);
}

// Words over the pictures: the title's beside its icon, the tabs' below.
constexpr QRect kTitleCaption(27, 0, 119, 28);
// The caption ends 34 + 36 = 70 pixels down, within the 72 pixels by which Layout sets one tab
// below the other.
constexpr QRect kTabCaption(1, 34, 43, 36);
// Between the strip and the bottom row of buttons.
constexpr int kStripGap = 3;
constexpr int kCountLineHeight = 15;

controls::PngButton* MakeButton(QWidget* parent, const char* object_name, std::string_view image,
                                std::string_view accessible_key) {
    auto* button = new controls::PngButton(parent);
    button->setObjectName(QString::fromLatin1(object_name));
    button->LoadSkinPng(image);
    button->SetAccessibleKey(accessible_key);
    return button;
}

}  // namespace

// What a listing or a page request hands to the GUI thread.
struct CloudBrowser::PageResult {
    // The value generation_ had when the request was posted; ShowResult drops the result if the
    // two differ by then.
    uint64_t generation = 0;
    bool listed = false;  // a listing (not a page turn)
    // False only for a listing that failed or could not be posted. A page turn that ran sets it
    // whatever became of the pictures, as its entries are known already.
    bool ok = false;
    std::string failure;
    std::shared_ptr<const CloudFileTable> table;
    // Filled in by a listing only; ShowResult does not read them for a page turn, where they are
    // still zero.
    int32_t total = 0, kept = 0, videos = 0;
    // Entries from `first` up to but not including `end`: the next page starts at this one's
    // `end`.
    PageBounds page;
    // Indices into `table`, not row numbers; FillList makes one tile for each.
    std::vector<int32_t> page_videos;
};

CloudBrowser::CloudBrowser(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cloudRecordingsBrowser"));
    // An empty table rather than none, because paging dereferences table_ without a check.
    // ShowResult replaces it only with the table of a result that succeeded, so it stays non-null.
    table_ = std::make_shared<CloudFileTable>();
    folder_ = std::string(kAlarmFolder);

    // The media framework starts with the first playback, on the media
    // thread; the player and its controls are there from the start.
    player_ = std::make_unique<live::MediaPlayerControl>(this, "Cloud.Player");
    player_->widget()->setObjectName(QStringLiteral("cloudPlayer"));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("cloudThumbnails"));
    list_->setAccessibleName(lang::GetLangText("Cloud.Recordings"));
    list_->horizontalScrollBar()->setAccessibleName(list_->accessibleName());
    list_->verticalScrollBar()->setAccessibleName(list_->accessibleName());
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(false);
    // One row of tiles, as tall as a tile: it scrolls across only.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Holds because FillList gives every item the same size hint; tiles of differing sizes would
    // be laid out wrongly with this on.
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate is given a lookup by entry index instead of the table, so it follows table_
    // when ShowResult replaces it.
    list_->setItemDelegate(
        new CloudThumbDelegate(list_, [this](int entry) { return EntryAt(entry); }));
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { PlayItem(list_->row(item)); });
    // UpdateDeleteButton uses delete_, which is made further down. That works because the list has
    // no rows, and so no change of row, until the constructor is through.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int) { UpdateDeleteButton(); });
    // What the strip says while a listing found nothing to show.
    empty_text_ = new QLabel(lang::GetLangText("Cloud.NoRecordings"), list_);
    empty_text_->setObjectName(QStringLiteral("cloudNoRecordings"));
    empty_text_->setTextFormat(Qt::PlainText);
    empty_text_->setAlignment(Qt::AlignCenter);
    QPalette quiet = empty_text_->palette();
    quiet.setColor(QPalette::WindowText, controls::look::kInkSoft);
    empty_text_->setPalette(quiet);
    empty_text_->hide();

    title_ = MakeButton(this, "cloudTitle", "\\RightTopPic\\PlayBack.png", "Cloud.Title");
    title_->SetCaption("Cloud.Title", kTitleCaption);
    // A button used as a picture with words: disabled, it takes neither clicks nor focus.
    title_->setEnabled(false);
    // Each tab is a pair of buttons at one place, plain and highlighted, of which ShowTabButtons
    // shows one. Both go to the same slot, where the selectable flag turns away a click on the
    // current tab.
    alarm_tab_ = MakeButton(this, "cloudAlarmTab", "\\DownPic\\AlarVideo.png", "Cloud.AlarmTab");
    alarm_tab_on_ =
        MakeButton(this, "cloudAlarmTabCurrent", "\\DownPic\\AlarVideoS.png", "Cloud.AlarmTab");
    for (controls::PngButton* tab : {alarm_tab_, alarm_tab_on_}) {
        tab->SetCaption("Cloud.AlarmTabShort", kTabCaption);
        // The caption has the short wording; the key is set once more after it so that the full
        // wording is the last one given for screen readers.
        tab->SetAccessibleKey("Cloud.AlarmTab");
    }
    plan_tab_ = MakeButton(this, "cloudPlanTab", "\\DownPic\\PlanVideo.png", "Cloud.PlanTab");
    plan_tab_on_ =
        MakeButton(this, "cloudPlanTabCurrent", "\\DownPic\\PlanVideoS.png", "Cloud.PlanTab");
    for (controls::PngButton* tab : {plan_tab_, plan_tab_on_}) {
        tab->SetCaption("Cloud.PlanTabShort", kTabCaption);
        tab->SetAccessibleKey("Cloud.PlanTab");
    }
    delete_ = MakeButton(this, "cloudDelete", "\\RightTopPic\\DelCloudFile.png", "Cloud.Delete");
    prev_ = MakeButton(this, "cloudPrevPage", "\\LeftTopPic\\PrevPage.png", "Cloud.PrevPage");
    next_ = MakeButton(this, "cloudNextPage", "\\LeftTopPic\\NextPage.png", "Cloud.NextPage");
    connect(alarm_tab_, &QPushButton::clicked, this, &CloudBrowser::OnAlarmTab);
    connect(alarm_tab_on_, &QPushButton::clicked, this, &CloudBrowser::OnAlarmTab);
    connect(plan_tab_, &QPushButton::clicked, this, &CloudBrowser::OnPlanTab);
    connect(plan_tab_on_, &QPushButton::clicked, this, &CloudBrowser::OnPlanTab);
    connect(delete_, &QPushButton::clicked, this, &CloudBrowser::OnDelete);
    connect(prev_, &QPushButton::clicked, this, &CloudBrowser::OnPrevPage);
    connect(next_, &QPushButton::clicked, this, &CloudBrowser::OnNextPage);

    count_line_ = new QLabel(this);
    count_line_->setTextFormat(Qt::PlainText);
    count_line_->setObjectName(QStringLiteral("cloudCountLine"));
    count_line_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Before the first listing neither tab is current.
    plan_tab_->show();
    alarm_tab_on_->show();
    alarm_tab_->hide();
    plan_tab_on_->hide();
    UpdateDeleteButton();
    Layout();
}

CloudBrowser::~CloudBrowser() {
    // The workers' jobs report to this object: none may run past it.
    if (fetch_cancel_) fetch_cancel_->store(true);
    // Fetches watch the flag in fetch_cancel_, which is why it is raised before this call: a
    // running download can then end early instead of holding up the closing.
    fetcher_.Stop();
    worker_.Stop();
}

// Empties the strip only. table_ and page_ stay, so paging still has its bounds after a listing
// that failed.
void CloudBrowser::ClearList() {
    list_->clear();
    UpdateDeleteButton();
}

void CloudBrowser::UpdateEmptyText() {
    // Only a listing that went through and found nothing says so; a failed
    // one says why on the count line.
    const bool empty = tab_ != CloudTab::kNone && !busy_ && failure_.empty() && list_->count() == 0;
    // The label is a child of list_, so the list's own contents rectangle fits without mapping. It
    // is set here each time because Layout relies on this call to make the label follow the strip.
    empty_text_->setGeometry(list_->contentsRect());
    empty_text_->setVisible(empty);
}

// Does not wait for busy_ as the tabs do. With a token, the new listing takes a higher generation,
// and a listing or page still under way is dropped when its reply comes.
void CloudBrowser::ShowDevice(const std::string& token) {
    token_ = token;
    alarm_selectable_ = true;
    StartListing(CloudTab::kAlarm);
}

void CloudBrowser::OnAlarmTab() {
    if (busy_ || !alarm_selectable_) return;
    StartListing(CloudTab::kAlarm);
}

void CloudBrowser::OnPlanTab() {
    if (busy_ || !plan_selectable_) return;
    StartListing(CloudTab::kPlan);
}

// Switches the tab at once and fills the strip later: the job lists the folder, works out the
// first page, fetches its pictures and delivers a PageResult to ShowResult.
void CloudBrowser::StartListing(CloudTab tab) {
    ClearList();
    tab_ = tab;
    folder_ = std::string(tab == CloudTab::kPlan ? kPlanFolder : kAlarmFolder);
    // The current tab cannot be chosen again, even after a failed listing; a new listing of it
    // comes through ShowDevice or by way of the other tab.
    alarm_selectable_ = tab != CloudTab::kAlarm;
    plan_selectable_ = tab != CloudTab::kPlan;
    page_number_ = 0;
    ShowTabButtons();
    // Without a device the tabs change and the strip is emptied, but nothing is posted, so busy_
    // and generation_ must stay untouched.
    if (token_.empty()) return;
    // The device the strip belongs to. OnDelete compares it before and after its question, so it
    // must change with every listing posted.
    listing_token_ = token_;
    videos_ = 0;
    const uint64_t generation = ++generation_;
    SetBusy(true);
    const std::atomic<bool>* cancel = worker_.cancel_flag();
    QPointer<CloudBrowser> self(this);
    // Token and folder are captured by value because the job runs on another thread while the GUI
    // thread may already be changing the members.
    const bool posted = worker_.Post([self, cancel, generation, token = token_, folder = folder_] {
        const CloudService service = CloudService::FromSettings(cancel);
        ListingOutcome outcome = service.ListCloudFiles(token, folder);
        PageResult result;
        result.generation = generation;
        result.listed = true;
        result.failure = outcome.failure();
        if (outcome.listing) {
            auto table = std::make_shared<CloudFileTable>(std::move(outcome.listing->entries));
            result.ok = true;
            result.total = outcome.listing->total;
            result.kept = outcome.listing->kept;
            result.videos = outcome.listing->videos;
            result.page = FirstPage(*table, result.videos);
            std::error_code ec;
            // Errors go to `ec` instead of being thrown, so a folder that cannot be made does not
            // end the job and the listing still reaches the strip.
            std::filesystem::create_directories(DownloadFolder(), ec);
            const PagePlan plan = PlanPage(*table, result.page, DownloadFolder());
            FetchAndLoadPage(*table, plan, service);
            result.page_videos = plan.videos;
            // The table becomes const to everyone from here on; the pictures have to be loaded
            // before this.
            result.table = std::move(table);
        } else if (result.failure.empty()) {
            // A failure needs some text: with failure_ empty, UpdateEmptyText would take the
            // listing for one that went through and found nothing.
            result.failure = "reply not understood";
        }
        if (!self) return;
        Deliver(self.data(), [self, result = std::move(result)] {
            if (self) self->ShowResult(result);
        });
    });
    if (!posted) {
        // Goes through ShowResult like any reply, which also takes back the SetBusy(true) above.
        // ListingFinished is then emitted before StartListing returns.
        PageResult refused;
        refused.generation = generation;
        refused.listed = true;
        refused.failure = kNoThreadFailure;
        ShowResult(refused);
    }
}

// Loads another page of the table already listed, without asking for the listing again. Returns
// false when the job could not be posted; the callers change page_number_ beforehand and must then
// undo it.
bool CloudBrowser::StartPage(PageBounds page) {
    const uint64_t generation = ++generation_;
    SetBusy(true);
    const std::atomic<bool>* cancel = worker_.cancel_flag();
    QPointer<CloudBrowser> self(this);
    const bool posted = worker_.Post([self, cancel, generation, page, table = table_] {
        const CloudService service = CloudService::FromSettings(cancel);
        // The pictures are loaded into a copy because the GUI thread goes on painting from the
        // shared table meanwhile. The captured pointer keeps that table alive even if a new
        // listing replaces table_.
        auto copy = std::make_shared<CloudFileTable>(*table);
        std::error_code ec;
        std::filesystem::create_directories(DownloadFolder(), ec);
        const PagePlan plan = PlanPage(*copy, page, DownloadFolder());
        FetchAndLoadPage(*copy, plan, service);
        PageResult result;
        result.generation = generation;
        result.ok = true;
        result.page = page;
        result.page_videos = plan.videos;
        result.table = std::move(copy);
        if (!self) return;
        Deliver(self.data(), [self, result = std::move(result)] {
            if (self) self->ShowResult(result);
        });
    });
    // Refused: the page shown stays.
    if (!posted) SetBusy(false);
    return posted;
}

void CloudBrowser::ShowResult(const PageResult& result) {
    // Must come before the generation check, since every posted request was counted once. Say a
    // listing runs and another device is chosen: the count is 2, the first reply brings it to 1
    // and is dropped, the second brings it to 0 and is shown. Returning before this would leave
    // the buttons off for good.
    SetBusy(false);
    // A newer listing has started since: this one is of no interest.
    if (result.generation != generation_) return;
    if (result.listed) {
        // Set before ClearList, which refreshes the empty text and needs to see the reason. A page
        // turn leaves it as it was.
        failure_ = result.ok ? std::string() : result.failure;
        if (!result.ok) {
            // The table and the page bounds stay; the list stays empty.
            videos_ = 0;
            ClearList();
            UpdateCountLine();
            emit ListingFinished();
            return;
        }
        total_ = result.total;
        kept_ = result.kept;
        videos_ = result.videos;
        page_number_ = 0;
        // Bounds of the earlier listing mean nothing in the new table, so the record starts again
        // with page 0 alone.
        pages_seen_.assign(1, result.page);
    }
    // Table and bounds go in before FillList, which reads names and sizes through table_. Pointers
    // got from EntryAt earlier may be dangling after this line.
    table_ = result.table;
    page_ = result.page;
    FillList(result.page_videos);
    platform::debug_log("cloud: page %d, entries %d to %d", page_number_, page_.first, page_.end);
    UpdateCountLine();
    if (list_->count() > 0) SelectRow(0);
    // Needed besides the list's own signal: an empty page selects no row, and the button and the
    // empty text still have to be brought up to date.
    UpdateDeleteButton();
    if (result.listed) {
        emit ListingFinished();
    } else {
        emit PageShown();
    }
}

void CloudBrowser::FillList(const std::vector<int32_t>& videos) {
    list_->clear();
    for (const int32_t index : videos) {
        auto* item =
            new QListWidgetItem(QString::fromStdString((*table_)[static_cast<size_t>(index)].name));
        // The link from a tile to its entry. The row number will not do: bounds count entries
        // while only videos get tiles, and a deletion moves the later rows up.
        item->setData(Qt::UserRole, index);
        // The size the tile shows, for a screen reader too.
        item->setData(Qt::AccessibleDescriptionRole,
                      lang::SizeText((*table_)[static_cast<size_t>(index)].size));
        item->setSizeHint(QSize(kThumbItemWidth, kThumbItemHeight));
        list_->addItem(item);
    }
}

void CloudBrowser::OnNextPage() {
    if (busy_) return;
    // `end` equal to kept_ means the page shown reaches the last entry kept; a kept_ of zero means
    // there is nothing to page through.
    if (page_.end == kept_ || kept_ == 0) {
        shell::ShowInfoNotice("ChannelNum.LastPages", this);
        return;
    }
    ++page_number_;
    const PageBounds page{page_.end, PageEnd(*table_, page_.end)};
    // Also cuts off what lies beyond. Going on from page 1 to 2 leaves 3 elements, so bounds of
    // page 3 from an earlier visit go and are worked out anew when it is reached.
    pages_seen_.resize(static_cast<size_t>(page_number_) + 1);
    pages_seen_[static_cast<size_t>(page_number_)] = page;
    platform::debug_log("cloud: videos %d, full pages %d, rest %d, page %d", videos_,
                        videos_ / kVideosPerPage, videos_ % kVideosPerPage, page_number_);
    // The bounds just stored may stay after a refusal, as the next try writes the same place
    // again.
    if (!StartPage(page)) --page_number_;
}

void CloudBrowser::OnPrevPage() {
    if (busy_) return;
    if (page_.first == 0 || kept_ == 0 || page_number_ == 0) {
        shell::ShowInfoNotice("ChannelNum.FirstPage", this);
        return;
    }
    // Going back reads the recorded bounds, since PageEnd works from a page's start to its end and
    // not the other way. The index is valid because OnNextPage recorded each page on the way here.
    --page_number_;
    if (!StartPage(pages_seen_[static_cast<size_t>(page_number_)])) ++page_number_;
}

void CloudBrowser::OnDelete() {
    if (busy_) return;
    // Asked here too, not only when the button is enabled, so the refusal holds however this slot
    // is reached.
    if (app::ChangesRefused()) {
        shell::ShowInfoNotice(kDemoRefusalKey, this);
        return;
    }
    const CloudFileEntry* entry = EntryOfRow(list_->currentRow());
    if (!entry) {
        shell::ShowInfoNotice("Http.ChooseTiShi", this);
        return;
    }
    // The question's event loop may see a listing end and replace the
    // table: what the deletion needs is taken by value now, and the file
    // must still be listed, for the same device and folder, after the answer.
    const std::string name = entry->name;
    const std::string token = listing_token_;
    const std::string folder = folder_;
    platform::ui::Notice ask;
    ask.caption = lang::GetLangTextUtf8("Main.SmallTishTitle");
    ask.text = lang::GetLangText("Http.DelFile").arg(QString::fromStdString(name)).toStdString();
    ask.icon = platform::ui::NoticeIcon::kQuestion;
    ask.buttons = platform::ui::NoticeButtons::kYesNo;
    ask.parent = this;
    if (platform::ui::notify(ask) != platform::ui::NoticeAnswer::kYes) return;
    // Looked up again by name because a new table may have put the file at another index, or
    // `entry` may no longer point to anything.
    const int32_t index = ListedIndexOf(name);
    // Work may have started while the question was open, hence busy_ again; an index of -1 means
    // the file is not on the page now shown.
    if (busy_ || token != listing_token_ || folder != folder_ || index < 0) {
        shell::ShowInfoNotice("Http.DelFldTiShi", this);
        return;
    }
    if (!wait_box_) {
        wait_box_ = new shell::CDlgWait(this);
        wait_box_->SetText(lang::GetLangText(kWaitTextKey));
    }
    wait_box_->show();
    // Taken but not raised: a deletion does not outdate the table, and DeleteDone uses the number
    // to see whether something else has.
    const uint64_t generation = generation_;
    SetBusy(true);
    const std::atomic<bool>* cancel = worker_.cancel_flag();
    QPointer<CloudBrowser> self(this);
    const bool posted = worker_.Post([self, cancel, generation, index, token, folder, name] {
        const CloudService service = CloudService::FromSettings(cancel);
        const bool confirmed = service.DeleteCloudFile(token, folder, name);
        // The recording's snapshot goes with it; its reply confirms nothing.
        service.DeleteCloudFile(token, folder, SnapshotName(name));
        if (!self) return;
        Deliver(self.data(), [self, generation, index, confirmed] {
            if (self) self->DeleteDone(generation, index, confirmed);
        });
    });
    // Ends the same way as a refused deletion, so the busy count goes down and the wait box is
    // hidden.
    if (!posted) DeleteDone(generation, index, false);
}

// Searches the tiles of the shown page only and returns the entry's index in table_, not its row;
// -1 if no tile has the name.
int32_t CloudBrowser::ListedIndexOf(const std::string& name) const {
    for (int row = 0; row < list_->count(); ++row) {
        const CloudFileEntry* entry = EntryOfRow(row);
        if (entry && entry->name == name) return list_->item(row)->data(Qt::UserRole).toInt();
    }
    return -1;
}

void CloudBrowser::DeleteDone(uint64_t generation, int32_t entry, bool confirmed) {
    SetBusy(false);
    if (wait_box_) wait_box_->hide();
    int row = -1;
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->data(Qt::UserRole).toInt() == entry) row = i;
    }
    // `entry` has meaning only in the table of its generation. In a newer one the same number may
    // be another file, whose tile must not be taken away.
    if (confirmed && generation == generation_ && row >= 0) {
        // takeItem gives up ownership, so the item has to be deleted here. The table keeps the
        // entry, which leaves the other tiles' indices and the page bounds valid.
        delete list_->takeItem(row);
        ++deleted_;
        --videos_;
        UpdateCountLine();
        if (list_->count() == 0) {
            list_->setCurrentRow(-1);
        } else {
            // Selects the tile before the one removed: row 3 gives 2. For row 0 it is 0 again, the
            // tile that moved up into its place.
            SelectRow(std::max(row - 1, 0));
        }
        UpdateDeleteButton();
        shell::ShowInfoNotice("Http.DelSucTiShi", this);
    } else {
        shell::ShowInfoNotice("Http.DelFldTiShi", this);
    }
    emit DeleteFinished(confirmed);
}

// Runs on fetcher_ and ignores busy_, so a recording can be played while a listing or deletion is
// under way.
void CloudBrowser::PlayItem(int row) {
    const CloudFileEntry* entry = EntryOfRow(row);
    if (!entry) return;
    live::MediaPlayerControl& player = *player_;
    // What an earlier choice still fetches is of no interest now.
    if (fetch_cancel_) fetch_cancel_->store(true);
    fetch_cancel_.reset();
    // Raised before the address is checked, so that an earlier fetch finishing late cannot replace
    // the failure shown for this choice.
    const uint64_t generation = ++play_generation_;
    if (!IsListedFileUrl(entry->url)) {
        player.ShowFailure(lang::GetLangText("Cloud.NotCloudAddress"));
        return;
    }
    player.ShowLoading();
    // One flag for each fetch, so cancelling an old one leaves the new one alone. The job captures
    // the shared pointer, which keeps the flag alive after fetch_cancel_ is reset.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    fetch_cancel_ = cancel;
    QPointer<CloudBrowser> self(this);
    const bool posted = fetcher_.Post([self, cancel, generation, url = entry->url] {
        const CloudService service = CloudService::FromSettings(cancel.get());
        const FetchedRecording fetched =
            FetchCloudRecording(service, url, DownloadFolder(), cancel.get());
        if (!self) return;
        Deliver(self.data(), [self, generation, fetched] {
            if (self) self->PlayFetched(generation, fetched);
        });
    });
    if (!posted) PlayFetched(generation, FetchedRecording{nullptr, kNoThreadFailure});
}

void CloudBrowser::PlayFetched(uint64_t generation, const FetchedRecording& fetched) {
    // Cancelling is not enough: a fetch may have finished and its call be waiting in the event
    // loop when another recording is chosen.
    if (generation != play_generation_) return;
    if (fetched.file) {
        player_->PlayFetchedRecording(fetched.file);
    } else {
        player_->ShowFailure(
            lang::GetLangText("Cloud.FetchFailed").arg(QString::fromStdString(fetched.failure)));
    }
}

QString CloudBrowser::CountLine() const {
    return count_line_->text();
}

void CloudBrowser::UpdateCountLine() {
    if (tab_ != CloudTab::kNone) SetCountLine(tab_);
}

void CloudBrowser::ShowAlarmCountLine() {
    SetCountLine(CloudTab::kAlarm);
}

void CloudBrowser::SetCountLine(CloudTab tab) {
    QString text =
        lang::GetLangText(tab == CloudTab::kPlan ? "Right.PlansVideo" : "Right.AlarmVideo")
            .arg(device_count_)
            .arg(videos_);
    // Added after both numbers are filled in, so a percent sign and digit in the failure are not
    // taken for a place to fill.
    if (!failure_.empty())
        text += QStringLiteral("   ") +
                lang::GetLangText("Cloud.Failed").arg(QString::fromStdString(failure_));
    count_line_->setText(text);
}

std::vector<std::string> CloudBrowser::ItemNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < list_->count(); ++i)
        names.push_back(list_->item(i)->text().toStdString());
    return names;
}

int CloudBrowser::ItemCount() const {
    return list_->count();
}

int CloudBrowser::CurrentRow() const {
    return list_->currentRow();
}

void CloudBrowser::SelectRow(int row) {
    list_->setCurrentRow(row);
}

const CloudFileEntry* CloudBrowser::EntryOfRow(int row) const {
    if (row < 0 || row >= list_->count()) return nullptr;
    return EntryAt(list_->item(row)->data(Qt::UserRole).toInt());
}

// The pointer leads into table_ and holds only until a result replaces it; callers that let the
// event loop run must copy what they need first.
const CloudFileEntry* CloudBrowser::EntryAt(int32_t index) const {
    if (!table_ || index < 0 || static_cast<size_t>(index) >= table_->size()) return nullptr;
    return &(*table_)[static_cast<size_t>(index)];
}

void CloudBrowser::SetBusy(bool busy) {
    // Each request posted counts until its reply is back; a device chosen
    // while a deletion runs leaves the buttons off until both are done.
    jobs_running_ = std::max(jobs_running_ + (busy ? 1 : -1), 0);
    // From here `busy` tells whether any job is still out, not what the caller passed: a call with
    // false at a count of 2 leaves 1, and the buttons stay off.
    busy = jobs_running_ > 0;
    busy_ = busy;
    for (QWidget* w : {static_cast<QWidget*>(alarm_tab_), static_cast<QWidget*>(plan_tab_),
                       static_cast<QWidget*>(alarm_tab_on_), static_cast<QWidget*>(plan_tab_on_),
                       static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_)}) {
        w->setEnabled(!busy);
    }
    // The delete button is not in the loop above because it also depends on the account, which
    // would be overridden there.
    UpdateDeleteButton();
}

void CloudBrowser::ShowTabButtons() {
    // The highlighted button shows the current tab.
    const bool alarm = tab_ == CloudTab::kAlarm;
    const bool plan = tab_ == CloudTab::kPlan;
    alarm_tab_->setVisible(!alarm);
    alarm_tab_on_->setVisible(alarm || tab_ == CloudTab::kNone);
    plan_tab_->setVisible(!plan);
    plan_tab_on_->setVisible(plan);
    // With no tab current the plain alarm button was shown a few lines up; it has to go, as the
    // highlighted one stands in the same place.
    if (tab_ == CloudTab::kNone) alarm_tab_->hide();
}

// The shared refresh after a change of rows, selection or busy state. An empty strip hides the
// button, while a running job or the demonstration account only disables it.
void CloudBrowser::UpdateDeleteButton() {
    UpdateEmptyText();
    delete_->setVisible(list_->count() > 0);
    const bool refused = app::ChangesRefused();
    delete_->setEnabled(!busy_ && !refused);
    delete_->setToolTip(lang::GetLangText(refused ? kDemoRefusalKey : "Cloud.Delete"));
}

void CloudBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// Works from the bottom up: the button row at the foot, the strip above it, and the player in the
// rest. It needs every child widget made, so the constructor calls it last.
void CloudBrowser::Layout() {
    const int w = width();
    const int h = height();
    // The strip holds one whole row of tiles and its scroll bar, above the
    // page buttons; the player takes what is left above it.
    const int strip_height =
        kThumbItemHeight + 2 * list_->frameWidth() +
        list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    // The bottom row is as tall as its tallest picture (the bin's is taller
    // than the page buttons'), so none of them is cut at the window's foot;
    // each lies in the row's middle.
    const int row_height = std::max({delete_->height(), prev_->height(), next_->height()});
    const int row_top = h - row_height;
    const auto in_row = [row_top, row_height](int height) {
        // With a row 40 high, a picture of 30 starts 5 pixels below the row's top.
        return row_top + (row_height - height) / 2;
    };
    const int strip_top = row_top - kStripGap - strip_height;
    // The top is at 30, so a height of strip_top - 35 ends the player 5 pixels above the strip.
    // The lower limit of 0 keeps a very small window from giving negative sizes.
    player_->widget()->setGeometry(10, 30, std::max(w - 20, 0), std::max(strip_top - 35, 0));
    // The picture buttons keep their pictures' sizes; only their places
    // follow the window.
    title_->move(w / 2 - 120, 0);
    // Leaves 55 pixels on the left for the tabs and 10 on the right: at a width of 800 the strip
    // is 735 wide and ends at 790.
    list_->setGeometry(55, strip_top, std::max(w - 65, 0), strip_height);
    alarm_tab_->move(10, strip_top);
    alarm_tab_on_->move(10, strip_top);
    plan_tab_->move(10, strip_top + 72);
    plan_tab_on_->move(10, strip_top + 72);
    delete_->move(65, in_row(delete_->height()));
    prev_->move(w / 2 - 243, in_row(prev_->height()));
    next_->move(w / 2 - 24, in_row(next_->height()));
    // Starts at w - 413 and is 403 wide, so the right-aligned text ends 10 pixels from the edge,
    // level with the strip.
    count_line_->setGeometry(w - 413, in_row(kCountLineHeight), 403, kCountLineHeight);
    UpdateEmptyText();
}

}  // namespace corvane::cloud
