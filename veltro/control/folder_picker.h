// The folder dialog of SelectVideoDirectory / SelectPictureDirectory, which
// tests replace. Without a screen to show it on (Qt's offscreen platform) the
// dialog answers Cancel at once, so nothing waits in a headless run.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "veltro/control/veltro_ctrl.h"

namespace veltro::control {

// On the GUI thread: the chosen folder, or nothing on Cancel.
std::optional<std::string> PickFolder(QWidget* owner);
void SetPickFolder(FolderPicker picker);

}  // namespace veltro::control
