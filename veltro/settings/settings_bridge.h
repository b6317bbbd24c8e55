// The settings bridge of the video control: one settings connection to a
// device, and the members through which the host reads and writes that
// device's settings without knowing its commands.
//
// Each public member is the control member of the same name with its
// argument and result types; the control's dispatch table forwards to it
// one to one. Records that the host passes "by address" are byte blocks in
// the record's packed layout (see settings_records.h), checked for size.
//
// Conventions:
// - Without a settings connection (no successful `ConnectDevice` yet, or the
//   last one failed) setters return 1, file getters return "" and write
//   nothing, `GetVideoParam` returns "1", `GetWiFiState` 2, `GetDevSencesInfo`
//   -1.
// - Setters return the device's result: 0 success, else its status byte or a
//   negative link result. A block of the wrong size is refused with
//   `kBadRecord` before anything is sent.
// - File getters write their INI exchange file (exchange_files.h) in the
//   exchange folder and return ".\" + its name; on any failure they return ""
//   and leave the file as it was.
// - Passwords and other credentials are never logged.
//
// Threads: members may be called from any thread (the host calls them from
// worker threads). A command runs without holding the bridge's lock, on a
// connection kept alive for the call, so a `ConnectDevice` that replaces the
// connection meanwhile never pulls it from under a running command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvex/kvp2p.h"
#include "veltro/settings/admin_password.h"
#include "veltro/settings/exchange_files.h"
#include "veltro/settings/settings_connection.h"

namespace veltro::settings {

using Block = std::span<const uint8_t>;

// Result of a setter whose record block has the wrong size.
inline constexpr int32_t kBadRecord = KVP2P_ERR_BAD_ARGUMENT;
// Result of `ConnectDevice` for a device identifier, user or password that
// cannot be sent (a line break or a NUL): the connect failed.
inline constexpr uint32_t kConnectRefused = 2024;
// The colour values that `SetColor` sends until the host sets others.
inline constexpr int32_t kDefaultColorValue = 50;

// The recording plans of `GetSDRecordInf`: on success (`result` 0) the block
// of the plan count and the 48-byte plans, which the caller owns.
struct RecordPlanList {
    int32_t result = 1;
    std::vector<uint8_t> block;
};

struct SettingsBridgeOptions {
    // Makes the settings and temporary connections: a P2pSettingsConnector
    // in the control (p2p_settings_connector.h). Without one every connect
    // fails.
    std::shared_ptr<SettingsConnector> connector;
    // The password change over CTP; the camera library's when null.
    std::shared_ptr<CtpPasswordChanger> ctp_password;
    // The areas of the motion-area editor of pane 0 (at most five are
    // sent). Called on the member's thread; none when not set.
    std::function<std::vector<MotionArea>()> motion_areas;
    // Where the exchange files live; the data folder when empty.
    std::filesystem::path exchange_dir;
    // The superuser's name for the CTP password change; `admin_user_name`
    // when not set.
    std::function<std::string()> admin_user;
};

class SettingsBridge {
public:
    explicit SettingsBridge(SettingsBridgeOptions options);
    ~SettingsBridge();
    SettingsBridge(const SettingsBridge&) = delete;
    SettingsBridge& operator=(const SettingsBridge&) = delete;

    // ---- The settings connection ----------------------------------------
    // 1 when `port` is not 0 (nothing changes). Otherwise the previous
    // settings connection is closed, a device is connected for settings and
    // becomes the settings connection: 0, or the connect's error code, after
    // which there is no settings connection.
    uint32_t ConnectDevice(const std::string& svr, const std::string& sHost, uint16_t port,
                           const std::string& sUser, const std::string& sPswd);
    // Always 0.
    int32_t GetDevID() const { return 0; }
    bool HasSettingsConnection() const;

    // ---- Getters into exchange files -------------------------------------
    std::string GetDevMailInfo();
    std::string GetOSDInfo();
    std::string GetKVNetInfo();
    std::string GetKVTimeInfo();
    // `condition`: the 24-byte log search record.
    std::string SearchKVLOGInf(Block condition);
    std::string GetMotionDetection();
    std::string GetSoundDetection();
    std::string GetI2ODetection();
    std::string GetCoverDetection();
    std::string GetTimingCapture();
    std::string GetTimingRecord();
    std::string GetCloudAlarmInfo();

