#include "corvane/shell/pages/live_page_links.h"

#include <QPointer>

#include "corvane/channels/channel_picker.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devices/media_folders.h"
#include "corvane/live/live_panel.h"
#include "corvane/settings/system_settings_page.h"

namespace corvane::shell {

namespace {

void PostCapturePath(live::LivePanel* live, const std::string& folder) {
    live->Post([folder](live::FacadeControl::Session& s) { s.SetCapturePath(folder); });
}

void PostRecordPath(live::LivePanel* live, const std::string& folder) {
    live->Post([folder](live::FacadeControl::Session& s) { s.SetRecordPath(folder); });
}

}  // namespace

void ApplyConfiguredFolders(live::LivePanel* live) {
    const devices::MediaFolders folders = devices::ReadMediaFolders();
    PostCapturePath(live, folders.snapshots.string());
    PostRecordPath(live, folders.recordings.string());
}

void LinkLivePages(const LivePages& pages) {
    live::LivePanel* live = pages.live;
    devices::DeviceListPanel* list = pages.device_list;
    channels::ChannelPicker* picker = pages.channel_picker;

    QObject::connect(live, &live::LivePanel::WallPressed, list,
                     &devices::DeviceListPanel::StartPlayStateProbe);
    // The keyboard goes to the device list while the pointer is over the
    // wall, so its keys (Escape, Enter) keep working there.
    QObject::connect(live, &live::LivePanel::WallHovered, list, [list] {
        if (list->isVisible() && !list->hasFocus()) list->setFocus();
    });

    // One layout in force, whichever page chose it: the live panel keeps
    // it, the device list's layout button shows it.
    QObject::connect(list, &devices::DeviceListPanel::PanesChosen, live,
                     &live::LivePanel::SetPaneCount);
    QObject::connect(live, &live::LivePanel::PaneCountChanged, list,
                     &devices::DeviceListPanel::ShowLayout);

    QObject::connect(list, &devices::DeviceListPanel::ChannelCountChosen, picker,
                     &channels::ChannelPicker::SetChannelCount);
    QObject::connect(picker, &channels::ChannelPicker::ChannelChosen, list, [list](int channel) {
        list->SetSelectedChannel(channel);
        list->OpenSelectedDevice();
    });

    if (pages.settings) LinkSettingsPage(live, pages.settings);
}

void LinkSettingsPage(live::LivePanel* live, settings::SystemSettingsPage* settings) {
    // The pages share one parent and go together; the guard keeps a late
    // call from a page that outlives the panel harmless.
    QPointer<live::LivePanel> guarded(live);
    settings->apply_capture_path = [guarded](const std::string& folder) {
        if (guarded) PostCapturePath(guarded, folder);
    };
    settings->apply_record_path = [guarded](const std::string& folder) {
        if (guarded) PostRecordPath(guarded, folder);
    };
}

}  // namespace corvane::shell
