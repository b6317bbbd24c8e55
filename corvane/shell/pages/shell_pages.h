// The pages the main window holds, and where each page's class is chosen.
#pragma once

#include "corvane/shell/pages/page_bases.h"

namespace corvane::shell {

struct ShellPages {
    NavigationBarPage* nav_bar = nullptr;
    LivePanelPage* live_panel = nullptr;
    TopRightBarPage* top_right_bar = nullptr;
    ToolStripPage* tool_strip = nullptr;
    DeviceListPage* device_list = nullptr;
    RecordingsBrowserPage* recordings = nullptr;
    SnapshotsBrowserPage* snapshots = nullptr;
    SystemSettingsPage* settings = nullptr;
    CloudDevicePage* cloud_devices = nullptr;
    CloudFilePage* cloud_files = nullptr;  // never made (see CloudFilePage)
    ChannelPickerPage* channel_picker = nullptr;
};

// Makes every page as a child of `main_window`, hidden and unplaced; the
// main window places and shows them. A part of the client that fills a page
// puts its class here.
ShellPages MakeShellPages(QWidget* main_window);

}  // namespace corvane::shell
