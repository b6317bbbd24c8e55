// The module: loading libveltro.so registers the video control's class in
// the process's class registry; the entry points are the plain functions of
// a control module.
#include "platform/automation/automation.h"
#include "veltro/control/veltro_ctrl.h"
#include "veltro/veltro.h"

namespace veltro::control {
namespace {

platform::automation::ClassInfo control_class() {
    platform::automation::ClassInfo info;
    info.prog_id = kProgId;
    info.clsid = *platform::automation::Guid::parse(kClsid);
    // Called on the caller's thread: a host creates the control on its GUI
    // thread, as every widget is created.
    info.factory = [] { return std::make_unique<CVeltroCtrl>(); };
    return info;
}

}  // namespace

// Registered while the module is loaded.
const platform::automation::ClassRegistration g_control_registration(control_class());

}  // namespace veltro::control

CORVANE_AUTOMATION_MODULE_ENTRY_POINTS()
