// The parts the control is made of besides its own window: the split view,
// the playback window, the picture server, and the classes of the other
// folders that serve its members. This is the one place where the control
// creates them, hands them its state and tears them down.
#pragma once

#include <memory>

#include "veltro/control/veltro_ctrl.h"
#include "veltro/server/picture_server.h"

namespace veltro::control {

struct CVeltroCtrl::Parts {
    explicit Parts(CVeltroCtrl& control) : control(control) {}

    // After the window exists / before it goes.
    void Create();
    void Destroy();

    // The control's folders or colours changed: the split view gets them
    // when it exists.
    void FoldersChanged();
    void ColoursChanged();

    CVeltroCtrl& control;
    PictureServer picture_server;
};

}  // namespace veltro::control
