#include "corvane/shell/pages/shell_pages.h"

namespace corvane::shell {

ShellPages MakeShellPages(QWidget* main_window) {
    ShellPages pages;
    pages.nav_bar = new NavigationBarPage(main_window);
    pages.live_panel = new LivePanelPage(main_window);
    pages.top_right_bar = new TopRightBarPage(main_window);
    pages.tool_strip = new ToolStripPage(main_window);
    pages.device_list = new DeviceListPage(main_window);
    pages.recordings = new RecordingsBrowserPage(main_window);
    pages.snapshots = new SnapshotsBrowserPage(main_window);
    pages.settings = new SystemSettingsPage(main_window);
    pages.cloud_devices = new CloudDevicePage(main_window);
    pages.channel_picker = new ChannelPickerPage(main_window);
    return pages;
}

}  // namespace corvane::shell
