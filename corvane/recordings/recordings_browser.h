// The recordings browser page: local recordings (the MP4 files the video
// wall wrote, each with the picture of the same name) listed with
// thumbnails and played in the media player, and the recordings on a
// device's SD card, searched page by page and played through the page's
// own video control.
//
// A search reaches the device as the wall does (over the LAN for a device
// found there), starts with the last day's range, and says when the device
// could not be searched and how many recordings it found.
//
// Disk walks, deletes and thumbnail decoding run on workers; the device's
// search, page and play requests run one at a time on the page's request
// worker, and the search and page buttons stay disabled while one runs.
// The GUI thread only swaps in finished tables.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/recordings/device_choices.h"
#include "corvane/recordings/device_filter_box.h"
#include "corvane/recordings/media_listing_model.h"
#include "corvane/recordings/record_search.h"
#include "corvane/recordings/serial_worker.h"
#include "corvane/shell/pages/page_bases.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

namespace corvane::controls {
class PngButton;
}
namespace corvane::live {
class MediaPlayerControl;
class VideoControl;
}  // namespace corvane::live
namespace corvane::shell {
class CDlgWait;
}

namespace corvane::recordings {

using VideoControlFactory = std::function<std::unique_ptr<live::VideoControl>(std::string* error)>;

struct RecordingsBrowserOptions {
    DeviceSource devices;                    // default: FilterDevices
    FolderSource folder;                     // default: the recording folder of info.xin
    VideoControlFactory make_video_control;  // default: by the control's ProgID
};

// The device a remote search goes to.
struct RemoteDevice {
    std::string server;
    std::string sn;
    // How the search reaches it: the link the device list opens it with
    // ("Local" and the serial number on the LAN, else the serial number).
    std::string link;
    std::string user;
    std::string password;
};

class RecordingsBrowser : public shell::RecordingsBrowserPage {
    Q_OBJECT
public:
    explicit RecordingsBrowser(QWidget* parent, RecordingsBrowserOptions options = {});
    ~RecordingsBrowser() override;

    // The main window's hooks.
    int FileCount() const override;
    int CurrentEntry() const override;
    void ClearFiles() override;
    void LoadFolder() override;
    // The list allows several selections; the main window's choice of an
    // entry does not change it.
    void SelectEntry(int) override {}
    // The choice refilled; the device it shows is chosen (the earlier one
    // while it is still listed, else the first).
    void ClearDeviceChoices() override;
    void AddDeviceChoice(const shell::ListedDevice& device) override;

    // Local mode.
    void ShowLocalMode();
    void DeleteSelected();
    void Refresh();
    void PlayEntry(int row);
    // Remote mode (needs the cloud on line).
    void ShowRemoteMode();
    bool remote_mode() const { return remote_mode_; }
    void ChooseRemoteDevice(int index);
    void Search();
    void PreviousPage();
    void NextPage();
    void PlayResult(int row);

    // For tests and the benchmark.
    MediaListing& listing() { return *listing_; }
    const PagingState& paging() const { return paging_; }
    const RemoteDevice& remote_device() const { return remote_; }
    bool RequestRunning() const { return request_running_; }
    const std::vector<RemoteRecord>& results() const { return results_; }
    live::VideoControl* video_control() const { return video_.get(); }
    live::MediaPlayerControl* player() const { return player_.get(); }
    QString video_error() const { return video_error_; }

signals:
    // A search or page request ended (rows shown, or none on failure).
    void RequestFinished(bool ok);
    // The device filter's devices came.
    void DevicesListed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLocal();
    void BuildRemote();
    void UpdateCount(int count);
    void SetRemoteVisible(bool on);
    // Marks the button of the mode in force (the other one unmarked).
    void MarkMode(bool remote);
    void SetLocalVisible(bool on);
    bool EnsureVideoControl();
    void RunPageRequest();
    void TakeReply(uint64_t generation, std::optional<RecordPage> page);
    void UpdateRequestButtons();
    std::optional<SearchCriteria> ReadCriteria();
    // Puts the default range in the pickers unless the person chose one.
    void SetDefaultRange();

    RecordingsBrowserOptions options_;
    std::unique_ptr<MediaListing> listing_;
    std::unique_ptr<live::MediaPlayerControl> player_;
    QWidget* player_place_ = nullptr;  // the player's window
    std::unique_ptr<live::VideoControl> video_;
    QString video_error_;
    QWidget* video_place_ = nullptr;

    controls::PngButton* local_button_ = nullptr;
    controls::PngButton* remote_button_ = nullptr;
    // Local.
    DeviceFilterBox* filter_ = nullptr;
    MediaListView* list_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* refresh_ = nullptr;
    // Remote.
    QLabel* device_label_ = nullptr;
    QComboBox* device_choice_ = nullptr;
    QLabel* type_label_ = nullptr;
    QComboBox* type_choice_ = nullptr;
    QLabel* channel_label_ = nullptr;
    QComboBox* channel_choice_ = nullptr;
    QLabel* begin_label_ = nullptr;
    QDateEdit* begin_date_ = nullptr;
    QTimeEdit* begin_time_ = nullptr;
    QLabel* end_label_ = nullptr;
    QDateEdit* end_date_ = nullptr;
    QTimeEdit* end_time_ = nullptr;
    QPushButton* search_ = nullptr;
    QTreeWidget* results_list_ = nullptr;
    QLabel* results_count_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPointer<shell::CDlgWait> wait_box_;

    bool remote_mode_ = false;
    // The person changed a picker: the default range is not put back.
    bool range_chosen_ = false;
    bool setting_range_ = false;
    RemoteDevice remote_;
    // The device chosen before the main window refilled the choice.
    std::string previous_sn_;
    PagingState paging_;
    SearchCriteria criteria_;
    // The current reply's rows: owned, replaced whole by the next reply.
    std::vector<RemoteRecord> results_;
    bool request_running_ = false;
    uint64_t request_generation_ = 0;
    // The filter's devices changed while the page was hidden: it lists
    // again when it shows.
    bool relist_ = false;

    // Last: joined before the control and the tables they use go.
    SerialWorker side_worker_;
    // The filter's asks (a LAN search holds it for a second or more).
    SerialWorker devices_worker_;
    SerialWorker requests_;
};

}  // namespace corvane::recordings
