// The page messages: each one shows the pages of one view and hides the rest.
#include <QDir>

#include "corvane/app/shell_state.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/main/main_window_links.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/messages.h"

namespace corvane::shell {

namespace {

using platform::ui::Message;

// The recordings and snapshots browsers reload when they hold fewer entries.
constexpr int kReloadBelowEntries = 7;

// Reads the folder again when the list is short or the flag is raised; otherwise the listed files
// stay as they are. With 6 entries the count alone decides and the flag is not touched, so it
// stays as it was for a later call. With 7 or more, exchange reads and lowers the flag in one
// step, so one request gives one reload.
void ReloadBrowser(MediaBrowserPage* browser, std::atomic<bool>& reload_flag) {
    if (browser->FileCount() < kReloadBelowEntries || reload_flag.exchange(false)) {
        const int noted = browser->CurrentEntry();
        browser->ClearFiles();
        browser->LoadFolder();
        browser->SelectEntry(noted);
    }
    browser->SelectEntry(0);
}

}  // namespace

// Maps a message number to the member that handles it, for the caller to invoke on its window.
// Null means the number is not one of these messages, so the result must be tested before the
// call. A new page message needs a case here besides its handler.
MainWindow::Handler MainWindow::HandlerFor(int32_t message) {
    switch (static_cast<Message>(message)) {
        case Message::kShowLivePage:
            return &MainWindow::OnShowLivePage;
        case Message::kShowRecordsPage:
            return &MainWindow::OnShowRecordsPage;
        case Message::kShowPhotosPage:
            return &MainWindow::OnShowPhotosPage;
        case Message::kShowSettingsPage:
            return &MainWindow::OnShowSettingsPage;
        case Message::kShowCloudPage:
            return &MainWindow::OnShowCloudPage;
        case Message::kShowCloudFiles:
            return &MainWindow::OnShowCloudFiles;
        case Message::kHideSettingsButton:
            return &MainWindow::OnHideSettingsButton;
        case Message::kFirstRun:
            return &MainWindow::OnFirstRun;
        case Message::kShowChannelPicker:
            return &MainWindow::OnShowChannelPicker;
        case Message::kHideChannelPicker:
            return &MainWindow::OnHideChannelPicker;
        default:
            return nullptr;
    }
}

// Covers the five pages listed below. The live panel, tool strip, device list and channel picker
// are not among them, so the page handlers show or hide those themselves.
void MainWindow::HideOtherPages(std::initializer_list<QWidget*> except) {
    for (QWidget* page :
         {static_cast<QWidget*>(pages_.recordings), static_cast<QWidget*>(pages_.snapshots),
          static_cast<QWidget*>(pages_.settings), static_cast<QWidget*>(pages_.cloud_devices),
          static_cast<QWidget*>(pages_.cloud_files)}) {
        // Pages made later may still be null. Skipping them also keeps a null entry in `except`,
        // as OnShowCloudFiles may pass, from matching anything.
        if (!page) continue;
        bool keep = false;
        for (QWidget* kept : except)
            keep = keep || kept == page;
        if (!keep) page->hide();
    }
}

void MainWindow::OnShowLivePage() {
    // The exchange lowers the flag as it reads it, so one raised request starts one merge, not one
    // at every visit.
    if (corvane::app::g_deviceListRefresh.exchange(false))
        pages_.device_list->StartMergeLanDevices();
    PlaceLivePanel(LayoutMoment::kResize);
    pages_.live_panel->show();
    pages_.tool_strip->show();
    pages_.device_list->show();
    // The empty list spares nothing: all five pages are hidden.
    HideOtherPages({});
    ShowSettingsButton(false, true);
    // The picker follows the selected device. With no valid selection, such as index -1, or with a
    // one-channel camera, it is hidden.
    pages_.channel_picker->setVisible(SelectedDeviceHasChannels());
}

void MainWindow::OnShowRecordsPage() {
    // The page has to exist first: the lines below use pages_.recordings without a null test.
    MakeLaterPage(LaterPage::Kind::kRecordings);
    HideLivePanel();
    pages_.tool_strip->hide();
    pages_.device_list->hide();
    // The choices are rebuilt from the device list at each visit, so they follow devices added or
    // removed since the last one.
    pages_.recordings->ClearDeviceChoices();
    for (const ListedDevice& device : pages_.device_list->ListedDevices()) {
        pages_.recordings->AddDeviceChoice(device);
    }
    pages_.recordings->show();
    ReloadBrowser(pages_.recordings, corvane::app::g_recordingsReload);
    HideOtherPages({pages_.recordings});
    ShowSettingsButton(false, true);
    pages_.channel_picker->hide();
}

void MainWindow::OnShowPhotosPage() {
    MakeLaterPage(LaterPage::Kind::kSnapshots);
    HideLivePanel();
    pages_.tool_strip->hide();
    pages_.device_list->hide();
    pages_.snapshots->show();
    // Snapshots have a reload flag of their own, so showing the recordings does not use up a
    // request meant for this page.
    ReloadBrowser(pages_.snapshots, corvane::app::g_snapshotsReload);
    HideOtherPages({pages_.snapshots});
    ShowSettingsButton(false, true);
    pages_.channel_picker->hide();
}

void MainWindow::OnShowSettingsPage() {
    MakeLaterPage(LaterPage::Kind::kSettings);
    HideLivePanel();
    pages_.tool_strip->hide();
    pages_.device_list->hide();
    HideOtherPages({pages_.settings});
    pages_.settings->show();
    // Each visit opens on the device tab, whichever tab was showing before.
    pages_.settings->ShowDeviceTab();
    ShowSettingsButton(false, true);
    pages_.channel_picker->hide();
}

void MainWindow::OnShowCloudPage() {
    MakeLaterPage(LaterPage::Kind::kCloudDevices);
    HideLivePanel();
    pages_.tool_strip->hide();
    pages_.device_list->hide();
    HideOtherPages({pages_.cloud_devices});
    pages_.cloud_devices->show();
    pages_.channel_picker->hide();
    // The load comes before the count below, which chooses between the hint and the first
    // selection.
    if (!corvane::app::g_cloudDeviceListLoaded) pages_.cloud_devices->LoadDeviceList();
    ShowSettingsButton(false, false);
    if (pages_.cloud_devices->DeviceCount() == 0) {
        // The hint is modal, so this handler waits here until it closes. Its button sends
        // kShowLivePage to this window, and OnShowLivePage then runs inside the wait.
        ShowOpenCloudHint(this);
    } else if (first_cloud_page_) {
        // Happens once, at the first visit that finds a device. A visit with an empty list leaves
        // first_cloud_page_ set, so the selection is still made when devices appear later.
        pages_.cloud_devices->SelectFirstDevice();
        first_cloud_page_ = false;
    }
    pages_.nav_bar->SetCloudPageButtonFlags();
}

void MainWindow::OnShowCloudFiles() {
    HideLivePanel();
    pages_.tool_strip->hide();
    pages_.device_list->hide();
    HideOtherPages({pages_.cloud_files});
    // The cloud file page is never made: the cloud device page shows its own
    // recordings, so there is nothing to show here.
    if (pages_.cloud_files) {
        pages_.cloud_files->show();
        pages_.cloud_files->ListRoot(QString::fromStdString(CloudToken()));
    }
    if (pages_.cloud_devices) pages_.cloud_devices->hide();
    ShowSettingsButton(true, false);
}

void MainWindow::OnHideSettingsButton() {
    ShowSettingsButton(false, false);
}

void MainWindow::OnFirstRun() {
    platform::ini::IniFile first(platform::paths::from_windows(".\\FirstNum.xin"));
    const std::string fnum = first.get_string("FirstNum", "FNUM", "0").substr(0, 99);
    // With no FNUM stored the default "0" is parsed, and the setup below runs; a nonzero number
    // means it has already been done.
    if (platform::ini::parse_profile_int(fnum) != 0) return;
    // The first start only makes sure the recording folder is there; what is
    // in it is the user's and stays.
    const std::string stored = platform::ini::IniFile(platform::paths::from_windows(".\\info.xin"))
                                   .get_string("Info", "RECORDPATH", "C:\\Record")
                                   .substr(0, 99);
    const std::filesystem::path folder = platform::paths::from_windows(stored);
    // With an error code passed in, a folder that cannot be made is reported there instead of
    // thrown. A folder that already exists is not an error.
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    first.set("FirstNum", "FNUM", "1");
}

void MainWindow::OnShowChannelPicker() {
    pages_.channel_picker->show();
}

void MainWindow::OnHideChannelPicker() {
    pages_.channel_picker->hide();
}

}  // namespace corvane::shell
