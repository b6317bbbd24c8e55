#include "veltro/control/control_parts.h"

#include "platform/base/registry.h"
#include "veltro/control/control_folders.h"

namespace veltro::control {

void CVeltroCtrl::Parts::Create() {}

void CVeltroCtrl::Parts::Destroy() {
    picture_server.Stop();
}

void CVeltroCtrl::Parts::FoldersChanged() {}

void CVeltroCtrl::Parts::ColoursChanged() {}

bool CVeltroCtrl::picture_server_running() const {
    return parts_->picture_server.running();
}

bool CVeltroCtrl::StartPictureServer() {
    PictureServerOptions options;
    options.folder = PictureDir();
    options.open_to_lan = PictureServerOpenToLan(platform::registry::RegistryKey::ocx());
    return parts_->picture_server.Start(options);
}

}  // namespace veltro::control
