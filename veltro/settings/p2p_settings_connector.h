// Settings connections over the control's P2P device objects: the device is
// connected with the settings connect (or the plain connect for a temporary
// connection), and the bridge's commands go over its link.
#pragma once

#include "veltro/settings/settings_connection.h"

namespace veltro::settings {

class P2pSettingsConnector final : public SettingsConnector {
public:
    std::unique_ptr<SettingsConnection> connect(const ConnectRequest& request,
                                                int32_t* result) override;
};

}  // namespace veltro::settings
