// The device settings container: a window in which the person reads and
// changes the settings of the device chosen in the device list.
//
// Opening deletes every exchange file (no page can show an earlier device's
// values), builds the menu and the pages, shows the device information page
// and starts the settings connection on a worker (three tries 500 ms apart,
// the window's content disabled meanwhile). When every try failed it says so
// and closes itself with g_settingsConnState = 0; once connected each page
// hears OnConnected.
//
// Escape and the close button close it, as does the frame's close box;
// Enter never does. Closing cancels the workers and drops their late
// results; the object is deleted once its workers have ended (a device call
// cannot be cut short, and the GUI thread never waits for one). `Closed`
// tells the opener.
//
// The menu: four group buttons (system, network, parameters, cloud storage;
// the last only while on line with the cloud account), each opening its row
// of sub-buttons; a sub-button shows its page and is replaced by its
// selected picture while the page is shown. The network group also has the
// Wi-Fi button, which opens the video control's own Wi-Fi dialog (refused,
// as every change, for the demonstration account).
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "corvane/devsettings/connect_settings.h"
#include "corvane/devsettings/page_slots.h"
#include "corvane/devsettings/settings_context.h"

class QLabel;
class QPushButton;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

class SettingsPage;

struct DeviceSettingsOptions {
    // The facade; empty: the live panel's.
    FacadeSource facade;
    ConnectPlan connect;
    int fetch_retry_ms = kFetchRetryMs;
    // How often a closed container looks whether its workers have ended.
    int reap_poll_ms = 50;
    SettingsHooks hooks;
};

class DeviceSettingsDialog : public QDialog {
    Q_OBJECT
public:
    DeviceSettingsDialog(QWidget* parent, SettingsDevice device,
                         DeviceSettingsOptions options = {});
    ~DeviceSettingsDialog() override;

    SettingsContext& context() { return *context_; }
    // The page of a slot; null when not created (cloud pages off line).
    SettingsPage* page(PageSlot slot) const { return pages_[static_cast<size_t>(slot)]; }
    SettingsPage* shown_page() const;
    controls::PngButton* group_button(MenuGroup group) const {
        return groups_[static_cast<size_t>(group)].button;
    }
    controls::PngButton* sub_button(PageSlot slot) const {
        return subs_[static_cast<size_t>(slot)].button;
    }
    controls::PngButton* wireless_button() const { return wireless_.button; }
    QLabel* demo_hint() const { return demo_hint_; }
    QPushButton* close_button() const { return close_; }
    // True once the settings connection is up.
    bool connected() const { return connected_; }
    // The content (everything but the frame): disabled while connecting.
    QWidget* body() const { return body_; }

    // The menu's commands (what its buttons do).
    void OpenGroup(MenuGroup group);
    void ShowSlot(PageSlot slot);
    void StartWireless();
    void HideAllPages();

signals:
    // The settings connection is up (the pages have heard it).
    void Connected();
    // The container has closed; the opener updates the device list.
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    void done(int result) override;

private:
    struct MenuButton {
        controls::PngButton* button = nullptr;
        controls::PngButton* selected = nullptr;  // the sub-buttons' selected picture
        QLabel* label = nullptr;
        controls::PngButton* arrow = nullptr;  // the groups' marker
    };

    void BuildMenu();
    void BuildPages();
    void ShowGroupRow(MenuGroup group);
    void StartConnect();
    void OnConnectResult(int32_t result);
    void ReapWhenIdle();

    DeviceSettingsOptions options_;
    std::unique_ptr<SettingsContext> context_;
    QWidget* body_ = nullptr;
    std::array<MenuButton, kMenuGroupCount> groups_{};
    std::array<MenuButton, kPageSlotCount> subs_{};
    MenuButton wireless_{};
    QLabel* demo_hint_ = nullptr;
    QPushButton* close_ = nullptr;
    std::array<SettingsPage*, kPageSlotCount> pages_{};
    // 1: pressing the group's button opens it; 0: it is the open one.
    std::array<bool, kMenuGroupCount> group_open_{};
    // 1: pressing the sub-button shows its page; 0: its page is shown.
    std::array<bool, kPageSlotCount> sub_open_{};
    bool connected_ = false;
    bool closing_ = false;
};

}  // namespace corvane::devsettings
