// The device the settings container works on: a copy of its record, taken
// on the GUI thread when the container opens, so workers never read the
// device table (which only the GUI thread touches).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/live/facade_control.h"

namespace corvane::devsettings {

// The account name every settings page uses on the device.
inline constexpr const char* kDeviceAccountName = "admin";
// The most channels a page shows or sends.
inline constexpr int32_t kMaxChannels = 32;

struct SettingsDevice {
    int32_t record = -1;  // index in the device table
    std::string sn;
    std::string server;
    std::string view_user;
    std::string view_pwd;
    std::string remote_id;
    std::string remote_name;
    int32_t remote_type = 0;
    int32_t channel_count = 0;
    int32_t kind = 0;
    int32_t state = 0;

    // "Local" + SN, or the SN alone for a device known only from the
    // account's list.
    std::string LinkId() const;
    // The facade's device properties for this device (port always 0).
    live::FacadeTarget Target() const;
    // The channel count the pages show and send: at most kMaxChannels.
    int32_t ShownChannels() const;
};

// A copy of the device table's record `record`; nothing when it is not a
// valid record. GUI thread.
std::optional<SettingsDevice> SettingsDeviceOf(int32_t record);

// Puts the device's properties (server included) into a facade session.
void TargetDevice(live::FacadeControl::Session& session, const SettingsDevice& device);

}  // namespace corvane::devsettings
