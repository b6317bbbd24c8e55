// The slot table and the connection members.
#include "veltro/slots/device_slots.h"

#include <QTimer>

#include "platform/base/debug.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/media/channel/p2p_media_channel.h"
#include "veltro/slots/p2p_pane_device.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/ui/wifi/set_wnic_p2p.h"

namespace veltro {

// What the link library hands back with a device event: the slots that own
// the device and its identifier.
struct DeviceEventRoute {
    DeviceSlots* owner;
    QObject* gui;
    uint32_t dev_id;
};

namespace {

void on_link_event(int event_code, const void*, int, void* user) {
    if (event_code < 1 || event_code > 3) return;
    const auto* route = static_cast<const DeviceEventRoute*>(user);
    // Posted, never sent: the link's thread never waits for the GUI thread.
    DeviceSlots* owner = route->owner;
    const uint32_t dev_id = route->dev_id;
    QMetaObject::invokeMethod(
        route->gui, [owner, dev_id, event_code] { owner->HandleDeviceEvent(dev_id, event_code); },
        Qt::QueuedConnection);
}

bool matches_host(const DeviceRecord& record, const std::string& host) {
    return record.host == host || "Local" + record.host == host;
}

}  // namespace

DeviceSlots::DeviceSlots(CSplitViewWnd* split) : gui_(std::make_unique<QObject>()) {
    AttachSplitView(split);
}

DeviceSlots::~DeviceSlots() {
    if (split_) split_->SetWifiDialogOpener(nullptr);
    for (int i = 0; i < kMaxDeviceSlots; ++i)
        Release(i);
}

void DeviceSlots::AttachSplitView(CSplitViewWnd* split) {
    if (split == nullptr || split_ == split) return;
    if (split_) split_->SetWifiDialogOpener(nullptr);
    split_ = split;
    // The pane's Wi-Fi command: the dialog of the pane's device, with the
    // login it was connected with.
    split_->SetWifiDialogOpener([this](const PaneBinding& binding) {
        const DeviceRecord record = Record(binding.dev_id);
        if (!record.host.empty()) SetWireLess("", record.host, 0, record.user, record.password);
    });
}

CVideoPaneWnd* DeviceSlots::PaneAt(int index) const {
    return split_ ? split_->Pane(index) : nullptr;
}

void DeviceSlots::AfterDelay(uint32_t delay_ms, std::function<void()> work) {
    // A thread Qt did not start has no event loop to fire a timer: the timer
    // is started on the GUI thread, and goes with the slots.
    QObject* gui = gui_.get();
    QMetaObject::invokeMethod(
        gui,
        [gui, delay_ms, work = std::move(work)] {
            QTimer::singleShot(static_cast<int>(delay_ms), gui, work);
        },
        Qt::QueuedConnection);
}

void DeviceSlots::SetDefaultRendezvous(const std::string& server) {
    std::lock_guard lock(mutex_);
    default_rendezvous_ = server;
}

void DeviceSlots::SetDeviceMaker(DeviceMaker maker) {
    maker_ = std::move(maker);
}

void DeviceSlots::SetWifiLinkMaker(WifiLinkMaker maker) {
    wifi_link_maker_ = std::move(maker);
}

void DeviceSlots::SetClickNotifier(std::function<void()> notify) {
    notify_click_ = std::move(notify);
}

void DeviceSlots::SetFolders(const std::string& capture_folder, const std::string& record_folder) {
    std::lock_guard lock(mutex_);
    capture_folder_ = capture_folder;
    record_folder_ = record_folder;
}

void DeviceSlots::SetThumbnailPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    thumbnail_path_ = path;
}

int DeviceSlots::SlotIndex(uint32_t devId) const {
    if (devId == 0 || !platform::Handles::in_range(devId)) return -1;
    std::lock_guard lock(mutex_);
    for (int i = 0; i < kMaxDeviceSlots; ++i)
        if (slots_[static_cast<size_t>(i)].used && slots_[static_cast<size_t>(i)].dev_id == devId)
            return i;
    return -1;
}

std::shared_ptr<CP2pDeviceBase> DeviceSlots::Device(uint32_t devId) const {
    const int index = SlotIndex(devId);
    if (index < 0) return nullptr;
    std::lock_guard lock(mutex_);
    return slots_[static_cast<size_t>(index)].object;
}

int DeviceSlots::UsedSlots() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const DeviceSlot& slot : slots_)
        n += slot.used != 0;
    return n;
}

uint32_t DeviceSlots::CurrentDevice() const {
    std::lock_guard lock(mutex_);
    if (current_ < 0) return 0;
    const DeviceSlot& slot = slots_[static_cast<size_t>(current_)];
    return slot.used ? slot.dev_id : 0;
}

int32_t DeviceSlots::ForcedPane() const {
    std::lock_guard lock(mutex_);
    return forced_pane_;
}

DeviceRecord DeviceSlots::Record(uint32_t devId) const {
    const int index = SlotIndex(devId);
    std::lock_guard lock(mutex_);
    if (index < 0) return {};
    return records_[static_cast<size_t>(index)];
}

