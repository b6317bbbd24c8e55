/*
 * Builds, connects and takes down the objects behind the control. Create makes the device slots
 * first, then the direct CTP path and the firmware upgrade, and gives them callbacks that lead
 * back to the control's events and folders. SplitViewCreated later attaches the view to the slots,
 * so it needs Create to have run. Destroy takes the parts down in a fixed order, beginning with
 * the devices, whose threads call back into the control. The callbacks hold plain pointers or
 * references, so the control and its Parts must outlive whatever can still call them.
 */
#include "veltro/control/control_parts.h"

#include <mutex>

#include "platform/base/registry.h"
#include "platform/ui/notify.h"
#include "veltro/control/control_folders.h"
#include "veltro/control/settings_options.h"
#include "veltro/ui/player/file_source_registry.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro::control {
namespace {

// The split view's panes as the direct CTP path sees them: no pane shows a
// direct connection, since no slot ever holds one.
class SplitViewCtpPanes final : public CtpPanes {
public:
    // Keeps only a reference, and asks for the split view at each call because the view can appear
    // after this object is made.
    explicit SplitViewCtpPanes(CVeltroCtrl& control) : control_(control) {}
    bool exists() const override { return control_.split_view() != nullptr; }
    int32_t PaneShowing(const CCtpDeviceConn*) const override { return -1; }
    int32_t FirstFreePane() const override { return -1; }
    QWidget* PaneWindow(int32_t) override { return nullptr; }
    void BindPane(int32_t, CCtpDeviceConn*) override {}
    void ReleaseConnection(CCtpDeviceConn*) override {}
    void SetRecordingMark(int32_t, bool) override {}
    void Blink(int32_t) override {}
    void SetLabel(int32_t, const std::string&) override {}

private:
    CVeltroCtrl& control_;
};

// get_if gives null when the info holds no number, and then the string is taken. std::get throws
// std::bad_variant_access on a mismatch, so a further alternative in UpdateInfo would need its own
// branch here.
platform::automation::Variant variant_of(const UpdateInfo& info) {
    if (const auto* number = std::get_if<int32_t>(&info))
        return platform::automation::Variant(*number);
    return platform::automation::Variant(std::get<std::string>(info));
}

}  // namespace

// The slots, the CTP path and the firmware upgrade are still null after this; they exist only from
// Create on.
CVeltroCtrl::Parts::Parts(CVeltroCtrl& control)
    : control(control), settings(SettingsOptionsFor(control)) {}

CVeltroCtrl::Parts::~Parts() = default;

void CVeltroCtrl::Parts::Create() {
    // What the module did once when it was loaded: the recording files the
    // players can read.
    static std::once_flag file_sources;
    // A process can host several controls, and call_once makes the registration happen for the
    // first of them only.
    std::call_once(file_sources, [] { RegisterDefaultFileSources(); });
    // The slots live as long as the control: members on other threads may be
    // inside them whenever the split view comes.
    device_slots = std::make_unique<DeviceSlots>();
    device_slots->SetDefaultRendezvous(RendezvousServer());
    device_slots->SetClickNotifier([this] { control.FireOnClick(); });
    device_slots->SetFolders(control.CapturePath(), control.RecordPath());
    // The slots get this object as P2pDeviceOwner, through which device threads ask whether
    // reconnecting is allowed and request a repaint.
    device_slots->SetDeviceOwner(this);
    playback.SetDefaultServer(RendezvousServer());
    CtpHost host;
    host.onalert = [this](int32_t type, uint32_t chn) { control.FireOnAlert(type, chn); };
    host.onclick = [this] { control.FireOnClick(); };
    host.onfile = [this](const std::string& file, const std::string& time, uint32_t length) {
        control.FireOnFile(file, time, length);
    };
    host.video_dir = [] { return VideoDir(); };
    host.picture_dir = [] { return PictureDir(); };
    // These two read state of the control itself, so they go through OnGui, while the folder
    // functions above may be called from any thread.
    host.capture_dir = [this] { return control.OnGui([&] { return control.CapturePath(); }); };
    host.record_dir = [this] { return control.OnGui([&] { return control.RecordPath(); }); };
    host.record_duration = [] { return RecordDurationSeconds(); };
    ctp_panes = std::make_unique<SplitViewCtpPanes>(control);
    // The path works on the panes by reference. They are declared before it in Parts, so they are
    // also destroyed after it.
    ctp = std::make_unique<CtpPath>(*ctp_panes, std::move(host));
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
    device_slots->AttachSplitView(view);
}

void CVeltroCtrl::Parts::RefreshAfterLinkLoss(CP2pDeviceBase*) {
    // On the device's reconnect worker: only post the repaint.
    QMetaObject::invokeMethod(
        &control,
        [this] {
            // The view is looked up when the posted call runs, since it may have gone since the
            // posting. With the control as context object, Qt drops the call if the control is
            // destroyed first.
            if (control.split_view() != nullptr) control.split_view()->update();
        },
        Qt::QueuedConnection);
}

void CVeltroCtrl::Parts::Destroy() {
    // The devices go first: their threads report to the control.
    device_slots.reset();
    // Only the path is released here; its panes stay until Parts itself is destroyed.
    ctp.reset();
    {
        // Waits for a member that is using the upgrade under this lock, so the object is not
        // deleted in the middle of its work.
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
    // Folder and LAN setting are read again at each start. PictureDir also tries to create the
    // folder before the server gets it.
    options.folder = PictureDir();
    options.open_to_lan = PictureServerOpenToLan(platform::registry::RegistryKey::ocx());
    return parts_->picture_server.Start(options);
}

}  // namespace veltro::control
