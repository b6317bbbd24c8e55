// The LAN settings page: the device's address type, address, mask, gateway,
// DNS type and servers and HTTP port, read from the device once per opening
// and sent back as one network record.
//
// Fields whose values DHCP gives are disabled, as the device's lists read
// or as the person chose them. Apply stays disabled until this opening's
// read succeeded (a page that shows defaults must not send them) and for the
// demonstration account.
// Every address is checked (a dotted quad; the mask contiguous) and the port
// must be 1 to 65535; anything else is refused with a message and nothing is
// sent.
#pragma once

#include <array>

#include "corvane/devsettings/settings_page.h"
#include "corvane/devsettings/settings_records.h"

class QComboBox;
class QLineEdit;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

class LanSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    LanSettingsPage(SettingsContext& context, QWidget* parent);

    void OnShown() override;
    // The controls from the exchange file's content.
    void ShowNetInfo(const platform::ini::IniDocument& doc);
    void Apply();

    QComboBox* ip_type() const { return ip_type_; }
    QComboBox* dns_type() const { return dns_type_; }
    QLineEdit* address(NetAddress which) const { return addresses_[which]; }
    QLineEdit* port() const { return port_; }
    controls::PngButton* apply_button() const { return apply_; }
    bool fetched() const { return fetched_; }

signals:
    // The device's answer to an apply (0 accepted).
    void Applied(int32_t result);

private:
    // Enables the address fields the two lists leave to be typed.
    void UpdateAddressFields();
    void UpdateApply();

    QComboBox* ip_type_ = nullptr;
    QComboBox* dns_type_ = nullptr;
    std::array<QLineEdit*, kNetAddressCount> addresses_{};
    QLineEdit* port_ = nullptr;
    controls::PngButton* apply_ = nullptr;
    bool fetched_ = false;
    bool applying_ = false;
};

}  // namespace corvane::devsettings
