// The device list panel under the video wall: a tile per device, and the
// buttons that act on the selected device (settings, delete) or on the wall
// (one or four panes, snapshots of all panes), and add.
//
// The panel loads the list when it is made, tests every device on a
// bounded pool of workers, and opens a device in the wall's selected pane
// on a double click. Every device operation runs on a worker of the panel
// and reaches the facade through the live panel's wrapper under its lock;
// results come back to the GUI thread, which alone writes the records. The
// panel's end cancels the tests and joins every worker it started.
#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/account/account_exchange.h"
#include "corvane/devices/device_list_loader.h"
#include "corvane/devices/list_recovery.h"
#include "corvane/devices/probe_pool.h"
#include "corvane/devices/worker_set.h"
#include "corvane/shell/pages/page_bases.h"

class QListView;

namespace corvane::controls {
class PngButton;
}
namespace corvane::shell {
class CDlgWait;
}

namespace corvane::devices {

class DeviceListModel;
class DeviceTileDelegate;

// List position of the selected tile, -1 when none (read with the record
// index in app::g_selectedDevice).
extern std::atomic<int32_t> g_selectedItem;

// How long an opened device's new thumbnail is looked for, and how often.
inline constexpr int kThumbnailWaitMs = 15000;
inline constexpr int kThumbnailPollMs = 250;
// A wait shorter than this shows no wait box.
inline constexpr int kWaitBoxDelayMs = 250;
// How often the panel's end looks whether its workers are out.
inline constexpr int kWorkerPollMs = 10;
// Panes of the wall when the panel knows nothing better.
inline constexpr int kDefaultPaneCount = 1;

struct DeviceListPanelOptions {
    // The facade, through the live panel's wrapper; may give null (then no
    // device operation reaches anything and tests report not reachable).
    std::function<live::FacadeControl*()> facade;
    // Runs one connection test; empty: the facade's TestPlay.
    ProbeTester tester;
    // Tests at once; 0: the setting Devices.ProbeThreads.
    int probe_threads = 0;
    int list_retries = kAccountListRetries;
    int list_retry_ms = kAccountListRetryMs;
    // A list that did not come is asked for again after these pauses (the
    // first, doubling up to the longest).
    int ask_again_first_ms = kAskAgainFirstMs;
    int ask_again_max_ms = kAskAgainMaxMs;
    int thumbnail_wait_ms = kThumbnailWaitMs;
    int thumbnail_poll_ms = kThumbnailPollMs;
    // Load the list at once (the program); tests may start it themselves.
    bool load_at_start = true;
    // The wall's pane count as the live panel has it.
    std::function<int()> wall_panes;
};

class DeviceListPanel : public shell::DeviceListPage {
    Q_OBJECT
public:
    explicit DeviceListPanel(QWidget* parent, DeviceListPanelOptions options = {});
    ~DeviceListPanel() override;

    std::vector<shell::ListedDevice> ListedDevices() const override;
    bool LastLoadFailed() const override { return load_failed_; }
    // The devices the settings page added, at the top of the list, tested.
    void StartMergeLanDevices() override { AppendAddedDevices(); }

    void LoadDeviceList();
    void AppendAddedDevices();
    void OpenSelectedDevice(std::optional<QPoint> list_point = std::nullopt);
    void DeleteSelectedDevice();
    void SnapshotAllPanes();
    // The record command (its button is never shown): starts the
    // recordings of all panes, and stops them at the next use.
    void ToggleRecordAllPanes();
    // The refresh command (its button is never shown): asks the account
    // server and the LAN anew, then loads the list again.
    void RefreshDeviceList();
    void AskFactoryPassword();
    void ChangeFactoryPassword(const std::string& new_password);
    void SetSelectedChannel(int channel) { selected_channel_ = channel; }
    int GetWallPaneCount() const;
    void StartPlayStateProbe();
    void SetFourPanes(bool four);
    // The four-pane and one-pane buttons show the layout the wall shows
    // (1, 4, 9 or 16 panes), whichever of them is there to press.
    void ShowLayout(int panes);

