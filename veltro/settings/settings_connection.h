// The device connections of the settings bridge.
//
// A `SettingsConnection` is one connected device and the command link over
// it; destroying it closes and destroys the device. A `SettingsConnector`
// makes them: `P2pSettingsConnector` over the control's P2P device objects,
// a fake in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "veltro/settings/command_link.h"

namespace veltro::settings {

enum class ConnectPurpose {
    kNone = 0,
    // The settings connection: a plain serial number asks for a TCP link,
    // only the "Local" prefix for a LAN link.
    kSettings,
    // A short-lived connection (the password change): the identifier's link
    // prefix chooses as for live video.
    kTemporary,
};

struct ConnectRequest {
    std::string server;  // rendezvous server; empty: the configured default
    std::string device_id;
    std::string user;
    std::string password;
    ConnectPurpose purpose = ConnectPurpose::kNone;
};

class SettingsConnection {
public:
    virtual ~SettingsConnection() = default;
    virtual CommandLink& link() = 0;
};

class SettingsConnector {
public:
    virtual ~SettingsConnector() = default;
    // A connected device, or null with the connect result (never 0) in
    // `*result`. Blocks until the link is up or has failed; may run on any
    // thread.
    virtual std::unique_ptr<SettingsConnection> connect(const ConnectRequest& request,
                                                        int32_t* result) = 0;
};

}  // namespace veltro::settings
