// The cloud recordings browser: a player on top, below it a strip of the
// thumbnails of one page of a device's cloud videos, the alarm and plan tabs,
// page buttons, a delete button and a count line. A double click plays the
// recording from its cloud URL.
//
// Listings, thumbnail downloads and deletions run on the browser's worker,
// one after another; while one runs the browser's buttons do nothing. The
// worker fills a table of its own and the GUI thread swaps it in whole; a
// reply for an older request (a newer listing started since) is dropped.
// A recording to play is fetched on a worker of its own (cloud_playback.h),
// so a long fetch holds up no listing; a newer choice cancels it.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/cloud/cloud_files.h"
#include "corvane/cloud/cloud_paging.h"
#include "corvane/cloud/cloud_playback.h"
#include "corvane/cloud/cloud_worker.h"

class QLabel;
class QListWidget;

namespace corvane::controls {
class PngButton;
}
namespace corvane::live {
class MediaPlayerControl;
}
namespace corvane::shell {
class CDlgWait;
}

namespace corvane::cloud {

enum class CloudTab { kNone, kAlarm, kPlan };

class CloudBrowser : public QWidget {
    Q_OBJECT
public:
    explicit CloudBrowser(QWidget* parent);
    ~CloudBrowser() override;

    // Lists the alarm folder of the device with `token` (the cloud page's
    // device choice).
    void ShowDevice(const std::string& token);
    // The number of devices the cloud page lists (-1 until it lists one).
    void SetDeviceCount(int32_t count) { device_count_ = count; }
    int32_t device_count() const { return device_count_; }
    // Empties the list (a new device is coming).
    void ClearList();

    // The alarm and plan tabs, the page buttons and the delete button.
    void OnAlarmTab();
    void OnPlanTab();
    void OnNextPage();
    void OnPrevPage();
    void OnDelete();
    // Plays the list's item `row`: fetches it from its URL, then plays it.
    void PlayItem(int row);

    // The count line of the current tab (none before the first listing).
    void UpdateCountLine();
    // The count line of the alarm tab, whatever tab is current (the cloud
    // page's opening).
    void ShowAlarmCountLine();
    QString CountLine() const;

    // State, for the cloud page and tests.
    bool busy() const { return busy_; }
    CloudTab tab() const { return tab_; }
    const std::string& folder() const { return folder_; }
    const std::string& token() const { return token_; }
    int32_t total() const { return total_; }
    int32_t kept() const { return kept_; }
    int32_t videos() const { return videos_; }
    int32_t deleted() const { return deleted_; }
    int32_t page_number() const { return page_number_; }
    PageBounds page() const { return page_; }
    // Why the last request failed ("" when it did not).
    const std::string& failure() const { return failure_; }
    // The names on the page, in list order.
    std::vector<std::string> ItemNames() const;
    int ItemCount() const;
    int CurrentRow() const;
    void SelectRow(int row);
    // The entry of the list's item `row`, or null.
    const CloudFileEntry* EntryOfRow(int row) const;
    // The table's entry `index`, or null.
    const CloudFileEntry* EntryAt(int32_t index) const;
    live::MediaPlayerControl* player() const { return player_.get(); }
    QListWidget* list() const { return list_; }
    QLabel* empty_text() const { return empty_text_; }

signals:
    // A listing (tab or device choice) has ended and its page is shown.
    void ListingFinished();
    // A page (next, previous) is shown.
    void PageShown();
    // A deletion has ended.
    void DeleteFinished(bool confirmed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PageResult;
    void StartListing(CloudTab tab);
    // False when no thread could be had for it (the page shown stays).
    bool StartPage(PageBounds page);
    void ShowResult(const PageResult& result);
    void FillList(const std::vector<int32_t>& videos);
    // A request posted (true) or its reply handled (false).
    void SetBusy(bool busy);
    void ShowTabButtons();
    void UpdateDeleteButton();
    // Shows the strip's "nothing here" text while a listing found nothing.
    void UpdateEmptyText();
    void DeleteDone(uint64_t generation, int32_t entry, bool confirmed);
    // The table index of the listed entry named `name`, or -1.
    int32_t ListedIndexOf(const std::string& name) const;
    void PlayFetched(uint64_t generation, const FetchedRecording& fetched);
    void Layout();
    void SetCountLine(CloudTab tab);

    CloudWorker worker_;
    CloudWorker fetcher_;
    std::shared_ptr<std::atomic<bool>> fetch_cancel_;
    uint64_t play_generation_ = 0;
    std::unique_ptr<live::MediaPlayerControl> player_;
    QListWidget* list_ = nullptr;
    QLabel* count_line_ = nullptr;
    QLabel* empty_text_ = nullptr;
    controls::PngButton* title_ = nullptr;
    controls::PngButton* alarm_tab_ = nullptr;
    controls::PngButton* alarm_tab_on_ = nullptr;
    controls::PngButton* plan_tab_ = nullptr;
    controls::PngButton* plan_tab_on_ = nullptr;
    controls::PngButton* delete_ = nullptr;
    controls::PngButton* prev_ = nullptr;
    controls::PngButton* next_ = nullptr;
    shell::CDlgWait* wait_box_ = nullptr;

    std::string token_;
    std::string listing_token_;
    std::string folder_;
    CloudTab tab_ = CloudTab::kNone;
    bool alarm_selectable_ = true;
    bool plan_selectable_ = true;
    std::shared_ptr<const CloudFileTable> table_;
    int32_t total_ = 0;
    int32_t kept_ = 0;
    int32_t videos_ = 0;
    int32_t deleted_ = 0;
    PageBounds page_;
    int32_t page_number_ = 0;
    std::vector<PageBounds> pages_seen_;
    int32_t device_count_ = -1;
    uint64_t generation_ = 0;
    bool busy_ = false;
    int jobs_running_ = 0;
    std::string failure_;
};

}  // namespace corvane::cloud
