// FirmwareUpgrade: `UpdateFirmware` and `VerifyFile` of the video control.
//
// An upgrade runs on its own thread: it checks the package, then uploads it
// over the device's CTP connection. Each progress step reaches the GUI
// thread as a queued call that carries its own value, so a late call never
// shows a later step's value. The owner's destruction closes the
// connection (which ends an upload still talking to the CTP service), drops
// further progress and joins the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include <QObject>

#include "zandor/zandor_ctp.h"

namespace veltro {

// `devId` that names the thumbnail path instead of a device.
inline constexpr uint32_t kThumbnailDevId = 100;

// Events of `onupdate`.
enum UpdateEvent : int32_t {
    kUpdateFileStarted = 1,
    kUpdateItemDone = 2,
    kUpdateServiceStopped = 3,
    kUpdatePercent = 4,
    kUpdateCommand = 5,
    kUpdateFinished = 6,
};

// Results of an upgrade besides the library's.
inline constexpr int32_t kUpdatePackageUnsound = 1101;
inline constexpr int32_t kUpdateCannotOpen = 1106;

inline constexpr const char* kNotForP2pText = "Not implemented for p2p";
inline constexpr const char* kWarningCaption = "Warning";

// The `info` of `onupdate`: a number or a text.
using UpdateInfo = std::variant<int32_t, std::string>;
// Fired on the GUI thread.
using UpdateEventSink = std::function<void(int32_t event, const UpdateInfo& info)>;
// A warning message box (text, caption); the process's notifier when empty.
using WarningNotice = std::function<void(const std::string& text, const std::string& caption)>;

// The slot a member names, as far as the upgrade cares.
struct FirmwareTarget {
    enum Kind { kNone, kP2p, kCtp } kind = kNone;
    CtpConnection* conn = nullptr;  // kCtp: the slot's connection, null when none
};

class FirmwareUpgrade {
public:
    // `gui` lives on the GUI thread and outlives this object's calls.
    FirmwareUpgrade(QObject* gui, UpdateEventSink onupdate, WarningNotice warn);
    ~FirmwareUpgrade();
    FirmwareUpgrade(const FirmwareUpgrade&) = delete;
    FirmwareUpgrade& operator=(const FirmwareUpgrade&) = delete;

    // 100: stores the thumbnail path, -1. P2P: the warning, 0. CTP: -1 while
    // an upgrade runs, without a connection or when the system refused the
    // upgrade's thread, else starts the upgrade, 0.
    int32_t UpdateFirmware(uint32_t dev_id, const FirmwareTarget& target, const std::string& file);
    // 0 when the package is sound, -1 otherwise.
    static int32_t VerifyFile(const std::string& file);

    // The JPEG path of the next first picture; taking it clears it.
    const std::string& thumbnail_path() const { return thumbnail_path_; }
    std::string TakeThumbnailPath();

    bool upgrading() const { return thread_.joinable() && !finished_.load(); }

private:
    struct Relay;
    static void OnProgress(int32_t code, int32_t number, const char* text, void* context);
    void Run(CtpConnection* conn, std::string file);

    QObject* const gui_;
    std::shared_ptr<Relay> relay_;
    WarningNotice warn_;
    std::string thumbnail_path_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    CtpConnection* conn_ = nullptr;  // of the upgrade that runs
    UpdateInfo last_info_;           // upgrade thread only
};

}  // namespace veltro
