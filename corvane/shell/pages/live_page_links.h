// How the pages of the live view work together: the wall's presses start
// the device list's play-state probe, the channel picker follows the
// selected device and opens it on the chosen channel, the device list's
// layout button shows the layout the wall shows, the settings page's
// folders and added devices reach the facade and the device list.
#pragma once

namespace corvane::live {
class LivePanel;
}
namespace corvane::devices {
class DeviceListPanel;
}
namespace corvane::channels {
class ChannelPicker;
}
namespace corvane::settings {
class SystemSettingsPage;
}

namespace corvane::shell {

struct LivePages {
    live::LivePanel* live = nullptr;
    devices::DeviceListPanel* device_list = nullptr;
    channels::ChannelPicker* channel_picker = nullptr;
    settings::SystemSettingsPage* settings = nullptr;
};

// Connects the pages (children of the same main window); all but the
// settings page must exist, which may be linked later by LinkSettingsPage.
void LinkLivePages(const LivePages& pages);
// Gives the settings page's folders to the live panel's facade.
void LinkSettingsPage(live::LivePanel* live, settings::SystemSettingsPage* settings);

// Gives the facade the snapshot and recording folders of info.xin (the
// defaults when none is set), through the live panel's command worker.
void ApplyConfiguredFolders(live::LivePanel* live);

}  // namespace corvane::shell
