// The settings page of the main window: the device tab (devices found on
// the LAN and the form that adds one to the cloud account), the basic tab
// (snapshot and recording folders, interface language) and the message tab
// (the pushed message viewers).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/devices/added_devices.h"
#include "corvane/devsettings/account_reply_wait.h"
#include "corvane/settings/activation_reply.h"
#include "corvane/shell/pages/page_bases.h"
#include "zandor/zandor_ctp.h"

namespace corvane::controls {
class PngButton;
}
namespace corvane::messages {
class AlarmMessageViewer;
}

namespace corvane::settings {

// A device the page has just added to the account: it goes to the device
// list's queue (`devices::g_activatedDevices`).
using ActivatedDevice = devices::AddedDevice;

class SystemSettingsPage : public shell::SystemSettingsPage {
    Q_OBJECT
public:
    explicit SystemSettingsPage(QWidget* parent);
    ~SystemSettingsPage() override;

    void ShowDeviceTab() override;
    void ShowBasicTab();
    void ShowMessageTab();

    // Searches the LAN again on a worker and refills the list.
    void RefreshLanList();
    // Takes list row `row` into the form.
    void TakeRow(int row);
    void OnActivate();
    void OnSaveFolders();
    void OnLanguageChosen(int index);
    void OnSaveLanguage();

    // Where the new folders go beyond info.xin (the facade's CapturePath and
    // RecordPath).
    std::function<void(const std::string&)> apply_capture_path;
    std::function<void(const std::string&)> apply_record_path;

private:
    // Set when the page goes: its search stops early. Declared before
    // `lan_search`, which holds it.
    std::shared_ptr<std::atomic<bool>> search_cancel_ = std::make_shared<std::atomic<bool>>(false);

public:
    // The LAN search (a test puts its own in place before the device tab
    // is first shown).
    std::function<bool(std::vector<CtpSearchRecord>*)> lan_search;

    QLineEdit* name_box() const { return name_box_; }
    QLineEdit* sn_box() const { return sn_box_; }
    QLineEdit* password_box() const { return password_box_; }
    QLineEdit* snapshot_box() const { return snapshot_box_; }
    QLineEdit* record_box() const { return record_box_; }
    QComboBox* language_box() const { return language_box_; }
    QTreeWidget* lan_list() const { return lan_list_; }
    messages::AlarmMessageViewer* viewer() const { return viewer_; }
    bool activation_running() const { return activation_.busy(); }
    bool search_running() const { return searching_; }
    // The marker beside the tab shown last (device, basic, message).
    enum class Tab { kDevice = 0, kBasic, kMessage };
    QWidget* tab_marker(Tab tab) const { return markers_[static_cast<int>(tab)]; }

signals:
    void ActivationFinished(ActivationOutcome outcome);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowGroups(bool device, bool basic);
    void ShowMarker(Tab tab);
    void PlaceCountLabel();
    void ShowFoldersInForce();
    void FillLanList(uint64_t generation, std::vector<CtpSearchRecord> records);
    void OnActivationReply(ActivationOutcome outcome);
    // The add-device form held while its request is out.
    void HoldForm(bool held);

    std::vector<QWidget*> device_group_;
    std::vector<QWidget*> basic_group_;
    controls::PngButton* device_tab_ = nullptr;
    controls::PngButton* basic_tab_ = nullptr;
    controls::PngButton* message_tab_ = nullptr;
    QWidget* markers_[3] = {};
    QLabel* demo_hint_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* add_ = nullptr;
    QLineEdit* name_box_ = nullptr;
    QLineEdit* sn_box_ = nullptr;
    QLineEdit* password_box_ = nullptr;
    QTreeWidget* lan_list_ = nullptr;
    QLabel* count_label_ = nullptr;
    QLineEdit* snapshot_box_ = nullptr;
    QLineEdit* record_box_ = nullptr;
    QComboBox* language_box_ = nullptr;
    messages::AlarmMessageViewer* viewer_ = nullptr;

    // The page's own search result; a list row holds an index into it.
    std::vector<CtpSearchRecord> lan_records_;
    uint64_t search_generation_ = 0;
    std::thread search_worker_;
    bool searching_ = false;
    bool searched_once_ = false;

    std::string device_user_;
    std::string device_password_;
    std::string kept_address_;
    ActivatedDevice pending_device_;
    devsettings::AccountReplyWait activation_{this};
    int32_t language_index_ = -1;
    bool language_changed_ = false;
};

}  // namespace corvane::settings
