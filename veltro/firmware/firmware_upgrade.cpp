#include "veltro/firmware/firmware_upgrade.h"

#include <cstdio>
#include <utility>

#include <QMetaObject>

#include "platform/base/thread_start.h"
#include "platform/ui/notify.h"
#include "zandor/zandor_firmware.h"

namespace veltro {

// What the queued calls reach: cleared (on the GUI thread) when the owner
// goes, so a call still queued then does nothing.
struct FirmwareUpgrade::Relay {
    UpdateEventSink sink;
};

FirmwareUpgrade::FirmwareUpgrade(QObject* gui, UpdateEventSink onupdate, WarningNotice warn)
    : gui_(gui),
      relay_(std::make_shared<Relay>(Relay{std::move(onupdate)})),
      warn_(std::move(warn)) {}

FirmwareUpgrade::~FirmwareUpgrade() {
    relay_->sink = nullptr;
    if (thread_.joinable()) {
        // An upload still in its CTP stage ends at once on a closed
        // connection; one already talking to the update service ends within
        // the library's reply wait.
        if (!finished_.load() && conn_) CTPDisconnect(conn_);
        thread_.join();
    }
}

int32_t FirmwareUpgrade::UpdateFirmware(uint32_t dev_id, const FirmwareTarget& target,
                                        const std::string& file) {
    if (dev_id == kThumbnailDevId) {
        thumbnail_path_ = file;
        return -1;
    }
    if (target.kind == FirmwareTarget::kP2p) {
        if (warn_) {
            warn_(kNotForP2pText, kWarningCaption);
        } else {
            platform::ui::notify(kNotForP2pText, kWarningCaption,
                                 platform::ui::NoticeIcon::kWarning);
        }
        return 0;
    }
    if (target.kind != FirmwareTarget::kCtp) return -1;
    if (upgrading()) return -1;
    if (!target.conn) return -1;
    if (thread_.joinable()) thread_.join();  // the last upgrade has ended
    finished_ = false;
    conn_ = target.conn;
    if (!platform::TryStartThread(thread_, [this, conn = target.conn, file] { Run(conn, file); })) {
        conn_ = nullptr;
        return -1;
    }
    return 0;
}

int32_t FirmwareUpgrade::VerifyFile(const std::string& file) {
    return ZKH_VerifyFile(file.c_str(), nullptr, nullptr, nullptr) >= 0 ? 0 : -1;
}

std::string FirmwareUpgrade::TakeThumbnailPath() {
    return std::exchange(thumbnail_path_, {});
}

void FirmwareUpgrade::OnProgress(int32_t code, int32_t number, const char* text, void* context) {
    auto* self = static_cast<FirmwareUpgrade*>(context);
    switch (code) {
        case kUpdateFileStarted:
        case kUpdateCommand:
            self->last_info_ = std::string(text ? text : "");
            break;
        case kUpdateItemDone:
        case kUpdateServiceStopped:
        case kUpdatePercent:
            self->last_info_ = number;
            break;
        default:
            break;  // an unknown step carries the value of the one before
    }
    if (!self->gui_) return;
    QMetaObject::invokeMethod(
        self->gui_,
        [relay = self->relay_, code, info = self->last_info_] {
            if (relay->sink) relay->sink(code, info);
        },
        Qt::QueuedConnection);
}

void FirmwareUpgrade::Run(CtpConnection* conn, std::string file) {
    int32_t result;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        std::fclose(f);
        // The package carries commands the device runs: nothing goes out
        // unless the whole package checks.
        result = VerifyFile(file) == 0 ? CTPUploadFirmware(conn, file.c_str(), &OnProgress, this)
                                       : kUpdatePackageUnsound;
    } else {
        result = kUpdateCannotOpen;
    }
    finished_ = true;
    if (!gui_) return;
    QMetaObject::invokeMethod(
        gui_,
        [relay = relay_, result] {
            if (relay->sink) relay->sink(kUpdateFinished, UpdateInfo(result));
        },
        Qt::QueuedConnection);
}

}  // namespace veltro
