// Creating the hosted video control through the class registry.
#pragma once

#include <memory>

#include "platform/automation/automation.h"

namespace ombrel {

// A new video control by its ProgID. When nobody registered that ProgID yet,
// libveltro.so is loaded once from this library's own folder, where it
// registers its class. Null when there is still no such class. Its holders
// share it; it is destroyed on the GUI thread when the last lets go,
// whichever thread that is.
std::shared_ptr<platform::automation::Dispatch> create_video_control();

}  // namespace ombrel