std::shared_ptr<CP2pDeviceBase> DeviceSlots::MakeDevice(const std::string& svr,
                                                        const std::string& host,
                                                        const std::string& user,
                                                        const std::string& password) {
    std::string server = svr;
    if (server.empty()) {
        std::lock_guard lock(mutex_);
        server = default_rendezvous_;
    }
    if (maker_) return maker_(server, host, user, password);
    return std::make_shared<CP2pDevice>(server, host, user, password,
                                        std::make_unique<CP2pMediaChannel>());
}

int DeviceSlots::FirstFreeSlot() const {
    for (int i = 0; i < kMaxDeviceSlots; ++i)
        if (!slots_[static_cast<size_t>(i)].used) return i;
    return -1;
}

uint32_t DeviceSlots::Occupy(int index, std::shared_ptr<CP2pDeviceBase> device,
                             const std::string& host, uint16_t port, const std::string& user,
                             const std::string& password) {
    if (device_owner_) device->SetOwner(device_owner_);
    auto route = std::make_shared<DeviceEventRoute>(DeviceEventRoute{this, gui_.get(), 0});
    // The handle names the slot's occupant; the table keeps a token only.
    const platform::Handle dev_id =
        platform::Handles::process().add(std::make_unique<int>(index), this);
    route->dev_id = dev_id;
    if (P2pConnection* conn = device->connection())
        KVP2pConnSetEventCallback(conn, &on_link_event, route.get());
    std::lock_guard lock(mutex_);
    DeviceSlot& slot = slots_[static_cast<size_t>(index)];
    slot.type = SlotType::kP2p;
    slot.object = device;
    slot.pane_device = std::make_shared<P2pPaneDevice>(device);
    slot.dev_id = dev_id;
    slot.route = std::move(route);
    slot.used = 1;
    current_ = index;
    records_[static_cast<size_t>(index)] = DeviceRecord{index, host, port, user, password};
    return dev_id;
}

void DeviceSlots::Release(int index) {
    DeviceSlot taken;
    {
        std::lock_guard lock(mutex_);
        DeviceSlot& slot = slots_[static_cast<size_t>(index)];
        if (!slot.used) return;
        taken = std::move(slot);
        slot.used = 0;
        slot.object.reset();
        slot.pane_device.reset();
        slot.route.reset();
        slot.dev_id = platform::kNoHandle;
        slot.type = taken.type;  // the type stays
        records_[static_cast<size_t>(index)] = DeviceRecord{};
        if (current_ == index) current_ = -1;
    }
    DetachFromPanes(taken.dev_id, taken.object, false);
    platform::Handles::process().release(taken.dev_id);
    // Closing ends the link and its receive thread: no event can follow, so
    // the route may go after it.
    if (taken.object) taken.object->Close();
    taken.route.reset();
}

void DeviceSlots::DetachFromPanes(uint32_t devId, const std::shared_ptr<CP2pDeviceBase>& device,
                                  bool stop_activity) {
    if (devId == 0) return;
    OnGui([&] {
        if (!split_) return;
        while (split_->UnbindDevice(devId) >= 0) {
        }
        if (device && device->GetMediaSink()) device->GetMediaSink()->DetachAll();
    });
    if (device && stop_activity) {
        device->StopRecord();
        device->StopTalk();
        device->StopLiveAudio();
        device->StopLiveVideo();
    }
}

uint32_t DeviceSlots::ConnectServer(const std::string& svr, const std::string& sHost, uint16_t port,
                                    const std::string& sUser, const std::string& sPswd) {
    int index = -1;
    int closed = -1;
    {
        std::lock_guard lock(mutex_);
        // The same device with the same login: its slot, while its link is
        // up. A device closed since (pushed out of its pane by another) or
        // between two tries of its reconnect loop could show nothing: it
        // makes room for a new connection.
        for (int i = 0; i < kMaxDeviceSlots; ++i) {
            const DeviceSlot& slot = slots_[static_cast<size_t>(i)];
            const DeviceRecord& record = records_[static_cast<size_t>(i)];
            if (!slot.used || record.host.empty()) continue;
            if (matches_host(record, sHost) && record.port == port && record.user == sUser &&
                record.password == sPswd) {
                if (!slot.object || (slot.object->GetFlags() & kFlagConnected) == 0) {
                    closed = i;
                    break;
                }
                current_ = i;
                return slot.dev_id;
            }
        }
    }
    if (closed >= 0) Release(closed);
    {
        std::lock_guard lock(mutex_);
        index = FirstFreeSlot();
        if (index < 0) return 0;
    }
    // The pane the new device is meant for lets go of the device it shows.
    const int32_t forced = ForcedPane();
    const uint32_t shown = OnGui([&]() -> uint32_t {
        CVideoPaneWnd* pane =
            split_ ? split_->Pane(forced >= 0 ? forced : split_->SelectedIndex()) : nullptr;
        return pane && pane->IsBound() ? pane->Binding().dev_id : 0;
    });
    if (shown != 0) {
        if (const auto device = Device(shown)) DetachFromPanes(shown, device, true);
    }
    {
        std::lock_guard lock(mutex_);
        current_ = index;
        forced_pane_ = -1;
    }

    std::shared_ptr<CP2pDeviceBase> device = MakeDevice(svr, sHost, sUser, sPswd);
    const int32_t result = device->Connect();
    if (result != 0) {
        device.reset();
        return static_cast<uint32_t>(result);
    }
    {
        // Another caller may have taken the slot while this one connected.
        std::lock_guard lock(mutex_);
        if (slots_[static_cast<size_t>(index)].used) index = FirstFreeSlot();
    }
    if (index < 0) {
        device->Close();
        return 0;
    }
    const uint32_t dev_id = Occupy(index, device, sHost, port, sUser, sPswd);
    platform::debug_log("ConnectServer host %s port %u slot %d", sHost.c_str(),
                        static_cast<unsigned>(port), index);
    return dev_id;
}

