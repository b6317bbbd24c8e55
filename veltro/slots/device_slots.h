// DeviceSlots: the video control's 36 device slots and the members that
// connect devices, bind them to the split view's panes and act on them, with
// the argument and result types of the control's members, so the control's
// dispatch table forwards to them one to one.
//
// Device identifiers: `devId` is a handle of the process's handle table
// (platform/base/handles.h) naming one occupied slot; it stays the same
// while the slot keeps its device and is refused once the slot is freed. A
// member given an unknown or stale handle (or 0) does nothing and answers
// with its failure value.
//
// Results of ConnectServer and ConnectServers: the devId; 0 when all 36
// slots are used; or the connect error of the device (7, 10, 105, 2002 to
// 2024), which never collides with a handle.
//
// Device events (codes 1 to 3) reach the DeviceSlots that owns the device,
// on the GUI thread: the device comes into its pane or a free one, and the
// pane's alarm blinks.
//
// The split view: the slots live as long as the control and are never
// replaced, so a member running on another thread always has the slots it
// started with. The split view comes later (InitFor), maybe never; a device
// connected before it keeps its slot and is shown once the view is there.
// Without a split view every pane member finds no pane and answers with its
// failure value.
//
// Threads: members may be called from any thread that may wait for the GUI
// thread. Device and network work runs on the caller's thread; what touches
// the panes runs on the GUI thread (directly from it, else as a blocking
// queued call). Work that runs after a delay is handed to the GUI thread,
// whose event loop fires its timer whatever thread asked for it. The slot
// table has its own lock, never held across a device call or a GUI call.
// Construct and destroy on the GUI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "platform/base/handles.h"
#include "platform/ui/gui_call.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/ui/wifi/set_wnic_p2p.h"

namespace veltro {

class CMediaSink;
class CSplitViewWnd;
class CVideoPaneWnd;
class P2pPaneDevice;
struct DeviceEventRoute;

inline constexpr int kMaxDeviceSlots = 36;
// The pane argument of StopSession that releases a pane's device.
inline constexpr uint32_t kReleasePaneDevice = 100;
// ShowVideo: the device is shown already.
inline constexpr int32_t kShowVideoAlreadyShown = 5;
// ShowVideo: the device refused the login.
inline constexpr int32_t kShowVideoLoginRefused = 107;
// Colour readings without a device.
inline constexpr int32_t kDefaultColourValue = 50;

enum class SlotType : int32_t { kDirect = 0, kP2p = 1 };

struct DeviceSlot {
    SlotType type = SlotType::kP2p;
    int32_t used = 0;
    std::shared_ptr<CP2pDeviceBase> object;
    std::shared_ptr<P2pPaneDevice> pane_device;  // what panes bound to it hold
    platform::Handle dev_id = platform::kNoHandle;
    // The context of the device's event callback: lives until the device
    // is closed, so a late event never reaches freed memory.
    std::shared_ptr<DeviceEventRoute> route;
    uint32_t colour_word = 0;  // the device's last picture-settings answer
};

struct DeviceRecord {
    int slot = -1;  // the slot this record describes; -1 when cleared
    std::string host;
    uint16_t port = 0;
    std::string user;
    std::string password;  // kept in memory only, never logged
};

// Makes the link of SetWireLess's dialog (on the caller's thread).
using WifiLinkMaker = std::function<WifiLink(const std::string& server, const std::string& host,
                                             const std::string& user, const std::string& password)>;

// Makes a device object with its media channel (not yet connected).
using DeviceMaker = std::function<std::shared_ptr<CP2pDeviceBase>(
    const std::string& server, const std::string& host, const std::string& user,
    const std::string& password)>;

class DeviceSlots {
public:
    // `split` is the control's split view, or null until it exists (GUI
    // thread).
    explicit DeviceSlots(CSplitViewWnd* split = nullptr);
    ~DeviceSlots();
    DeviceSlots(const DeviceSlots&) = delete;
    DeviceSlots& operator=(const DeviceSlots&) = delete;