    QListView* list() const { return list_; }
    DeviceListModel* model() const { return model_; }
    ListRecovery* recovery() const { return recovery_; }
    ProbePool* probes() const { return probes_.get(); }
    controls::PngButton* settings_button() const { return settings_; }
    controls::PngButton* delete_button() const { return delete_; }
    controls::PngButton* add_button() const { return add_; }
    controls::PngButton* snapshot_button() const { return snapshot_; }
    controls::PngButton* four_panes_button() const { return four_panes_; }
    controls::PngButton* one_pane_button() const { return one_pane_; }
    controls::PngButton* record_button() const { return record_; }
    controls::PngButton* refresh_button() const { return refresh_; }
    // 1: the next record command starts the recordings.
    bool record_on() const { return record_on_; }
    bool tests_idle() const;
    bool open_idle() const { return open_idle_; }
    bool loaded() const { return loaded_; }
    // Selects a list position (-1: none), as a click would.
    void SelectRow(int row);

signals:
    void ListLoaded();
    void ListLoadFailed();
    void DeviceTested(int32_t record, int32_t state);
    void DeviceDeleted(int32_t record);
    void DeleteFailed();
    void DeviceOpened(int32_t record);
    void ThumbnailLoaded(int32_t record);
    void FactoryPasswordDone(bool accepted);
    // The channel picker for the selected device (count 0: none).
    void ChannelCountChosen(int count);
    void DeviceSettingsWanted(int32_t record);
    // The record command's facade calls have been made.
    void RecordToggled(bool recording);
    // The four-pane or one-pane button asked the wall for `panes`.
    void PanesChosen(int panes);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeButtons();
    // What a load of the list reads now.
    static DeviceListSources Sources();
    void OnLoaded(const std::vector<int32_t>& order);
    void OnLoadFailed();
    // A reply of the account server stored after its asker went on.
    void OnReplyStored(account::AccountRequest request);
    void StartProbePass();
    void OnTested(int32_t record, int32_t state);
    void OnSelectionChanged();
    void OnSettings();
    void StartOpen(int32_t record);
    void FinishOpenDevice(int32_t record, qint64 since_ms);
    void OnDeleteReply(int32_t record, const std::string& sn, const account::ExchangeResult& r);
    void OnFactoryPasswordResult(int32_t record, std::string new_password, int32_t device_result);
    void UpdateSubnetMismatch(int32_t record);
    void ShowWait(bool on);
    void ShowWaitBoxNow();
    bool InRelinkZone(int row, QPoint list_point) const;
    live::FacadeControl* facade() const;

    DeviceListPanelOptions options_;
    QListView* list_ = nullptr;
    DeviceListModel* model_ = nullptr;
    DeviceTileDelegate* delegate_ = nullptr;
    DeviceListLoader* loader_ = nullptr;
    ListRecovery* recovery_ = nullptr;
    bool load_failed_ = false;
    std::unique_ptr<ProbePool> probes_;
    controls::PngButton* settings_ = nullptr;
    controls::PngButton* snapshot_ = nullptr;
    controls::PngButton* four_panes_ = nullptr;
    controls::PngButton* one_pane_ = nullptr;
    controls::PngButton* delete_ = nullptr;
    controls::PngButton* add_ = nullptr;
    controls::PngButton* hint_ = nullptr;
    controls::PngButton* record_ = nullptr;
    controls::PngButton* refresh_ = nullptr;
    QPointer<shell::CDlgWait> wait_box_;
    QTimer wait_delay_;
    std::unique_ptr<account::AccountExchange> delete_exchange_;
    std::unique_ptr<account::AccountExchange> password_exchange_;
    std::vector<QTimer*> thumbnail_watches_;
    bool loaded_ = false;
    bool open_idle_ = true;
    bool activate_idle_ = true;
    bool four_panes_on_ = false;
    bool selecting_ = false;
    bool record_on_ = true;
    int selected_channel_ = 0;
    // The serial number of the device chosen (empty: none), so that a list
    // loaded anew chooses the same device.
    std::string selected_sn_;
    std::atomic<bool> play_probe_running_{false};
    // The facade last found on the GUI thread, for the test workers.
    std::atomic<live::FacadeControl*> facade_cache_{nullptr};
    std::vector<std::pair<int32_t, int32_t>> relinks_;  // record, row being re-tested
    // The serial numbers of the devices opened in the wall: the snapshots
    // and recordings of all panes go to their folders.
    std::set<std::string> wall_serials_;
    // Declared last: joined first, while everything above is still there.
    WorkerSet workers_;
};

}  // namespace corvane::devices
