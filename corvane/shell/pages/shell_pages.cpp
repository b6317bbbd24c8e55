#include "corvane/shell/pages/shell_pages.h"

#include "corvane/cloud/cloud_page.h"
#include "corvane/cloud/top_right_strip.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devsettings/open_device_settings.h"
#include "corvane/live/live_panel.h"
#include "corvane/messages/navigation_bar.h"
#include "corvane/recordings/recordings_browser.h"
#include "corvane/recordings/snapshot_browser.h"
#include "corvane/settings/system_settings_page.h"

namespace corvane::shell {

namespace {

void MarkEmptyPage(QWidget* page) {
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral(
        "background-color: rgba(255, 255, 255, 12); border: 1px solid rgba(255, 255, 255, 30);"
        " border-radius: 4px;"));
}

}  // namespace

ShellPages MakeShellPages(QWidget* main_window) {
    ShellPages pages;
    pages.nav_bar = new messages::NavigationBar(main_window);
    pages.live_panel = new LivePanelPage(main_window);
    pages.top_right_bar = new cloud::TopRightStrip(main_window);
    pages.tool_strip = new ToolStripPage(main_window);
    devices::DeviceListPanelOptions list_options;
    // The live panel holds the facade; looked up whenever the list needs it.
    list_options.facade = [] { return live::CurrentFacade(); };
    list_options.wall_panes = [main_window] {
        auto* live = main_window->findChild<live::LivePanel*>();
        return live ? static_cast<int>(live->pane_count()) : devices::kDefaultPaneCount;
    };
    auto* device_list = new devices::DeviceListPanel(main_window, std::move(list_options));
    // The list's settings button opens the device settings container.
    devsettings::ConnectDeviceSettings(device_list);
    pages.device_list = device_list;
    pages.recordings = new recordings::RecordingsBrowser(main_window);
    pages.snapshots = new recordings::SnapshotBrowser(main_window);
    pages.settings = new settings::SystemSettingsPage(main_window);
    pages.cloud_devices = new cloud::CloudPage(main_window);
    pages.channel_picker = new ChannelPickerPage(main_window);
    // Pages still waiting for their content show as quiet frames, so the
    // window's shape is plain to see.
    for (QWidget* page :
         {static_cast<QWidget*>(pages.live_panel), static_cast<QWidget*>(pages.tool_strip),
          static_cast<QWidget*>(pages.channel_picker)}) {
        MarkEmptyPage(page);
    }
    return pages;
}

}  // namespace corvane::shell