    // --- what the control sets ---
    // The split view has been made (GUI thread): the slots' devices are
    // shown in its panes from now on. The slots stay the same.
    void AttachSplitView(CSplitViewWnd* split);
    // The configured default rendezvous server (for an empty `svr`).
    void SetDefaultRendezvous(const std::string& server);
    void SetDeviceMaker(DeviceMaker maker);
    // Replaces the link SetWireLess makes (tests; null restores the link).
    void SetWifiLinkMaker(WifiLinkMaker maker);
    // Fires `onclick`.
    void SetClickNotifier(std::function<void()> notify);
    // The control's capture and record folders, given to a pane on binding.
    void SetFolders(const std::string& capture_folder, const std::string& record_folder);
    // The thumbnail file of the next shown device (UpdateFirmware(100, path)).
    void SetThumbnailPath(const std::string& path);
    // The owner the devices report link losses to.
    void SetDeviceOwner(P2pDeviceOwner* owner) { device_owner_ = owner; }

    // --- connection members ---
    uint32_t ConnectServer(const std::string& svr, const std::string& sHost, uint16_t port,
                           const std::string& sUser, const std::string& sPswd);
    uint32_t ConnectServers(const std::string& svr, const std::string& sHost, uint16_t port,
                            const std::string& sUser, const std::string& sPswd);
    uint32_t SetServerAdr(const std::string& server1, const std::string& server2);
    void StopSession(uint32_t devId, uint32_t chn, uint32_t iVideo);
    void DisconnectServer(uint32_t devId);
    // Port 0: the Wi-Fi dialog of the device over a link of its own, shown
    // modally on the GUI thread when the link is up. Any other port: nothing.
    void SetWireLess(const std::string& svr, const std::string& sHost, uint16_t port,
                     const std::string& sUser, const std::string& sPswd);
    int32_t ShowVideo(uint32_t devId, int32_t chn, uint32_t iVideo, int32_t where);
    int32_t ShowVideo2(uint32_t iVideo);

    // --- per-device members ---
    int32_t StartSession(uint32_t devId, uint32_t chn, uint32_t iVideo);
    uint32_t GetSessionState(uint32_t devId, uint32_t chn, uint32_t lVideo);
    uint32_t Vocalize(uint32_t devId, uint32_t chn);
    uint32_t Mute(uint32_t devId, uint32_t chn);
    uint32_t StartTalkback(uint32_t devId);
    uint32_t StopTalkback(uint32_t devId);
    void PTZControl(uint32_t devId, uint32_t chn, uint32_t code, uint32_t para1, uint32_t para2);
    uint32_t StartRecord(uint32_t devId, uint32_t chn);
    uint32_t StopRecord(uint32_t devId, uint32_t chn);
    int32_t StartRecordFile(uint32_t devId, uint32_t chn, const std::string& sFileName);
    int32_t Snapshot(uint32_t devId, uint32_t chn, const std::string& sFileName);
    int32_t DeleteFile(uint32_t devId, uint32_t bLocal, const std::string& sFile);

    // --- per-pane members ---
    void Rotate(uint32_t pane, uint32_t rot);
    void Rotate2(uint32_t rot);
    void SetZoom(uint32_t pane, uint32_t zoom);
    void SetZoom2(uint32_t zoom);
    void PTZControl2(uint32_t code, uint32_t para1, uint32_t para2);
    int32_t StartSession2();
    void StopSession2();
    int32_t Vocalize2();
    void Mute2();
    int32_t StartRecord2();
    void StopRecord2();
    int32_t Snapshot2();
    // 100 / 101: the mains-frequency selector 0 / 1.
    void SetHue(int32_t value);
    bool CaptureIndex(int32_t index);
    bool StartRecordIndex(int32_t index);
    bool StopRecordIndex(int32_t index);
    bool IsPlay();
    uint32_t GetSessionState2();
    std::string GetCurIndexUrl();
    int32_t GetContrast();
    int32_t GetBright();
    int32_t GetSaturation();
    int32_t GetHue();
    int32_t GetHZ();
    void SetIsControlAll(bool on) { control_all_ = on; }
    bool IsControlAll() const { return control_all_; }

