// The facade's module: its class in the process's class registry while the
// module is loaded, and the module entry points.
#include "ombrel/combrel_ctrl.h"
#include "ombrel/ombrel.h"

namespace ombrel {
namespace {

namespace am = platform::automation;

const am::ClassRegistration registration({kProgId, *am::Guid::parse(kClsid),
                                          [] { return std::make_unique<CombrelCtrl>(); }});

}  // namespace
}  // namespace ombrel

#define OMBREL_EXPORT extern "C" __attribute__((visibility("default")))

// Registration happens when the module loads, so there is nothing to write.
// The class error is kept for a module whose class could not be registered
// (its ProgID or CLSID taken by another module).
OMBREL_EXPORT int32_t DllRegisterServer() {
    return ombrel::registration.registered() ? 0 : ombrel::kSelfRegClassError;
}

OMBREL_EXPORT int32_t DllUnregisterServer() {
    return ombrel::registration.registered() ? 0 : ombrel::kSelfRegClassError;
}

OMBREL_EXPORT const void* DllGetClassObject(const char* clsid) {
    return platform::automation::module_class_object(clsid);
}

OMBREL_EXPORT int32_t DllCanUnloadNow() {
    return platform::automation::module_can_unload_now();
}
