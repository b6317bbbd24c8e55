// The parts the control is made of besides its own window: the split view,
// the playback window, the picture server, and the classes of the other
// folders that serve its members. This is the one place where the control
// creates them, hands them its state and tears them down.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "veltro/control/veltro_ctrl.h"
#include "veltro/ctp/ctp_path.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/firmware/firmware_upgrade.h"
#include "veltro/playback/playback_members.h"
#include "veltro/server/picture_server.h"
#include "veltro/settings/settings_bridge.h"
#include "veltro/slots/device_slots.h"

namespace veltro::control {

struct CVeltroCtrl::Parts final : public P2pDeviceOwner {
    explicit Parts(CVeltroCtrl& control);
    ~Parts() override;

    // After the window exists / before it goes.
    void Create();
    void Destroy();
    // The split view exists now: the device slots show devices in its panes.
    void SplitViewCreated(CSplitViewWnd* view);

    // What the devices need of the control (called on their threads).
    bool ReconnectAllowed() const override { return reconnect_allowed.load(); }
    void DisallowReconnect() override { reconnect_allowed = false; }
    void RefreshAfterLinkLoss(CP2pDeviceBase* device) override;

    // What a member's devId names, for the firmware upgrade.
    FirmwareTarget FirmwareTargetOf(uint32_t dev_id);

    CVeltroCtrl& control;
    std::atomic<bool> reconnect_allowed{true};
    PictureServer picture_server;
    // Made with the control and never replaced; the split view joins them
    // when InitFor makes it.
    std::unique_ptr<DeviceSlots> device_slots;
    PlaybackMembers playback;
    // The direct CTP path. No member puts a direct connection into a slot,
    // so its panes show none; its members still answer, and its local file
    // search and alarm sound work without a device.
    std::unique_ptr<CtpPanes> ctp_panes;
    std::unique_ptr<CtpPath> ctp;
    settings::SettingsBridge settings;
    // The firmware upgrade keeps the thumbnail path too; members on several
    // threads reach it under this lock.
    std::mutex firmware_mutex;
    std::unique_ptr<FirmwareUpgrade> firmware;
};

}  // namespace veltro::control
