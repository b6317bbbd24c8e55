// The cloud page: on the left the account's devices that have cloud storage
// (thumbnail, name, serial number, used cloud space), on the right the
// cloud recordings browser, between them a button that folds the device
// list away and back.
//
// Disk and network work (which devices were opened before, their
// thumbnails, the used space of each) runs on the page's worker; the GUI
// thread writes the results into the device records and repaints.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/cloud/cloud_worker.h"
#include "corvane/shell/pages/page_bases.h"

class QLabel;
class QListWidget;

namespace corvane::controls {
class PngButton;
}
namespace corvane::shell {
class CDlgWait;
}

namespace corvane::cloud {

class CloudBrowser;

inline constexpr int kDeviceItemHeight = 70;
inline constexpr int kDeviceCountUnknown = -1;

class CloudPage : public shell::CloudDevicePage {
    Q_OBJECT
public:
    explicit CloudPage(QWidget* parent);
    ~CloudPage() override;

    // Fills the device list (on the worker) and starts the refresh. While
    // the device list or the storage states have not come, says so instead:
    // which devices have cloud storage is not known.
    void LoadDeviceList() override;
    // The devices with a storage token (the list's items once it is filled);
    // kDeviceCountUnknown while the page says that they could not be loaded
    // (no account without cloud storage is meant).
    int DeviceCount() const override;
    // Selects item 0 (once the list is filled).
    void SelectFirstDevice() override;
    // Starts the used-space refresh unless one runs.
    void RefreshCloudPage();

    // Chooses the device of list row `row` (a double click).
    void ChooseDevice(int row);
    // The collapse button.
    void ToggleCollapse();

    CloudBrowser* browser() const { return browser_; }
    QListWidget* device_list() const { return list_; }
    bool collapsed() const { return collapsed_; }
    bool space_error() const { return space_error_; }
    bool refreshing() const { return refreshing_; }
    bool filled() const { return filled_; }
    // What the page says while the devices with cloud storage are not known.
    QLabel* not_loaded_text() const { return not_loaded_; }
    // The device record indexes in list order.
    std::vector<int32_t> ListedRecords() const;

signals:
    // The list is filled.
    void DeviceListFilled();
    // A refresh (used space, first listing started) has ended.
    void RefreshFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct ListedDevice;
    void FillList(const std::vector<ListedDevice>& devices);
    // The storage states or the list came (or came anew).
    void OnStorageChanged();
    // The used-space pass has ended (`transfer_error`: a server unreachable).
    void FinishRefresh(bool transfer_error);
    void Layout();
    void LayoutList(bool collapsed);
    void SetBrowserCountLine();

    CloudWorker worker_;
    QListWidget* list_ = nullptr;
    QLabel* not_loaded_ = nullptr;
    controls::PngButton* collapse_ = nullptr;
    CloudBrowser* browser_ = nullptr;
    shell::CDlgWait* wait_box_ = nullptr;
    QImage background_;
    bool space_error_ = false;
    bool refreshing_ = false;
    bool filled_ = false;
    bool select_first_when_filled_ = false;
    int32_t last_chosen_ = -1;  // record index of the device chosen last
    int32_t listed_ = 0;
    bool collapsed_ = false;
    bool user_collapsed_ = false;
};

}  // namespace corvane::cloud
