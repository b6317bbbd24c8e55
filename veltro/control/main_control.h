// The module's main window: the video control created last in the process.
//
// Callbacks that carry no control (a device's event callback on the link
// library's thread, the firmware upgrade's progress) reach a control through
// this mailbox. When a process hosts two controls, they reach the one created
// last; when that one is gone, they reach none (posting reports false). The
// mailbox posts; it never waits for the GUI thread, so any thread may use it.
#pragma once

#include "platform/ui/mailbox.h"

namespace veltro::control {

platform::ui::Mailbox& MainControl();

}  // namespace veltro::control
