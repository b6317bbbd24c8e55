// CSetWNICP2P: the control's dialog for a device's Wi-Fi connection. It
// lists the access points the device sees (name, security, signal), lets the
// user pick one and type its key, and writes the choice to the device, over
// a P2P link of its own that lives as long as the dialog.
//
// The link's requests (read the setting, list the access points: up to
// 16 s, write the setting: up to 32 s) run on a worker thread the dialog
// owns; their results come back to the GUI thread as queued calls. Closing
// the dialog destroys the link first (which ends a request under way), then
// joins the worker. The key is shown in a password field and wiped from the
// dialog's memory when it closes.
#pragma once

#include <string.h>

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "halvex/kvp2p.h"
#include "veltro/ui/wifi/wifi_records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltro {

// Controls of dialog resource 11.
enum WifiControl : int {
    kWifiApList = 256,
    kWifiRefresh = 258,
    kWifiPasswordLabel = 210,
    kWifiKey = 259,
    kWifiOk = 206,
    kWifiCancel = 207,
};
// Timer 1000: the first refresh, 100 ms after the setting was read.
inline constexpr int kWifiRefreshDelayMs = 100;

struct WifiConnDestroyer {
    void operator()(P2pConnection* conn) const { KVP2pConnDestroy(conn); }
};

// The dialog's link, made before the dialog exists (on the caller's thread,
// so no widget waits for it) and handed to it on the GUI thread. The setting
// is wiped when the link goes.
struct WifiLink {
    WifiLink() = default;
    WifiLink(WifiLink&&) = default;
    WifiLink& operator=(WifiLink&&) = default;
    ~WifiLink() { explicit_bzero(&setting, sizeof setting); }

    int32_t result = KVP2P_ERR_LINK_BROKEN;  // 0 when connected
    std::unique_ptr<P2pConnection, WifiConnDestroyer> conn;
    _tagWifiSetting setting{};
    bool setting_read = false;
};

// Connects to the device for its Wi-Fi setting and reads it.
WifiLink ConnectWifiLink(const std::string& server_host, const std::string& device_id,
                         const std::string& user, const std::string& password);

class CSetWNICP2P final : public QDialog {
public:
    CSetWNICP2P(uint32_t unused, QWidget* parent);
    ~CSetWNICP2P() override;

    // Makes the dialog's link (on the caller's thread, before the dialog is
    // shown) and reads the setting: the connect result, 0 when connected
    // (also when the setting could not be read).
    int32_t ConnectForWifi(const std::string& server_host, const std::string& device_id,
                           const std::string& user, const std::string& password);
    // Takes a link made by ConnectWifiLink (GUI thread, before the dialog is
    // shown): its result.
    int32_t AdoptLink(WifiLink link);

    // Lists the access points again (button 258 and the first timer).
    void Refresh();
    // Shows the access points of a list answer (what Refresh does with it).
    void ShowAccessPoints(std::span<const uint8_t> answer);

    bool changed() const { return changed_; }
    // True while a request of the link is under way.
    bool busy() const { return busy_; }
    const std::vector<AccessPoint>& access_points() const { return access_points_; }
    QComboBox* ap_list() const { return ap_list_; }
    QLineEdit* key_edit() const { return key_edit_; }
    QPushButton* ok_button() const { return ok_; }
    QPushButton* refresh_button() const { return refresh_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Initialise();
    void OnSelectionChanged(int index);
    void OnOk();
    void UpdateKeyBox();
    // Runs `work` on the worker unless one runs; `finish` then on the GUI
    // thread. False when busy. A worker the system refuses is a work that
    // failed: `finish` alone runs.
    bool RunOnWorker(std::function<void()> work, std::function<void()> finish);
    void JoinWorker();
    void CloseLink();
    void WipeKey();

    QComboBox* ap_list_;
    QPushButton* refresh_;
    QLabel* key_label_;
    QLineEdit* key_edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QTimer refresh_timer_;

    bool changed_ = false;
    bool initialised_ = false;
    bool busy_ = false;
    std::atomic<P2pConnection*> conn_{nullptr};
    _tagWifiSetting setting_{};
    bool setting_read_ = false;
    std::vector<AccessPoint> access_points_;
    std::thread worker_;
};

}  // namespace veltro
