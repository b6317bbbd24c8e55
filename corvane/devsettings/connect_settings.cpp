/*
 * Connects the facade to one device, trying up to plan.tries times and stopping at the first
 * success or at a cancel.
 */
#include "corvane/devsettings/connect_settings.h"

namespace corvane::devsettings {

int32_t ConnectSettingsDevice(live::FacadeControl* facade, const SettingsDevice& device,
                              const ConnectPlan& plan, const CancelToken& cancel) {
    if (!facade) return kConnectAbandoned;
    int32_t result = kConnectAbandoned;
    for (int attempt = 0; attempt < plan.tries; ++attempt) {
        // Three tries make two pauses, before the second and the third; a cancel during a pause
        // ends the wait.
        if (attempt > 0 && !cancel.WaitFor(plan.retry_ms)) return kConnectAbandoned;
        if (cancel.cancelled()) return kConnectAbandoned;
        live::FacadeControl::Session session = facade->Lock();
        // Set again for each try, since other work may have used the facade while it was unlocked.
        TargetDevice(session, device);
        result = session.ConnectDevice();
        if (result == 0) return 0;
    }
    return result;
}

}  // namespace corvane::devsettings
