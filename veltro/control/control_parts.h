// The parts the control is made of besides its own window: the split view,
// the playback window, the picture server, and the classes of the other
// folders that serve its members. This is the one place where the control
// creates them, hands them its state and tears them down.
#pragma once

#include <memory>
#include <mutex>

#include "veltro/control/veltro_ctrl.h"
#include "veltro/firmware/firmware_upgrade.h"
#include "veltro/server/picture_server.h"
#include "veltro/settings/settings_bridge.h"

namespace veltro::control {

struct CVeltroCtrl::Parts {
    explicit Parts(CVeltroCtrl& control);
    ~Parts();

    // After the window exists / before it goes.
    void Create();
    void Destroy();

    // What a member's devId names, for the firmware upgrade.
    FirmwareTarget FirmwareTargetOf(uint32_t dev_id);

    CVeltroCtrl& control;
    PictureServer picture_server;
    settings::SettingsBridge settings;
    // The firmware upgrade keeps the thumbnail path too; members on several
    // threads reach it under this lock.
    std::mutex firmware_mutex;
    std::unique_ptr<FirmwareUpgrade> firmware;
};

}  // namespace veltro::control
