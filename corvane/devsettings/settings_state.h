// The values the device settings container shares with the device list.
//
// g_settingsConnState: -1 while the container opens, 0 once its settings
// connection failed; the device list reads it when the container has closed
// and then marks the device as not reachable for settings (2024).
// g_timeReadPending / g_netReadPending: 1 until the container's first
// fetch of the time (LAN) settings in an opening has ended; set to 1 again
// each time the container closes.
//
// Workers write them, the GUI thread reads them: atomics.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvane::devsettings {

inline constexpr int32_t kSettingsConnPending = -1;
inline constexpr int32_t kSettingsConnFailed = 0;

inline std::atomic<int32_t> g_settingsConnState{kSettingsConnPending};
inline std::atomic<int32_t> g_timeReadPending{1};
inline std::atomic<int32_t> g_netReadPending{1};

}  // namespace corvane::devsettings
