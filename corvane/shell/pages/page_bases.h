// What the main window asks of each of its pages.
//
// Each page is a QWidget with the hooks the main window calls when it shows
// or leaves it; the hooks do nothing here. The pages that later parts of the
// client fill derive from these classes, override the hooks and take their
// place in shell_pages.cpp; until then the main window holds these empty
// pages with their names and places.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace corvane::shell {

// The navigation bar (top left).
class NavigationBarPage : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBarPage(QWidget* parent);
    // The cloud page is showing: its three page buttons take the cloud state.
    virtual void SetCloudPageButtonFlags() {}
};

// The live-video panel that hosts the facade.
class LivePanelPage : public QWidget {
    Q_OBJECT
public:
    explicit LivePanelPage(QWidget* parent);
    // Stops every recording and every device session through the facade,
    // without blocking the GUI thread, and then calls `done` on the GUI
    // thread exactly once. The main window closes when `done` runs or when
    // its upper bound has passed, whichever comes first. With nothing to stop
    // `done` may run at once.
    virtual void StopAllSessions(std::function<void()> done) { done(); }

    // True while the video wall fills the screen.
    bool full_screen() const { return full_screen_; }
    virtual void set_full_screen(bool on) { full_screen_ = on; }

private:
    bool full_screen_ = false;
};

// The top-right bar with the settings button.
class TopRightBarPage : public QWidget {
    Q_OBJECT
public:
    explicit TopRightBarPage(QWidget* parent);
    // The settings button, or null while the bar has none.
    virtual QWidget* SettingsButton() { return nullptr; }
};

// The tool strip under the video wall.
class ToolStripPage : public QWidget {
    Q_OBJECT
public:
    explicit ToolStripPage(QWidget* parent);

signals:
    // The full-screen button: the main window makes the wall fill the screen.
    void FullScreenRequested();
};

// One device as the device list box shows it.
struct ListedDevice {
    QString sn;
    int table_index = -1;  // index into the device table
};

// The device list panel.
class DeviceListPage : public QWidget {
    Q_OBJECT
public:
    explicit DeviceListPage(QWidget* parent);
    // The devices of the list box, in list order.
    virtual std::vector<ListedDevice> ListedDevices() const { return {}; }
    // Merges the LAN search into the list on a worker of its own.
    virtual void StartMergeLanDevices() {}
    // The last load ended without a list (it is being asked for again).
    virtual bool LastLoadFailed() const { return false; }

signals:
    // A load of the list has ended, with devices or without (a list that
    // did not come: LastLoadFailed).
    void ListSettled();
};

// A browser of local media files (recordings or snapshots).
class MediaBrowserPage : public QWidget {
    Q_OBJECT
public:
    explicit MediaBrowserPage(QWidget* parent);
    virtual int FileCount() const { return 0; }
    virtual int CurrentEntry() const { return -1; }
    // Empties the list view and the file list.
    virtual void ClearFiles() {}
    // Reads the folder again.
    virtual void LoadFolder() {}
    virtual void SelectEntry(int /*entry*/) {}
};

// The recordings browser, with its device combo box.
class RecordingsBrowserPage : public MediaBrowserPage {
    Q_OBJECT
public:
    explicit RecordingsBrowserPage(QWidget* parent);
    virtual void ClearDeviceChoices() {}
    virtual void AddDeviceChoice(const ListedDevice& /*device*/) {}
};

// The snapshots browser.
class SnapshotsBrowserPage : public MediaBrowserPage {
    Q_OBJECT
public:
    explicit SnapshotsBrowserPage(QWidget* parent);
};

// The system settings page.
class SystemSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SystemSettingsPage(QWidget* parent);
    virtual void ShowDeviceTab() {}
};

// The cloud device page.
class CloudDevicePage : public QWidget {
    Q_OBJECT
public:
    explicit CloudDevicePage(QWidget* parent);
    virtual void LoadDeviceList() {}
    virtual int DeviceCount() const { return 0; }
    virtual void SelectFirstDevice() {}
};

// The cloud file page (the main window holds a place for it but never makes
// one: the cloud device page shows its own recordings).
class CloudFilePage : public QWidget {
    Q_OBJECT
public:
    explicit CloudFilePage(QWidget* parent);
    virtual void ListRoot(const QString& /*token*/) {}
};

// The channel picker.
class ChannelPickerPage : public QWidget {
    Q_OBJECT
public:
    explicit ChannelPickerPage(QWidget* parent);
};

}  // namespace corvane::shell