    // ---- Text getters (the four texts are not used) -----------------------
    std::string GetDevBaseInfo(const std::string& a, const std::string& b, const std::string& c,
                               const std::string& d);
    std::string GetVideoParam(const std::string& a, const std::string& b, const std::string& c,
                              const std::string& d);

    // ---- Setters with a record --------------------------------------------
    int32_t SetDevMailInfo(Block condition);
    int32_t SetOSDInfo(Block condition);
    int32_t SetKVNetInfo(Block condition);
    // The 4-byte value; an empty block (no record) returns 1.
    int32_t SetKVInitSet(Block condition);
    int32_t SetKVTimeInfo(Block condition);
    int32_t SetCoverDetection(Block condition);
    int32_t SetTimingCapture(Block condition);
    int32_t SetTimingRecord(Block condition);
    int32_t SetCloudAlarmInfo(Block condition);
    int32_t SetApWifi(Block condition);
    // The 244-byte plan record, passed through; an empty block returns 1.
    int32_t SetSDRecordInf(Block condition);
    // One 20-byte video-parameter entry.
    int32_t SetVideoParam(const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d, Block Param);

    // ---- Setters that read their exchange file (the argument is unused) ---
    int32_t SetMotionDetection(int32_t condition);
    int32_t SetSoundDetection(int32_t condition);
    int32_t SetI2ODetection(int32_t condition);

    // ---- Other settings members -------------------------------------------
    int32_t GetDevSencesInfo();
    int32_t SetDevSencesInfo(int32_t type);
    int32_t GetWiFiState(const std::string& a, const std::string& b, const std::string& c,
                         const std::string& d);
    RecordPlanList GetSDRecordInf(int32_t chn);
    int32_t SetSDKFormat();
    // Sends nothing: 1 without a settings connection, else 0.
    int32_t DelSDRecords(int32_t condition);

    // Picture colours kept for `SetColor` (each 50 until set).
    void SetBright(int32_t num);
    void SetContrast(int32_t num);
    void SetSaturation(int32_t num);
    // Keeps the hue. 100 and 101 (mains frequency, handled by the device
    // slots) and 1000 change nothing here.
    void SetHue(int32_t num);
    // Sends the kept colours to the settings connection's device.
    void SetColor();

    // Port 0: over a temporary P2P connection (1 when it cannot be made);
    // else over a temporary CTP connection to sHost:port (1 when the login
    // fails). The result of the password change otherwise. Texts with a line
    // break or a NUL, and a user or password with ':', are refused with 1.
    uint32_t ModifyAdminPwd(const std::string& svr, const std::string& sHost, uint16_t port,
                            const std::string& sUser, const std::string& sPswd,
                            const std::string& pwd);

    // Kept for callers of the old interface: no device access.
    uint32_t SetKvInfo(const std::string& connID, const std::string& svr1, const std::string& svr2,
                       const std::string& korvID, const std::string& pwd,
                       const std::string& versions, const std::string& mainuser);
    int32_t GetSearchListRecord1(const std::string& svr, const std::string& sHost,
                                 const std::string& sUser, const std::string& sPswd,
                                 int32_t condition);

private:
    std::shared_ptr<SettingsConnection> connection() const;
    std::filesystem::path exchange_path(std::string_view name) const;
    // Writes one exchange file with `edit`; ".\" + name, or "" on failure.
    std::string write_file(std::string_view name,
                           const std::function<bool(IniDocument&)>& edit) const;

    // A fixed record read with command `code` into its file.
    template <class R>
    std::string get_record_file(uint16_t code, std::string_view file,
                                bool (*write)(IniDocument&, const R&));
    // A record block sent with command `code`.
    template <class R>
    int32_t set_record(uint16_t code, Block block, uint32_t timeout_ms);
    // A list command: 0 and the answer in `answer`, or the failure.
    int32_t query_list(SettingsConnection& conn, uint16_t code, Block request,
                       std::vector<uint8_t>& answer);

    SettingsBridgeOptions options_;
    mutable std::mutex mutex_;
    std::shared_ptr<SettingsConnection> settings_;
    int32_t brightness_ = kDefaultColorValue;
    int32_t contrast_ = kDefaultColorValue;
    int32_t saturation_ = kDefaultColorValue;
    int32_t hue_ = kDefaultColorValue;
};

}  // namespace veltro::settings
