/*
 * Holds the process's one mailbox, built at the first call.
 */
#include "veltro/control/main_control.h"

namespace veltro::control {

platform::ui::Mailbox& MainControl() {
    static platform::ui::Mailbox mailbox;
    return mailbox;
}

}  // namespace veltro::control
