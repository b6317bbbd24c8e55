// The device's commands that read or write one thing: key frames, PTZ, the
// device's snapshot, recorded days, colours, settings records and lists.
#include <algorithm>
#include <cstring>

#include "veltro/device/p2p/p2p_device.h"
#include "veltro/device/p2p/p2p_payloads.h"

namespace veltro {

namespace {
// QueryRecordDays takes at most this many answer chunks: the answer is
// small, and a device that never sends the last chunk must not hold the
// caller.
constexpr int kRecordDaysChunksMax = 64;
// The Wi-Fi state query.
constexpr char kWifiStateQuery[4] = {'1', '0', '0', '1'};
// GetPowerFreq and GetWiFiState on failure.
constexpr int32_t kQueryFailed = 2;
}  // namespace

// Runs `fn(conn)` under the operation lock, or gives `none` without a
// connection.
#define WITH_CONNECTION(none)           \
    std::lock_guard lock(op_lock_);     \
    P2pConnection* conn = conn_.load(); \
    if (conn == nullptr) return none

// Selector {0, 0} goes out, and the link library's result comes back as it is, without the
// MapLinkResult step that GetDateList and GetTimeMap use.
int32_t CP2pDeviceBase::RequestIFrame() {
    WITH_CONNECTION(kNoConnection);
    const kcs_chnvideo req{0, 0};
    return KVP2pCmdRequestIFrame(conn, &req);
}

// Gives the caller no result: without a connection the command is dropped, and what the link
// library returns is ignored.
void CP2pDeviceBase::PTZControl(int32_t code, int32_t value) {
    // The empty argument turns the macro's last line into a plain `return;`, the form a void
    // method needs.
    WITH_CONNECTION();
    // The value survives only for codes 129 to 131: (130, 5) sends 5, while (5, 5) sends 0.
    const CmdPtzCtrlReq req = BuildPtzCtrlReq(code, value);
    KVP2pCmdPTZControl(conn, &req);
}

// Holds the operation lock until the link library returns, so other commands on this device wait
// for the whole snapshot.
int32_t CP2pDeviceBase::Snapshot(const std::string& path) {
    WITH_CONNECTION(kNoConnection);
    return KVP2pCmdSnapshot(conn, path.c_str());
}

// Sends the span of days as raw bytes and then drains the answer, giving each chunk back unread. A
// result of 0 means only that there was a connection: a failed send and a failed receive end in 0
// as well.
int32_t CP2pDeviceBase::QueryRecordDays(const kcs_date& from, const kcs_date& to, int32_t* out1,
                                        int32_t* out2) {
    // Cleared before the connection check, so the outputs hold 0 even when kNoConnection is
    // returned. Either pointer may be null.
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
    WITH_CONNECTION(kNoConnection);
    const auto req = EncodeRecordDaysReq(from, to);
    if (KVP2pConnSendCommand(conn, KVP2P_COMMAND_CHANNEL, kCmdRecordDays, req.data(),
                             static_cast<unsigned int>(req.size())) <= 0) {
        return 0;
    }
    // The operation lock is held throughout, so the limit also bounds how long other commands
    // wait: at most 64 receives, each given kCommandWaitMs.
    for (int i = 0; i < kRecordDaysChunksMax; ++i) {
        const char* data = nullptr;
        unsigned int length = 0;
        int more = 0;
        const int r = KVP2pConnRecvResponse(conn, KVP2P_COMMAND_CHANNEL, &data, &length, &more,
                                            kCommandWaitMs);
        if (r != 0) break;
        // Only a chunk that was received is given back, hence the break on failure comes first.
        // `data` must not be used after this call.
        KVP2pConnReleaseResponse(conn, KVP2P_COMMAND_CHANNEL, data);
        if (!more) break;
    }
    return 0;
}

// Asks the device for its list of days and turns each into a day word. The vector is emptied
// first, so every failure leaves it empty. With a null vector the query still runs and its mapped
// result is returned.
int32_t CP2pDeviceBase::GetDateList(std::vector<uint32_t>* day_words) {
    if (day_words) day_words->clear();
    WITH_CONNECTION(kNoConnection);
    CmdListDateResp* list = nullptr;
    unsigned int length = 0;
    const int r = KVP2pCmdGetDateList(conn, &list, &length);
    // Takes the list before the result is looked at, so every return below lets go of it, the
    // failing one included.
    LinkList<CmdListDateResp> owned(list);
    if (r != 0) return MapLinkResult(r);
    if (!owned || day_words == nullptr) return 0;
    // The count is the device's word: only the days that came count.
    const int32_t came = length >= 4 ? static_cast<int32_t>((length - 4) / kKcsDateBytes) : 0;
    // A length of 20 leaves room for (20 - 4) / 4 = 4 days, so a count of 9 becomes at most 4; a
    // negative count becomes 0. Without this bound the loop could read past the end of the list.
    const int32_t count = std::clamp(owned->count, 0, std::min(came, KVP2P_RECORD_DAYS_MAX));
    day_words->reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        day_words->push_back(DayWordOfDate(owned->dates[i]));
    return 0;
}

// The day word is unpacked by DateOfDayWord, so words from GetDateList can be passed in unchanged.
// `map` is handed straight to the link library and is not cleared here on failure.
int32_t CP2pDeviceBase::GetTimeMap(uint32_t day_word, kcs_videotimemap* map) {
    WITH_CONNECTION(kNoConnection);
    return MapLinkResult(KVP2pCmdGetTimeMap(conn, DateOfDayWord(day_word), map));
}

// The first two arguments are not used. The result is 1 with or without a connection and whatever
// the link library answers, so it tells nothing about the device. colour_word_ is left alone;
// GetVideoColor is what refreshes it.
int32_t CP2pDeviceBase::SetVideoColor(int32_t, int32_t, uint8_t brightness, uint8_t contrast,
                                      uint8_t saturation, uint8_t hue) {
    std::lock_guard lock(op_lock_);
    if (P2pConnection* conn = conn_.load()) {
        const CmdSetVideoColorReq req =
            BuildSetVideoColorReq(brightness, contrast, saturation, hue);
        KVP2pCmdSetVideoColor(conn, &req);
    }
    return 1;
}

// Gives the selector pair 0, 1 and then the colour word. Without a connection, or when the query
// fails, the word is the one colour_word_ already held, so callers cannot tell a fresh value from
// a kept one.
std::array<uint32_t, 3> CP2pDeviceBase::GetVideoColor() {
    std::lock_guard lock(op_lock_);
    if (P2pConnection* conn = conn_.load()) {
        const kcs_chnvideo req{0, 1};
        kcs_video_color answer{};
        if (KVP2pCmdGetVideoColor(conn, &req, &answer) == 0) colour_word_ = answer.color;
    }
    return {0, 1, colour_word_};
}

// Sends the caller's request as it stands, bypassing BuildStartVideoReq. Only the command goes
// out: no media channel is opened and no pump is started here.
int32_t CP2pDeviceBase::StartLiveVideoRaw(const CmdStartVideoReq& request) {
    WITH_CONNECTION(kNoConnection);
    return KVP2pCmdStartLiveVideo(conn, &request);
}

int32_t CP2pDeviceBase::SetVideoParam(const CmdSetVideoParameterReq& request) {
    WITH_CONNECTION(kNoConnection);
    return KVP2pCmdSetVideoParam(conn, &request);
}

// `out` goes straight to the link library, so what it holds after a failure is up to that call.
// Check the result before reading it.
int32_t CP2pDeviceBase::GetVideoParam(const kcs_chnvideo& selector, kcs_video_param* out) {
    WITH_CONNECTION(kNoConnection);
    return KVP2pCmdGetVideoParam(conn, &selector, out);
}

// BuildSetPowerFreqReq reduces the flag to 0 or 1, so 60 is sent as 1.
int32_t CP2pDeviceBase::SetPowerFreq(int32_t flag) {
    WITH_CONNECTION(kNoConnection);
    const CmdSetPowerFreqReq req = BuildSetPowerFreqReq(flag);
    return KVP2pCmdSetPowerFreq(conn, &req);
}

// Sends a zero word as raw bytes and decodes the 4-byte answer. Failure is kQueryFailed here, also
// without a connection, not kNoConnection as in SetPowerFreq.
int32_t CP2pDeviceBase::GetPowerFreq() {
    WITH_CONNECTION(kQueryFailed);
    const auto req = EncodeWord(0);
    std::array<uint8_t, 4> answer{};
    // Goes in as the room in `answer` and is compared afterwards, so an answer of any length but 4
    // counts as a failure.
    unsigned int length = static_cast<unsigned int>(answer.size());
    const int r = KVP2pConnQuery(conn, KVP2P_COMMAND_CHANNEL, kCmdPowerFreq, req.data(),
                                 static_cast<unsigned int>(req.size()), answer.data(), &length,
                                 kCommandWaitMs);
    if (r != 0 || length != answer.size()) return kQueryFailed;
    return static_cast<int32_t>(DecodeWord(answer));
}

// `Name` serves twice: as the method and, pasted after KVP2pCmd, as the link library's function.
// RECORD_GET(GetMailInfo, KVMailInfo) thus calls KVP2pCmdGetMailInfo.
#define RECORD_GET(Name, Type)                   \
    int32_t CP2pDeviceBase::Name(Type* record) { \
        WITH_CONNECTION(kNoConnection);          \
        return KVP2pCmd##Name(conn, record);     \
    }
// Same pasting as RECORD_GET, but the record comes in by const reference and its address is passed
// on, so the caller's record must stay valid only for the call.
#define RECORD_SET(Name, Type)                         \
    int32_t CP2pDeviceBase::Name(const Type& record) { \
        WITH_CONNECTION(kNoConnection);                \
        return KVP2pCmd##Name(conn, &record);          \
    }

// A new record needs a matching declaration in the class and a link library function with the same
// suffix; a misspelt name stops the build. These lines also expand WITH_CONNECTION, so that macro
// must stay defined until after them.
RECORD_GET(GetMailInfo, KVMailInfo)
RECORD_SET(SetMailInfo, KVMailInfo)
RECORD_GET(GetOSDInfo, KVOSDInfo)
RECORD_SET(SetOSDInfo, KVOSDInfo)
RECORD_GET(GetNetInfo, KVNetInfo)
RECORD_SET(SetNetInfo, KVNetInfo)
RECORD_GET(GetTimeInfo, KVTimeInfo)
RECORD_SET(SetTimeInfo, KVTimeInfo)
RECORD_SET(SetMotionInfo, KVMotionDetection)
RECORD_SET(SetSoundDetectionInfo, KVSoundDetection)
RECORD_GET(GetCoverDetectionInfo, CoverDetection)
RECORD_SET(SetCoverDetectionInfo, CoverDetection)
RECORD_GET(GetTimingCaptureInfo, TimingCaptureDetection)
RECORD_SET(SetTimingCaptureInfo, TimingCaptureDetection)
RECORD_GET(GetTimingRecordInfo, TimingRecordDetection)
RECORD_SET(SetTimingRecordInfo, TimingRecordDetection)
RECORD_GET(GetCloudAlarmInfo, CloudAlarm)
RECORD_SET(SetCloudAlarmInfo, CloudAlarm)
RECORD_SET(SetVideoParamNew, kcs_video_param_new)

#undef RECORD_GET
#undef RECORD_SET

int32_t CP2pDeviceBase::SetInitInfo(int32_t mode) {
    // The mode is sent without a range check.
    WITH_CONNECTION(kNoConnection);
    const KVInitSet init{mode};
    return KVP2pCmdSetInitInfo(conn, &init);
}

// Only the result reaches the caller; the list that comes with it is dropped when `owned` goes out
// of scope.
int32_t CP2pDeviceBase::GetLogInfo(const KVSearchLOGInf& condition) {
    WITH_CONNECTION(kNoConnection);
    // The call gets a copy, so the caller's condition stays as it was whatever happens to the
    // record.
    KVSearchLOGInf copy = condition;
    KVGetLogInfList* list = nullptr;
    unsigned int length = 0;
    const int r = KVP2pCmdGetLogInfo(conn, &copy, &list, &length);
    LinkList<KVGetLogInfList> owned(list);
    return r;
}

// An empty optional stands for both a missing connection and a failed query, so a half-filled
// record never gets out.
std::optional<CmdGetBaseInfo> CP2pDeviceBase::GetBaseInfo() {
    WITH_CONNECTION(std::nullopt);
    CmdGetBaseInfo info{};
    if (KVP2pCmdGetBaseInfo(conn, &info) != 0) return std::nullopt;
    return info;
}

// Null means no connection or a failed query; the result code itself is not passed on. Otherwise
// the list now belongs to the caller.
LinkList<CmdListVideoPara> CP2pDeviceBase::GetVideoParamList() {
    WITH_CONNECTION(nullptr);
    CmdListVideoPara* list = nullptr;
    unsigned int length = 0;
    const int r = KVP2pCmdGetVideoParamNew(conn, &list, &length);
    // Wrapped before the check, so a list delivered along with an error is not left without an
    // owner.
    LinkList<CmdListVideoPara> owned(list);
    if (r != 0) return nullptr;
    return owned;
}

// Only the first answer byte counts: the character '1' gives 1 and any other gives 0. Failure and
// a missing connection give 2, so the result must not be used as a plain yes or no.
int32_t CP2pDeviceBase::GetWiFiState() {
    WITH_CONNECTION(kQueryFailed);
    char answer[4] = {};
    if (KVP2pCmdGetDefault(conn, kWifiStateQuery, answer) != 0) return kQueryFailed;
    return answer[0] == '1' ? 1 : 0;
}

// The password is passed without its length, as a C string. Nothing is kept here.
int32_t CP2pDeviceBase::ChangePassword(const std::string& password) {
    WITH_CONNECTION(kNoConnection);
    return KVP2pCmdChangePassword(conn, password.c_str());
}

// The first argument is ignored and 0 is sent in its place.
int32_t CP2pDeviceBase::SetRotation(int32_t, int32_t value) {
    WITH_CONNECTION(kNoConnection);
    return KVP2pCmdSetRotation(conn, 0, value);
}

// Follows GetVideoParamList: the list is owned before the result is checked, null covers every
// failure, and a list that is returned passes to the caller.
LinkList<CmdGetListSearchReocrdResp> CP2pDeviceBase::SearchRecordsByTime(
    const CmdSearchRecordReq& request) {
    WITH_CONNECTION(nullptr);
    CmdGetListSearchReocrdResp* list = nullptr;
    unsigned int length = 0;
    const int r = KVP2pGetRecordlListByTime(conn, &request, &list, &length);
    LinkList<CmdGetListSearchReocrdResp> owned(list);
    if (r != 0) return nullptr;
    return owned;
}

#undef WITH_CONNECTION

}  // namespace veltro
