/*
 * Turns settings calls into device commands and their outcome into a file name, a text or a status
 * code. `ConnectDevice` installs the shared connection; the other members take their own reference
 * to it, so it stays alive through a command even if it is replaced meanwhile. Getters decode the
 * answer and write an exchange file, record setters check and send the caller's block, and three
 * detection setters build their record from the exchange file. `mutex_` guards the connection
 * pointer and the colour values and is not held during a command. `ModifyAdminPwd` works apart
 * from the shared connection.
 */
#include "veltro/settings/settings_bridge.h"

#include <algorithm>
#include <utility>

#include "common/p2precords/command_codes.h"
#include "platform/base/byte_order.h"
#include "platform/base/debug.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/protect.h"
#include "veltro/settings/caller_text.h"
#include "veltro/settings/settings_records.h"
#include "veltro/settings/settings_text.h"

namespace veltro::settings {

namespace code = p2precords::code;
using p2precords::kDefaultTimeoutMs;
using p2precords::kSdFormatTimeoutMs;
using p2precords::kSetInitInfoTimeoutMs;

namespace {

// Has the same value as `kNoRecord`, so a caller cannot tell a missing connection from an empty
// block.
constexpr int32_t kNoConnection = 1;
constexpr int32_t kNoRecord = 1;
// Also what four 0xff bytes from the device would read as.
constexpr int32_t kNoSceneMode = -1;
// A third value next to the 0 and 1 of `GetWiFiState`, for a query that could not be made or
// failed.
constexpr int32_t kWifiStateUnknown = 2;
// Returned as text for a missing connection, a failed query and an answer that does not decode
// alike.
constexpr const char* kVideoParamNoConnection = "1";
// The Wi-Fi state query of the device's four-byte query command.
constexpr uint8_t kWifiStateQuery[4] = {'1', '0', '0', '1'};

// Lowest byte first whatever the host's byte order: 1 becomes 01 00 00 00.
std::vector<uint8_t> le32_bytes(int32_t value) {
    // Sized first: g++ 12 mistakes an insert into an empty vector for an
    // overflow in optimised builds.
    std::vector<uint8_t> out(4);
    platform::store_le32(out.data(), static_cast<uint32_t>(value));
    return out;
}

// Missing high bytes count as zero and extra bytes are ignored: an answer of 01 02 reads as 513,
// an empty one as 0.
int32_t le32_answer(std::span<const uint8_t> answer) {
    uint8_t bytes[4] = {};
    std::copy_n(answer.begin(), std::min<size_t>(answer.size(), 4), bytes);
    return static_cast<int32_t>(platform::load_le32(bytes));
}

}  // namespace

// Fills in the two helpers that `ModifyAdminPwd` calls without a check. The connector and the
// motion-area callback get no default and are tested where they are used.
SettingsBridge::SettingsBridge(SettingsBridgeOptions options) : options_(std::move(options)) {
    if (!options_.ctp_password) options_.ctp_password = std::make_shared<ZandorPasswordChanger>();
    if (!options_.admin_user) options_.admin_user = admin_user_name;
}

SettingsBridge::~SettingsBridge() = default;

// Returns a second owner, or null without a connection. Callers keep it in a local variable for
// the whole command and must not go back to `settings_` without the lock.
std::shared_ptr<SettingsConnection> SettingsBridge::connection() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// Tells only that a connection is held, not that its link still works.
bool SettingsBridge::HasSettingsConnection() const {
    return connection() != nullptr;
}

uint32_t SettingsBridge::ConnectDevice(const std::string& svr, const std::string& sHost,
                                       uint16_t port, const std::string& sUser,
                                       const std::string& sPswd) {
    // Refused before anything is touched, so a call with a port leaves the present connection in
    // place.
    if (port != 0) return 1;
    // The previous connection goes first, whatever the outcome: a failed
    // connect leaves no settings connection, so the setters then return 1.
    std::shared_ptr<SettingsConnection> previous;
    {
        std::lock_guard lock(mutex_);
        // Only the pointer is swapped under the lock. The connection is released after the block,
        // because closing a device may take time and would hold up each member waiting for the
        // mutex.
        previous = std::exchange(settings_, nullptr);
    }
    // Closes the old connection before the new one is opened, unless a running command still
    // shares it; then it closes when that command lets go.
    previous.reset();
    // By now the old connection is gone, so a refusal also leaves none. A ':' is accepted here,
    // unlike in `ModifyAdminPwd`, which uses the stricter check for names and passwords.
    if (!is_single_line(svr) || !is_single_line(sHost) || !is_single_line(sUser) ||
        !is_single_line(sPswd) || !options_.connector) {
        platform::debug_log("settings connection to %s refused", sHost.c_str());
        return kConnectRefused;
    }
    ConnectRequest request{svr, sHost, sUser, sPswd, ConnectPurpose::kSettings};
    int32_t result = 0;
    std::unique_ptr<SettingsConnection> conn = options_.connector->connect(request, &result);
    platform::debug_log("settings connection to %s: %d", sHost.c_str(), conn ? 0 : result);
    // A null connection with result 0 would look like success to the caller, so it is reported as
    // `kConnectRefused`.
    if (!conn) return static_cast<uint32_t>(result != 0 ? result : kConnectRefused);
    std::lock_guard lock(mutex_);
    // Stored only once connected: until then other members find no connection, not a half-open
    // one.
    settings_ = std::move(conn);
    return 0;
}

std::filesystem::path SettingsBridge::exchange_path(std::string_view name) const {
    const std::filesystem::path dir =
        options_.exchange_dir.empty() ? platform::paths::data_dir() : options_.exchange_dir;
    return dir / std::string(name);
}

// Applies `edit` to the named file and returns the name as the host expects it, ".\KVOSDInfo.xin"
// for instance, whatever folder the file really is in. An empty string means the update did not
// succeed.
std::string SettingsBridge::write_file(std::string_view name,
                                       const std::function<bool(IniDocument&)>& edit) const {
    platform::ini::IniFile file(exchange_path(name));
    if (file.update(edit) != platform::ini::IniResult::kOk) return {};
    return ".\\" + std::string(name);
}

// The whole path of a getter for a fixed-size record: query, decode, write. The record's wire size
// limits the answer, and each failure gives an empty string. Answers with a variable number of
// entries go through `query_list` and `decode_list` instead.
template <class R>
std::string SettingsBridge::get_record_file(uint16_t command, std::string_view file,
                                            bool (*write)(IniDocument&, const R&)) {
    auto conn = connection();
    if (!conn) return {};
    std::vector<uint8_t> answer;
    if (conn->link().query(command, {}, answer, wire_size<R>(), kDefaultTimeoutMs) != 0) return {};
    const R record = record_from_answer<R>(answer);
    return write_file(file, [&](IniDocument& doc) { return write(doc, record); });
}

// Checks the connection first, so without one the result is 1 even for a bad block. The block is
// decoded and encoded again before sending: what reaches the device is the record's own form, and
// a block that does not decode sends nothing.
template <class R>
int32_t SettingsBridge::set_record(uint16_t command, Block block, uint32_t timeout_ms) {
    auto conn = connection();
    if (!conn) return kNoConnection;
    const auto record = record_from_block<R>(block);
    if (!record) return kBadRecord;
    return conn->link().exec(command, block_from_record(*record), timeout_ms);
}

// For answers whose length depends on their entries, hence the general list limit and not a record
// size. The caller must hold its shared reference while this runs, since only a plain reference is
// passed.
int32_t SettingsBridge::query_list(SettingsConnection& conn, uint16_t command, Block request,
                                   std::vector<uint8_t>& answer) {
    return conn.link().query(command, request, answer, KVP2P_LIST_ANSWER_MAX, kDefaultTimeoutMs);
}

// ---- Getters into exchange files ---------------------------------------------

std::string SettingsBridge::GetDevMailInfo() {
    auto conn = connection();
    if (!conn) return {};
    std::vector<uint8_t> answer;
    // Does not use `get_record_file`, because the writer needs the protected password as an extra
    // argument.
    if (conn->link().query(code::kGetMailInfo, {}, answer, kMailInfoBytes, kDefaultTimeoutMs) != 0)
        return {};
    const auto record = record_from_answer<KVMailInfo>(answer);
    // The mail password is kept on disk only in its protected form; without
    // the user's key nothing is written rather than the clear text.
    const auto stored = platform::protect::protect_hex(field_text(record.Upwd));
    if (!stored) return {};
    return write_file(kMailInfoFile,
                      [&](IniDocument& doc) { return write_mail_info(doc, record, *stored); });
}

std::string SettingsBridge::GetOSDInfo() {
    return get_record_file<KVOSDInfo>(code::kGetOsdInfo, kOsdInfoFile, write_osd_info);
}

std::string SettingsBridge::GetKVNetInfo() {
    return get_record_file<KVNetInfo>(code::kGetNetInfo, kNetInfoFile, write_net_info);
}

std::string SettingsBridge::GetKVTimeInfo() {
    return get_record_file<KVTimeInfo>(code::kGetTimeInfo, kTimeInfoFile, write_time_info);
}

// The condition is decoded before sending; an unusable one gives the same empty string as a failed
// query.
std::string SettingsBridge::SearchKVLOGInf(Block condition) {
    auto conn = connection();
    if (!conn) return {};
    const auto request = record_from_block<KVSearchLOGInf>(condition);
    if (!request) return {};
    std::vector<uint8_t> answer;
    if (query_list(*conn, code::kGetLogInfo, block_from_record(*request), answer) != 0) return {};
    KVGetLogInfList list{};
    // Decoding comes before `write_file`, so an answer that does not decode leaves the earlier
    // file as it was.
    if (!p2precords::decode_list(answer, list)) return {};
    return write_file(kLogListFile, [&](IniDocument& doc) { return write_log_list(doc, list); });
}

// Writes two files from one answer: the full settings and the areas alone. Only the name of the
// first is returned.
std::string SettingsBridge::GetMotionDetection() {
    auto conn = connection();
    if (!conn) return {};
    std::vector<uint8_t> answer;
    if (query_list(*conn, code::kGetMotionInfo, {}, answer) != 0) return {};
    KVMotionDetection record{};
    if (!p2precords::decode_list(answer, record)) return {};
    const std::string path = write_file(
        kMotionFile, [&](IniDocument& doc) { return write_motion_detection(doc, record); });
    if (path.empty()) return {};
    // If this second write fails the caller gets an empty string, although the first file has
    // already been updated.
    if (write_file(kMotionAreasFile, [&](IniDocument& doc) {
            return write_motion_areas(doc, record);
        }).empty())
        return {};
    return path;
}

std::string SettingsBridge::GetSoundDetection() {
    auto conn = connection();
    if (!conn) return {};
    std::vector<uint8_t> answer;
    if (query_list(*conn, code::kGetSoundDetection, {}, answer) != 0) return {};
    KVSoundDetection record{};
    if (!p2precords::decode_list(answer, record)) return {};
    // `SetSoundDetection` reads this same file back, so the key names of its writer and reader
    // have to stay the same.
    return write_file(kSoundFile,
                      [&](IniDocument& doc) { return write_sound_detection(doc, record); });
}

std::string SettingsBridge::GetI2ODetection() {
    auto conn = connection();
    if (!conn) return {};
    std::vector<uint8_t> answer;
    if (query_list(*conn, code::kGetI2OInfo, {}, answer) != 0) return {};
    KVI2ODetection record{};
    if (!p2precords::decode_list(answer, record)) return {};
    // The file is also the input of `SetI2ODetection`; a key renamed in the writer alone would
    // read back as its default.
    return write_file(kI2OFile, [&](IniDocument& doc) { return write_i2o_detection(doc, record); });
}

std::string SettingsBridge::GetCoverDetection() {
    return get_record_file<CoverDetection>(code::kGetCoverDetection, kCoverFile,
                                           write_cover_detection);
}

std::string SettingsBridge::GetTimingCapture() {
    return get_record_file<TimingCaptureDetection>(code::kGetTimingCapture, kTimingCaptureFile,
                                                   write_timing_capture);
}

std::string SettingsBridge::GetTimingRecord() {
    return get_record_file<TimingRecordDetection>(code::kGetTimingRecord, kTimingRecordFile,
                                                  write_timing_record);
}

std::string SettingsBridge::GetCloudAlarmInfo() {
    return get_record_file<CloudAlarm>(code::kGetCloudAlarm, kCloudAlarmFile, write_cloud_alarm);
}

// ---- Text getters ------------------------------------------------------------

std::string SettingsBridge::GetDevBaseInfo(const std::string&, const std::string&,
                                           const std::string&, const std::string&) {
    // The four arguments are not used: the answer comes from the device of the current settings
    // connection, whichever device they name.
    auto conn = connection();
    if (!conn) return {};
    std::vector<uint8_t> answer;
    if (conn->link().query(code::kGetBaseInfo, {}, answer, kBaseInfoBytes, kDefaultTimeoutMs) != 0)
        return {};
    return base_info_text(record_from_answer<CmdGetBaseInfo>(answer));
}

std::string SettingsBridge::GetVideoParam(const std::string&, const std::string&,
                                          const std::string&, const std::string&) {
    auto conn = connection();
    if (!conn) return kVideoParamNoConnection;
    std::vector<uint8_t> answer;
    // Failures return the text "1" here and not an empty string, so a caller has to compare the
    // text.
    if (query_list(*conn, code::kGetVideoParamNew, {}, answer) != 0) return kVideoParamNoConnection;
    CmdListVideoPara list{};
    if (!p2precords::decode_list(answer, list)) return kVideoParamNoConnection;
    return video_param_text(list);
}

// ---- Setters with a record ---------------------------------------------------

int32_t SettingsBridge::SetDevMailInfo(Block condition) {
    return set_record<KVMailInfo>(code::kSetMailInfo, condition, kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetOSDInfo(Block condition) {
    return set_record<KVOSDInfo>(code::kSetOsdInfo, condition, kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetKVNetInfo(Block condition) {
    return set_record<KVNetInfo>(code::kSetNetInfo, condition, kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetKVInitSet(Block condition) {
    if (!connection()) return kNoConnection;
    // Gives an empty block the result 1 before `set_record` looks at its contents. The connection
    // test above has the same result, so the order of the two does not show.
    if (condition.empty()) return kNoRecord;
    // Uses a timeout of its own in place of the default one.
    return set_record<KVInitSet>(code::kSetInitInfo, condition, kSetInitInfoTimeoutMs);
}

int32_t SettingsBridge::SetKVTimeInfo(Block condition) {
    return set_record<KVTimeInfo>(code::kSetTimeInfo, condition, kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetCoverDetection(Block condition) {
    return set_record<CoverDetection>(code::kSetCoverDetection, condition, kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetTimingCapture(Block condition) {
    return set_record<TimingCaptureDetection>(code::kSetTimingCapture, condition,
                                              kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetTimingRecord(Block condition) {
    return set_record<TimingRecordDetection>(code::kSetTimingRecord, condition, kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetCloudAlarmInfo(Block condition) {
    return set_record<CloudAlarm>(code::kSetCloudAlarm, condition, kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetApWifi(Block condition) {
    return set_record<AP_Wifi>(code::kSetApWifi, condition, kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetSDRecordInf(Block condition) {
    if (!connection()) return kNoConnection;
    // The same early answer for an empty block as in `SetKVInitSet`.
    if (condition.empty()) return kNoRecord;
    return set_record<CmdSetRecordPlanListResp>(code::kSetRecordPlans, condition,
                                                kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetVideoParam(const std::string&, const std::string&, const std::string&,
                                      const std::string&, Block Param) {
    // Only the block counts; the four texts are ignored and the command goes to the current
    // connection.
    return set_record<kcs_video_param_new>(code::kSetVideoParamNew, Param, kDefaultTimeoutMs);
}

// ---- Setters that read their exchange file ---------------------------------

namespace {

IniDocument load_exchange(const std::filesystem::path& path) {
    // A missing or unreadable file reads as empty: every value takes its
    // default, as the profile reads do.
    return platform::ini::IniFile(path).load().value_or(IniDocument{});
}

}  // namespace

// The argument is ignored. The record is put together from the motion file and the area callback;
// the areas stored in the file by `GetMotionDetection` are not sent back.
int32_t SettingsBridge::SetMotionDetection(int32_t) {
    auto conn = connection();
    if (!conn) return kNoConnection;
    // Without a callback the list is empty and the record goes out with an area count of 0.
    const std::vector<MotionArea> areas =
        options_.motion_areas ? options_.motion_areas() : std::vector<MotionArea>{};
    const KVMotionDetection record =
        read_motion_detection(load_exchange(exchange_path(kMotionFile)), areas);
    return conn->link().exec(code::kSetMotionInfo, p2precords::encode_detection(record),
                             kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetSoundDetection(int32_t) {
    auto conn = connection();
    if (!conn) return kNoConnection;
    // A missing file does not stop the command: the record is then built from defaults, with 100
    // in its main fields, and still sent.
    const KVSoundDetection record = read_sound_detection(load_exchange(exchange_path(kSoundFile)));
    return conn->link().exec(code::kSetSoundDetection, p2precords::encode_detection(record),
                             kDefaultTimeoutMs);
}

int32_t SettingsBridge::SetI2ODetection(int32_t) {
    auto conn = connection();
    if (!conn) return kNoConnection;
    // Read from disk on each call, so changes made to the file since the last getter are picked
    // up.
    const KVI2ODetection record = read_i2o_detection(load_exchange(exchange_path(kI2OFile)));
    return conn->link().exec(code::kSetI2OInfo, p2precords::encode_detection(record),
                             kDefaultTimeoutMs);
}

// ---- Other settings members --------------------------------------------------

int32_t SettingsBridge::GetDevSencesInfo() {
    auto conn = connection();
    if (!conn) return kNoSceneMode;
    std::vector<uint8_t> answer;
    // The request carries four zero bytes, and the answer is limited to the four bytes that
    // `le32_answer` reads.
    if (conn->link().query(code::kGetScenes, le32_bytes(0), answer, 4, kDefaultTimeoutMs) != 0)
        return kNoSceneMode;
    // A successful but empty answer gives 0, which differs from the -1 of a failed query.
    return le32_answer(answer);
}

int32_t SettingsBridge::SetDevSencesInfo(int32_t type) {
    auto conn = connection();
    if (!conn) return kNoConnection;
    return conn->link().exec(code::kSetScenes, le32_bytes(type), kDefaultTimeoutMs);
}

int32_t SettingsBridge::GetWiFiState(const std::string&, const std::string&, const std::string&,
                                     const std::string&) {
    auto conn = connection();
    if (!conn) return kWifiStateUnknown;
    std::vector<uint8_t> answer;
    if (conn->link().query(code::kGetDefault, kWifiStateQuery, answer, 4, kDefaultTimeoutMs) != 0)
        return kWifiStateUnknown;
    // Compares with the character '1', not the number 1. An empty answer or another first byte
    // gives 0; only a failed query gives 2.
    return !answer.empty() && answer[0] == '1' ? 1 : 0;
}

RecordPlanList SettingsBridge::GetSDRecordInf(int32_t chn) {
    RecordPlanList out;
    auto conn = connection();
    if (!conn) return out;
    std::vector<uint8_t> answer;
    // The result goes to the caller unchanged, so a negative link result and a device status stay
    // distinguishable.
    out.result = query_list(*conn, code::kGetRecordPlans, le32_bytes(chn), answer);
    if (out.result != 0) return out;
    CmdGetRecordPlanListResp list{};
    if (!p2precords::decode_list(answer, list)) {
        // The query itself succeeded, so `result` is 0 at this point; without this line the caller
        // would take the empty block for a valid list.
        out.result = KVP2P_ERR_BAD_ANSWER;
        return out;
    }
    out.block = plan_list_block(list);
    return out;
}

int32_t SettingsBridge::SetSDKFormat() {
    auto conn = connection();
    if (!conn) return kNoConnection;
    // Formatting has its own timeout, and the call blocks until the device answers or that time
    // has passed.
    return conn->link().exec(code::kSdFormat, {}, kSdFormatTimeoutMs);
}

int32_t SettingsBridge::DelSDRecords(int32_t) {
    return connection() ? 0 : kNoConnection;
}

// Only stores the value, as the contrast, saturation and hue members do; nothing reaches the
// device until `SetColor` sends all four together.
void SettingsBridge::SetBright(int32_t num) {
    std::lock_guard lock(mutex_);
    brightness_ = num;
}

void SettingsBridge::SetContrast(int32_t num) {
    std::lock_guard lock(mutex_);
    contrast_ = num;
}

void SettingsBridge::SetSaturation(int32_t num) {
    std::lock_guard lock(mutex_);
    saturation_ = num;
}

void SettingsBridge::SetHue(int32_t num) {
    constexpr int32_t kMainsFrequency50 = 100;
    constexpr int32_t kMainsFrequency60 = 101;
    constexpr int32_t kKeepHue = 1000;
    // These three numbers are not stored as a hue: 99 replaces the stored value, while 100, 101
    // and 1000 leave it as it was.
    if (num == kMainsFrequency50 || num == kMainsFrequency60 || num == kKeepHue) return;
    std::lock_guard lock(mutex_);
    hue_ = num;
}

// Copies the connection and the four values under one lock, so a change made at the same time is
// either in the request or left for the next call. The lock is released before sending, so a slow
// device does not block the other members.
void SettingsBridge::SetColor() {
    CmdSetVideoColorReq request{};
    std::shared_ptr<SettingsConnection> conn;
    {
        std::lock_guard lock(mutex_);
        conn = settings_;
        // The casts keep the low byte of each value: 256 is sent as 0 and -1 as 255.
        request.brightness = static_cast<uint8_t>(brightness_);
        request.contrast = static_cast<uint8_t>(contrast_);
        request.saturation = static_cast<uint8_t>(saturation_);
        request.hue = static_cast<uint8_t>(hue_);
    }
    if (!conn) return;
    // The result is dropped, as the member has no way to return it.
    conn->link().exec(code::kSetVideoColor, block_from_record(request), kDefaultTimeoutMs);
}

// Chooses the route by port: a nonzero port goes through the CTP password changer, port 0 through
// a temporary P2P connection. Neither route uses or replaces the shared settings connection.
uint32_t SettingsBridge::ModifyAdminPwd(const std::string& svr, const std::string& sHost,
                                        uint16_t port, const std::string& sUser,
                                        const std::string& sPswd, const std::string& pwd) {
    constexpr uint32_t kFailed = 1;
    // Checked before the route is chosen, so the ban on ':' also holds for the P2P route. Nothing
    // is sent when a text fails.
    if (!is_single_line(svr) || !is_single_line(sHost) || !is_credential(sUser) ||
        !is_credential(sPswd) || !is_credential(pwd)) {
        platform::debug_log("password change for %s refused", sHost.c_str());
        return kFailed;
    }
    if (port != 0) {
        const std::string admin = options_.admin_user();
        // The name comes from the settings, not the caller, but goes into the same add-user
        // command, where a ':' or line break would change its meaning.
        if (!is_credential(admin)) return kFailed;
        const uint32_t result =
            options_.ctp_password->change(sHost, port, sUser, sPswd, admin, pwd);
        platform::debug_log("password change for %s:%u: %u", sHost.c_str(), unsigned{port}, result);
        return result;
    }
    // Tested only on this route; the CTP route works without a connector.
    if (!options_.connector) return kFailed;
    ConnectRequest request{svr, sHost, sUser, sPswd, ConnectPurpose::kTemporary};
    int32_t connect_result = 0;
    auto conn = options_.connector->connect(request, &connect_result);
    if (!conn) {
        platform::debug_log("password change for %s: connect %d", sHost.c_str(), connect_result);
        // The connector's own code goes only to the log; the caller sees 1.
        return kFailed;
    }
    // The device takes the new password as a text with its terminating NUL.
    std::vector<uint8_t> text(pwd.begin(), pwd.end());
    // "abc" is sent as the four bytes 61 62 63 00. The check above has ruled out a NUL inside the
    // password, so this one is the only one.
    text.push_back(0);
    const int result = conn->link().exec(code::kChangePassword, text, kDefaultTimeoutMs);
    // Closes the temporary connection as soon as the answer is in; `result` is already copied out.
    conn.reset();
    platform::debug_log("password change for %s: %d", sHost.c_str(), result);
    // A negative link result wraps in the unsigned return type: -1 reaches the caller as
    // 4294967295.
    return static_cast<uint32_t>(result);
}

uint32_t SettingsBridge::SetKvInfo(const std::string&, const std::string&, const std::string&,
                                   const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
    return 0;
}

int32_t SettingsBridge::GetSearchListRecord1(const std::string&, const std::string&,
                                             const std::string&, const std::string&, int32_t) {
    return 1;
}

}  // namespace veltro::settings
