#include "corvane/shell/pages/shell_pages.h"

#include <cmath>

#include "corvane/app/shell_state.h"
#include "corvane/channels/channel_picker.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/tool_strip.h"
#include "corvane/messages/navigation_bar.h"
#include "corvane/settings/system_settings_page.h"
#include "corvane/shell/pages/live_page_links.h"

namespace corvane::shell {

namespace {

void MarkEmptyPage(QWidget* page) {
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral(
        "background-color: rgba(255, 255, 255, 12); border: 1px solid rgba(255, 255, 255, 30);"
        " border-radius: 4px;"));
}

// The screen's shape as the main window measured it (its width per 1000
// pixels of height), for the pages that choose their form by it.
QSize ScreenShape() {
    const float ratio = corvane::app::g_screenRatio.load();
    return QSize(static_cast<int>(std::lround(ratio * 1000.0f)), 1000);
}

}  // namespace

ShellPages MakeShellPages(QWidget* main_window) {
    ShellPages pages;
    pages.nav_bar = new messages::NavigationBar(main_window);
    auto* live = new live::LivePanel(main_window);
    pages.live_panel = live;
    pages.top_right_bar = new TopRightBarPage(main_window);
    pages.tool_strip = new live::ToolStrip(main_window, live);
    devices::DeviceListPanelOptions list_options;
    // The live panel holds the facade; looked up whenever the list needs it.
    list_options.facade = [] { return live::CurrentFacade(); };
    list_options.wall_panes = [live] { return static_cast<int>(live->pane_count()); };
    auto* list = new devices::DeviceListPanel(main_window, std::move(list_options));
    pages.device_list = list;
    pages.recordings = new RecordingsBrowserPage(main_window);
    pages.snapshots = new SnapshotsBrowserPage(main_window);
    auto* settings = new settings::SystemSettingsPage(main_window);
    pages.settings = settings;
    pages.cloud_devices = new CloudDevicePage(main_window);
    auto* picker = new channels::ChannelPicker(main_window, ScreenShape());
    pages.channel_picker = picker;
    LinkLivePages({live, list, picker, settings});
    ApplyConfiguredFolders(live);
    // Pages still waiting for their content show as quiet frames, so the
    // window's shape is plain to see.
    for (QWidget* page :
         {static_cast<QWidget*>(pages.top_right_bar), static_cast<QWidget*>(pages.recordings),
          static_cast<QWidget*>(pages.snapshots), static_cast<QWidget*>(pages.cloud_devices)}) {
        MarkEmptyPage(page);
    }
    return pages;
}

}  // namespace corvane::shell
