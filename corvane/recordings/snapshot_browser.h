// The snapshot browser page: the JPEG snapshots of the snapshot folder,
// listed with thumbnails, a preview of the chosen one (fit or natural
// size, switched by a double click) and delete.
//
// Walks, deletes, thumbnails and the preview's picture are read on workers;
// the GUI thread swaps in what they made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/recordings/device_choices.h"
#include "corvane/recordings/device_filter_box.h"
#include "corvane/recordings/media_listing_model.h"
#include "corvane/recordings/serial_worker.h"
#include "corvane/shell/pages/page_bases.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace corvane::recordings {

class SnapshotPreview;

struct SnapshotBrowserOptions {
    DeviceSource devices;  // default: FilterDevices
    FolderSource folder;   // default: the snapshot folder of info.xin
};

class SnapshotBrowser : public shell::SnapshotsBrowserPage {
    Q_OBJECT
public:
    explicit SnapshotBrowser(QWidget* parent, SnapshotBrowserOptions options = {});
    ~SnapshotBrowser() override;

    int FileCount() const override;
    int CurrentEntry() const override { return chosen_; }
    void ClearFiles() override;
    void LoadFolder() override;
    void SelectEntry(int) override {}

    void Choose(int row);
    void ToggleMode();
    void DeleteSelected();
    void Refresh();

    MediaListing& listing() { return *listing_; }
    SnapshotPreview* preview() const { return preview_; }
    MediaListView* list() const { return list_; }

signals:
    void DevicesListed();
    // The chosen snapshot's picture is in the preview (null when unreadable).
    void PreviewReady();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateCount(int count);

    SnapshotBrowserOptions options_;
    std::unique_ptr<MediaListing> listing_;
    QGroupBox* frame_ = nullptr;
    SnapshotPreview* preview_ = nullptr;
    DeviceFilterBox* filter_ = nullptr;
    MediaListView* list_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* refresh_ = nullptr;
    int chosen_ = -1;
    uint64_t preview_generation_ = 0;
    SerialWorker side_worker_;
    // The filter's asks (a LAN search holds it for a second or more), never
    // dropped with the previews waiting on the side worker.
    SerialWorker devices_worker_;
};

}  // namespace corvane::recordings
