// The device information page: what the device reports about itself
// (serial number, MAC, name, firmware, type, user text, channels, storage,
// platform identifier and version), read when the settings connection is up
// and again with the refresh button. The device's own texts are shown as it
// sent them; nothing is ever made up in their place.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "corvane/devsettings/base_info.h"
#include "corvane/devsettings/settings_page.h"

class QLabel;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

// Asks of a device that is not ready yet: this many more times, this far apart.
inline constexpr int kBaseInfoRetries = 6;
inline constexpr int kBaseInfoRetryMs = 300;
inline constexpr int kRefreshWaitTicks = 25;

// The read on a worker: the facade's GetDevBaseInfo for the device, asked
// again while the answer is "1" or empty. Nothing when it stayed "1" (the
// page is left as it is); an empty text when it stayed empty.
std::optional<std::string> ReadBaseInfo(live::FacadeControl* facade, const SettingsDevice& device,
                                        const CancelToken& cancel, int retry_ms = kBaseInfoRetryMs);

class DeviceInfoPage : public SettingsPage {
    Q_OBJECT
public:
    DeviceInfoPage(SettingsContext& context, QWidget* parent);

    void OnConnected() override { LoadForDevice(); }
    // Reads the device's base information and shows it.
    void LoadForDevice();
    // Shows a reply of the facade.
    void ShowBaseInfo(const std::string& reply);

    QLabel* value(BaseInfoField field) const { return values_[field]; }
    controls::PngButton* refresh_button() const { return refresh_; }

signals:
    void Loaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, kBaseInfoFieldCount> values_{};
    controls::PngButton* refresh_ = nullptr;
    uint64_t generation_ = 0;  // a later read's answer wins over an earlier one's
};

}  // namespace corvane::devsettings
