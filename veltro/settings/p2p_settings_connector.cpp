/*
 * Opens a P2P device and returns it, together with a command link over it, as one owned
 * connection. The caller gets either a connection with `*result` 0, or null with the reason in
 * `*result`.
 */
#include "veltro/settings/p2p_settings_connector.h"

#include "veltro/device/p2p/p2p_device.h"
#include "veltro/media/channel/p2p_media_channel.h"
#include "veltro/settings/p2p_command_link.h"

namespace veltro::settings {

namespace {

// A connected device; destroying it closes the link.
class DeviceConnection final : public SettingsConnection {
public:
    explicit DeviceConnection(std::unique_ptr<CP2pDeviceBase> device)
        : device_(std::move(device)), link_(device_->connection()) {}
    // Runs before the members are destroyed, so the device object still exists while its link is
    // being closed.
    ~DeviceConnection() override { device_->Close(); }

    CommandLink& link() override { return link_; }

private:
    // Must stay declared before `link_`: members are initialised in this order, and `link_` takes
    // its pointer from `device_->connection()`.
    std::unique_ptr<CP2pDeviceBase> device_;
    P2pCommandLink link_;
};

}  // namespace

std::unique_ptr<SettingsConnection> P2pSettingsConnector::connect(const ConnectRequest& request,
                                                                  int32_t* result) {
    // Settings need no live media: the device gets no media channel.
    auto device = std::make_unique<CP2pDeviceBase>(request.server, request.device_id, request.user,
                                                   request.password, nullptr);
    const int32_t connected = request.purpose == ConnectPurpose::kSettings
                                  ? device->ConnectForSettings()
                                  : device->Connect();
    // A connect that reports 0 but leaves no connection is a failure too; it gets `kNoConnection`
    // in place of the misleading 0.
    if (connected != 0 || !device->connection()) {
        *result = connected != 0 ? connected : kNoConnection;
        return nullptr;
    }
    *result = 0;
    return std::make_unique<DeviceConnection>(std::move(device));
}

}  // namespace veltro::settings
