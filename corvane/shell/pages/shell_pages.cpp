#include "corvane/shell/pages/shell_pages.h"

#include <cmath>

#include "corvane/app/shell_state.h"
#include "corvane/channels/channel_picker.h"
#include "corvane/cloud/cloud_page.h"
#include "corvane/cloud/top_right_strip.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devsettings/open_device_settings.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/tool_strip.h"
#include "corvane/messages/navigation_bar.h"
#include "corvane/recordings/recordings_browser.h"
#include "corvane/recordings/snapshot_browser.h"
#include "corvane/settings/system_settings_page.h"
#include "corvane/shell/pages/live_page_links.h"

namespace corvane::shell {

namespace {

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
    pages.top_right_bar = new cloud::TopRightStrip(main_window);
    pages.tool_strip = new live::ToolStrip(main_window, live);
    devices::DeviceListPanelOptions list_options;
    // The live panel holds the facade; looked up whenever the list needs it.
    list_options.facade = [] { return live::CurrentFacade(); };
    list_options.wall_panes = [live] { return static_cast<int>(live->pane_count()); };
    auto* device_list = new devices::DeviceListPanel(main_window, std::move(list_options));
    // The list's settings button opens the device settings container.
    devsettings::ConnectDeviceSettings(device_list);
    pages.device_list = device_list;
    auto* picker = new channels::ChannelPicker(main_window, ScreenShape());
    pages.channel_picker = picker;
    LinkLivePages({live, device_list, picker, nullptr});
    ApplyConfiguredFolders(live);

    // The pages behind the navigation bar's buttons: made once the window
    // is up, so it shows without waiting for them.
    using Kind = LaterPage::Kind;
    pages.later.push_back({Kind::kRecordings, [main_window](ShellPages& made) {
                               made.recordings = new recordings::RecordingsBrowser(main_window);
                           }});
    pages.later.push_back({Kind::kSnapshots, [main_window](ShellPages& made) {
                               made.snapshots = new recordings::SnapshotBrowser(main_window);
                           }});
    pages.later.push_back({Kind::kSettings, [main_window](ShellPages& made) {
                               auto* settings = new settings::SystemSettingsPage(main_window);
                               made.settings = settings;
                               // Tests may put a live panel of their own in.
                               if (auto* panel = qobject_cast<live::LivePanel*>(made.live_panel))
                                   LinkSettingsPage(panel, settings);
                           }});
    pages.later.push_back({Kind::kCloudDevices, [main_window](ShellPages& made) {
                               made.cloud_devices = new cloud::CloudPage(main_window);
                           }});
    return pages;
}

}  // namespace corvane::shell
