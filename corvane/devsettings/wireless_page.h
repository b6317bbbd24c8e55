// The wireless network page of a device reached over the direct CTP
// connection: the networks the device sees (asked for with "iwlist" on a
// connection of the page's own) and the chosen one sent with its security
// settings and key (CTPSetWirelessNICInfo, "cfgwnic").
//
// The settings container does not create this page; whoever does gives it
// the device (its address and CTP port, and how to send the settings).
// The scan and the send run on workers of the page: a scan waits up to 5 s
// for its reply, and the GUI thread never waits for one. A scan's list
// replaces the last one only if no newer scan started meanwhile.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/devices/worker_set.h"
#include "corvane/devsettings/wireless_nic.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace corvane::devsettings {

inline constexpr int kWifiItemHeight = 36;
// The item data role holding the signal icon's picture number.
inline constexpr int kSignalIconRole = Qt::UserRole + 1;

struct WirelessDevice {
    std::string host;
    uint16_t ctp_port = 0;
    // Sends the settings; 0 when the device took them. Runs on a worker.
    std::function<int32_t(const WirelessNicSettings&)> send;
    // The settings the device has now (the fields the page does not fill
    // are sent as they are here).
    WirelessNicSettings current;
};

// A sender over a connected camera network library connection.
std::function<int32_t(const WirelessNicSettings&)> SendOverCtp(CtpConnection* connection);

class WirelessPage : public QDialog {
    Q_OBJECT
public:
    explicit WirelessPage(QWidget* parent = nullptr);
    ~WirelessPage() override;

    // The device; enables refresh and OK.
    void SetDevice(WirelessDevice device);
    void Refresh();
    void Apply();

    QComboBox* network_list() const { return list_; }
    QLineEdit* key_field() const { return key_; }
    QPushButton* refresh_button() const { return refresh_; }
    QPushButton* ok_button() const { return ok_; }
    const std::vector<WifiNetwork>& networks() const { return networks_; }
    const WirelessNicSettings& settings() const { return device_.current; }

signals:
    void ScanDone(int networks);
    void ApplyDone(int32_t result);

protected:
    // Enter never ends the page (no button is its default either).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnScan(uint64_t generation, const std::vector<WifiNetwork>& networks);
    void OnSent(int32_t result);
    void OnSelection();
    std::optional<WifiNetwork> Chosen() const;

    QComboBox* list_ = nullptr;
    QLineEdit* key_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    WirelessDevice device_;
    std::vector<WifiNetwork> networks_;
    uint64_t scan_generation_ = 0;
    bool sending_ = false;
    devices::WorkerSet workers_;  // last: joined first
};

// One "iwlist" exchange: connects to host:port, sends the command and reads
// its one reply (at most 5 s per read); the networks of a success, nothing
// on any failure.
std::vector<WifiNetwork> ScanWifi(const std::string& host, uint16_t port);

}  // namespace corvane::devsettings
