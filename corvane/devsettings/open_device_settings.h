// Opens the device settings container for a device of the device list, and
// tells the list what came of it when it closes.
#pragma once

#include <cstdint>

#include "corvane/devsettings/device_settings_dialog.h"

namespace corvane::devices {
class DeviceListPanel;
}

namespace corvane::devsettings {

// The container for device-table record `record`, shown over `list`; null
// when the record is not valid. When it closes, a failed settings
// connection marks the device (link state 2024) and the time and LAN reads
// are due again at the next opening.
DeviceSettingsDialog* OpenDeviceSettings(devices::DeviceListPanel* list, int32_t record,
                                         DeviceSettingsOptions options = {});

// The device list's settings button opens the container.
void ConnectDeviceSettings(devices::DeviceListPanel* list, DeviceSettingsOptions options = {});

}  // namespace corvane::devsettings
