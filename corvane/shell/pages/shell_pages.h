// The pages the main window holds, and where each page's class is chosen.
#pragma once

#include <functional>
#include <vector>

#include "corvane/shell/pages/page_bases.h"

namespace corvane::shell {

struct ShellPages;

// A page that is not shown at start: the main window makes it after it has
// painted itself (one page an event-loop turn), or when it is first needed,
// whichever comes first. `make` fills the page's place in the pages (and
// links it to those made before it).
struct LaterPage {
    enum class Kind { kRecordings, kSnapshots, kSettings, kCloudDevices };
    Kind kind;
    std::function<void(ShellPages& pages)> make;
};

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
    // The pages still to be made, in the order the main window makes them.
    std::vector<LaterPage> later;
};

// Makes the pages shown at start as children of `main_window`, hidden and
// unplaced, and leaves the others to `later`; the main window places and
// shows them. A part of the client that fills a page puts its class here.
ShellPages MakeShellPages(QWidget* main_window);

}  // namespace corvane::shell