uint32_t DeviceSlots::ConnectServers(const std::string& svr, const std::string& sHost, uint16_t,
                                     const std::string& sUser, const std::string& sPswd) {
    auto link_kind = [](uint32_t flags) -> uint32_t {
        switch (flags & 0xF0000003u) {
            case 0x30000002u:
                return 3;
            case 0x20000002u:
                return 2;
            case 0x10000002u:
                return 1;
            default:
                return 0;
        }
    };
    int index = -1;
    int replaced = -1;
    uint32_t reused = 0;
    {
        std::lock_guard lock(mutex_);
        forced_pane_ = -1;
        // The slot of an earlier test of the same device: its result again
        // while it is connected, else it makes room for the new test.
        for (int i = 0; i < kMaxDeviceSlots; ++i) {
            const DeviceSlot& slot = slots_[static_cast<size_t>(i)];
            const DeviceRecord& record = records_[static_cast<size_t>(i)];
            if (!slot.used || record.host != sHost || record.user != sUser ||
                record.password != sPswd)
                continue;
            if (slot.object && (slot.object->GetFlags() & kFlagConnected)) {
                current_ = i;
                reused = slot.dev_id;
                break;
            }
            replaced = i;
        }
    }
    if (reused != 0) {
        const auto device = Device(reused);
        return device ? link_kind(device->GetFlags()) : 0;
    }
    if (replaced >= 0) {
        const uint32_t old = [&] {
            std::lock_guard lock(mutex_);
            return slots_[static_cast<size_t>(replaced)].dev_id;
        }();
        const bool shown = OnGui([&] { return split_ && split_->PaneShowing(old) != nullptr; });
        if (!shown) Release(replaced);
    }
    {
        std::lock_guard lock(mutex_);
        index = FirstFreeSlot();
        if (index < 0) return 0;
    }

    std::shared_ptr<CP2pDeviceBase> device;
    int32_t result = 0;
    {
        std::lock_guard lock(connect_mutex_);
        device = MakeDevice(svr, sHost, sUser, sPswd);
        result = device->Connect();
    }
    platform::debug_log("sHost:%s,connect:%d", sHost.c_str(), result);
    if (result != 0) return static_cast<uint32_t>(result);
    const uint32_t flags = device->GetFlags();
    {
        std::lock_guard lock(mutex_);
        if (slots_[static_cast<size_t>(index)].used) index = FirstFreeSlot();
    }
    if (index < 0) {
        device->Close();
        return 0;
    }
    Occupy(index, device, sHost, 0, sUser, sPswd);
    return link_kind(flags);
}

uint32_t DeviceSlots::SetServerAdr(const std::string& server1, const std::string& server2) {
    std::string server;
    {
        std::lock_guard lock(mutex_);
        server1_ = server1;
        server2_ = server2;
        server = default_rendezvous_;
    }
    P2pClientInitOnce(server);
    return 0;
}

void DeviceSlots::DisconnectServer(uint32_t) {}

void DeviceSlots::SetWireLess(const std::string& svr, const std::string& sHost, uint16_t port,
                              const std::string& sUser, const std::string& sPswd) {
    if (port != 0) return;
    std::string server = svr;
    if (server.empty()) {
        std::lock_guard lock(mutex_);
        server = default_rendezvous_;
    }
    // The link is made on the caller's thread before any dialog exists; the
    // dialog is made, shown and destroyed within one call on the GUI thread,
    // so no dialog outlives the call, whatever happens to the control
    // meanwhile. Should the slots go first, the link goes with `link`.
    WifiLink link = wifi_link_maker_ ? wifi_link_maker_(server, sHost, sUser, sPswd)
                                     : ConnectWifiLink(server, sHost, sUser, sPswd);
    if (link.result != 0) return;
    OnGui([&] {
        QPointer<CSetWNICP2P> dialog = new CSetWNICP2P(0, split_ ? split_->window() : nullptr);
        if (dialog->AdoptLink(std::move(link)) == 0) dialog->exec();
        // Its parent window may have gone while it was shown.
        delete dialog.data();
    });
}

}  // namespace veltro
