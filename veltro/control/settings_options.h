// What the control gives its settings bridge: the P2P settings connector
// and, for the motion setter, the areas of the motion-area editor that pane
// 0 carries in the one-pane mode (InitFor(1)); no areas in any other mode.
#pragma once

#include <vector>

#include "veltro/settings/settings_bridge.h"

namespace veltro::control {

class CVeltroCtrl;

// The editor's areas are read on the control's GUI thread (the bridge asks
// on its caller's thread, which may wait for it); `control` outlives the
// bridge made with these options.
settings::SettingsBridgeOptions SettingsOptionsFor(CVeltroCtrl& control);

// The areas of pane 0's editor now; GUI thread only.
std::vector<settings::MotionArea> Pane0MotionAreas(const CVeltroCtrl& control);

}  // namespace veltro::control
