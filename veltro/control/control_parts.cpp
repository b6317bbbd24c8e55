#include "veltro/control/control_parts.h"

#include <mutex>

#include "platform/base/registry.h"
#include "platform/ui/notify.h"
#include "veltro/control/control_folders.h"
#include "veltro/settings/p2p_settings_connector.h"
#include "veltro/ui/player/file_source_registry.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro::control {
namespace {

settings::SettingsBridgeOptions settings_options() {
    settings::SettingsBridgeOptions options;
    options.connector = std::make_shared<settings::P2pSettingsConnector>();
    return options;
}

void notify_player_message(const QString& caption, const QString& text, bool error) {
    platform::ui::Notice notice;
    notice.caption = caption.toStdString();
    notice.text = text.toStdString();
    notice.icon = error ? platform::ui::NoticeIcon::kError : platform::ui::NoticeIcon::kNone;
    platform::ui::notify(notice);
}

platform::automation::Variant variant_of(const UpdateInfo& info) {
    if (const auto* number = std::get_if<int32_t>(&info))
        return platform::automation::Variant(*number);
    return platform::automation::Variant(std::get<std::string>(info));
}

}  // namespace

CVeltroCtrl::Parts::Parts(CVeltroCtrl& control) : control(control), settings(settings_options()) {}

CVeltroCtrl::Parts::~Parts() = default;

void CVeltroCtrl::Parts::Create() {
    // What the module did once when it was loaded: the recording files the
    // players can read.
    static std::once_flag file_sources;
    std::call_once(file_sources, [] { RegisterDefaultFileSources(); });
    SplitViewCreated(nullptr);
    playback.SetDefaultServer(RendezvousServer());
    playback.SetNotifier(notify_player_message);
    firmware = std::make_unique<FirmwareUpgrade>(
        &control,
        [this](int32_t event, const UpdateInfo& info) {
            control.FireOnUpdate(event, variant_of(info));
        },
        [](const std::string& text, const std::string& caption) {
            platform::ui::Notice notice;
            notice.text = text;
            notice.caption = caption;
            notice.icon = platform::ui::NoticeIcon::kWarning;
            platform::ui::notify(notice);
        });
}

void CVeltroCtrl::Parts::SplitViewCreated(CSplitViewWnd* view) {
    if (device_slots && device_slots->UsedSlots() != 0) return;
    device_slots = std::make_unique<DeviceSlots>(view);
    device_slots->SetDefaultRendezvous(RendezvousServer());
    device_slots->SetClickNotifier([this] { control.FireOnClick(); });
    device_slots->SetFolders(control.CapturePath(), control.RecordPath());
    device_slots->SetDeviceOwner(this);
}

void CVeltroCtrl::Parts::RefreshAfterLinkLoss(CP2pDeviceBase*) {
    // On the device's reconnect worker: only post the repaint.
    QMetaObject::invokeMethod(
        &control,
        [this] {
            if (control.split_view() != nullptr) control.split_view()->update();
        },
        Qt::QueuedConnection);
}

void CVeltroCtrl::Parts::Destroy() {
    // The devices go first: their threads report to the control.
    device_slots.reset();
    {
        std::lock_guard lock(firmware_mutex);
        firmware.reset();
    }
    picture_server.Stop();
}

FirmwareTarget CVeltroCtrl::Parts::FirmwareTargetOf(uint32_t) {
    return FirmwareTarget{};
}

bool CVeltroCtrl::picture_server_running() const {
    return parts_->picture_server.running();
}

bool CVeltroCtrl::StartPictureServer() {
    PictureServerOptions options;
    options.folder = PictureDir();
    options.open_to_lan = PictureServerOpenToLan(platform::registry::RegistryKey::ocx());
    return parts_->picture_server.Start(options);
}

}  // namespace veltro::control
