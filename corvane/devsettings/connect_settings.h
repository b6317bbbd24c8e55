// The container's settings connection: the facade's ConnectDevice for the
// device, tried again after a pause when it fails. Runs on a worker.
#pragma once

#include <cstdint>

#include "corvane/devsettings/cancel_token.h"
#include "corvane/devsettings/settings_device.h"
#include "corvane/live/facade_control.h"

namespace corvane::devsettings {

inline constexpr int kConnectTries = 3;
inline constexpr int kConnectRetryMs = 500;
// What a connection that was given up (cancelled, no facade) returns.
inline constexpr int32_t kConnectAbandoned = -1;

struct ConnectPlan {
    int tries = kConnectTries;
    int retry_ms = kConnectRetryMs;
};

// 0 once ConnectDevice returned 0; otherwise the last try's result, or
// kConnectAbandoned when cancelled or without a facade. The facade's lock
// is held for each try only, never across a pause.
int32_t ConnectSettingsDevice(live::FacadeControl* facade, const SettingsDevice& device,
                              const ConnectPlan& plan, const CancelToken& cancel);

}  // namespace corvane::devsettings