    // --- state, for the control and tests ---
    int UsedSlots() const;
    // The device of an occupied slot, or null.
    std::shared_ptr<CP2pDeviceBase> Device(uint32_t devId) const;
    // The slot of the last successful connection (its devId), or 0.
    uint32_t CurrentDevice() const;
    int32_t ForcedPane() const;
    // A copy of the record of `devId`'s slot (empty when none).
    DeviceRecord Record(uint32_t devId) const;
    // The GUI thread's side of a device event (what the callback posts).
    void HandleDeviceEvent(uint32_t devId, int32_t code);

private:
    int SlotIndex(uint32_t devId) const;  // -1 when unknown; takes the lock
    // A new device connected in slot `index`: the slot, record and handle.
    // The first slot nobody uses, or -1; called with mutex_ held.
    int FirstFreeSlot() const;
    uint32_t Occupy(int index, std::shared_ptr<CP2pDeviceBase> device, const std::string& host,
                    uint16_t port, const std::string& user, const std::string& password);
    // Closes the device of slot `index`, frees the slot and its handle,
    // and clears every pane that shows it.
    void Release(int index);
    std::shared_ptr<CP2pDeviceBase> MakeDevice(const std::string& svr, const std::string& host,
                                               const std::string& user,
                                               const std::string& password);
    // Unbinds `device` (of `devId`) from every pane and, when asked, stops
    // its media activity.
    void DetachFromPanes(uint32_t devId, const std::shared_ptr<CP2pDeviceBase>& device,
                         bool stop_activity);
    // Binds `devId`'s renderer and the pane (GUI thread).
    void BindPane(CVideoPaneWnd* pane, uint32_t devId, int32_t stream);
    // A stream of `devId` that could not start shows nothing: `sink` lets go
    // of pane `index`, and the pane is freed unless it shows another device
    // by now, so it says "No video" and the next open starts afresh.
    void FreeFailedPane(int index, uint32_t devId, CMediaSink* sink);
    // A restart of `devId`'s stream on pane `index` failed: what the pane
    // carried ends as a release ends it (recording, talk, sound) and the
    // pane is freed; the device stays connected.
    void EndFailedRestart(int index, uint32_t devId, CP2pDeviceBase& device);
    // Devices of the panes a pane-wise member acts on: the selected one, or
    // every shown one in control-all mode.
    std::vector<std::pair<int, uint32_t>> TargetPanes(bool control_all);
    uint32_t SelectedDevice();
    // Byte `byte` of the selected device's last colour word; 50 without one.
    int32_t LastColourByte(int byte);
    // The pane `index` of the split view, or null without one (GUI thread).
    CVideoPaneWnd* PaneAt(int index) const;
    // Runs `work` on the GUI thread `delay_ms` from now; returns at once.
    void AfterDelay(uint32_t delay_ms, std::function<void()> work);
    template <typename Work>
    auto OnGui(Work&& work) {
        return platform::ui::call_on_thread_of(gui_.get(), std::forward<Work>(work));
    }

    QPointer<CSplitViewWnd> split_;
    std::unique_ptr<QObject> gui_;  // context of GUI-thread calls and posted events

    mutable std::mutex mutex_;  // the slots, records, current and forced pane
    std::array<DeviceSlot, kMaxDeviceSlots> slots_{};
    std::array<DeviceRecord, kMaxDeviceSlots> records_{};
    int current_ = -1;
    int32_t forced_pane_ = -1;
    std::string thumbnail_path_;
    std::string capture_folder_;
    std::string record_folder_;
    std::string default_rendezvous_;
    std::string server1_;
    std::string server2_;

    std::mutex connect_mutex_;  // ConnectServers' tests, one at a time
    std::atomic<bool> control_all_{false};
    DeviceMaker maker_;
    WifiLinkMaker wifi_link_maker_;
    std::function<void()> notify_click_;
    P2pDeviceOwner* device_owner_ = nullptr;
};

}  // namespace veltro
