// THE LIST OF MEMBERS NOT WIRED YET.
//
// Each row is a member whose serving class has not joined the control yet.
// Until it does, the member does nothing and answers with its failure value
// (what it answers when it has no device, no pane or no settings connection).
// A row leaves this list when its handler joins wired_members.cpp; the
// dispatch test keeps every member in exactly one of the two.
#include "veltro/control/member_bindings.h"
#include "veltro/veltro.h"

namespace veltro::control {
namespace {

using platform::automation::Kind;
using platform::automation::Variant;

constexpr Kind kMethod = Kind::Method;

}  // namespace

std::span<const UnwiredMember> UnwiredMembers() {
    static const std::vector<UnwiredMember> rows = {
        {method::kConnectServer, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kDeleteFile, kMethod, Variant(int32_t{0}), "veltro/slots"},
        {method::kGetSelectedPane, kMethod, Variant(int32_t{-1}), "veltro/ui/splitview"},
        {method::kGetSessionState, kMethod, Variant(uint32_t{0xFFFFFFFF}), "veltro/slots"},
        {method::kGetSessionState2, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kMute, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kMute2, kMethod, Variant(), "veltro/slots"},
        {method::kPlayFile, kMethod, Variant(), "veltro/playback"},
        {method::kPlayServerFile, kMethod, Variant(), "veltro/playback"},
        {method::kPTZControl, kMethod, Variant(), "veltro/slots"},
        {method::kPTZControl2, kMethod, Variant(), "veltro/slots"},
        {method::kPTZControlEx, kMethod, Variant(), "veltro/ctp"},
        {method::kPTZControlEx2, kMethod, Variant(), "veltro/ctp"},
        {method::kRotate, kMethod, Variant(), "veltro/slots"},
        {method::kRotate2, kMethod, Variant(), "veltro/slots"},
        {method::kSearchFile, kMethod, Variant(int32_t{-1}), "veltro/ctp"},
        {method::kSetZoom, kMethod, Variant(), "veltro/slots"},
        {method::kSetZoom2, kMethod, Variant(), "veltro/slots"},
        {method::kShowVideo, kMethod, Variant(int32_t{-1}), "veltro/slots"},
        {method::kShowVideo2, kMethod, Variant(int32_t{-1}), "veltro/slots"},
        {method::kSignalAO, kMethod, Variant(), "veltro/ctp"},
        {method::kSnapshot, kMethod, Variant(int32_t{0}), "veltro/slots"},
        {method::kSnapshot2, kMethod, Variant(int32_t{-1}), "veltro/slots"},
        {method::kSplitView, kMethod, Variant(), "veltro/ui/splitview"},
        {method::kStartRecord, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kStartRecord2, kMethod, Variant(int32_t{-1}), "veltro/slots"},
        {method::kStartSession, kMethod, Variant(int32_t{-1}), "veltro/slots"},
        {method::kStartSession2, kMethod, Variant(int32_t{-1}), "veltro/slots"},
        {method::kStartTalkback, kMethod, Variant(uint32_t{0xFFFFFFFF}), "veltro/slots"},
        {method::kStopAlarmSound, kMethod, Variant(), "veltro/ctp"},
        {method::kStopRecord, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kStopRecord2, kMethod, Variant(), "veltro/slots"},
        {method::kStopSession, kMethod, Variant(), "veltro/slots"},
        {method::kStopSession2, kMethod, Variant(), "veltro/slots"},
        {method::kStopTalkback, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kUpdateFirmware, kMethod, Variant(int32_t{-1}), "veltro/firmware"},
        {method::kVerifyFile, kMethod, Variant(int32_t{-1}), "veltro/firmware"},
        {method::kVocalize, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kVocalize2, kMethod, Variant(int32_t{-1}), "veltro/slots"},
        {method::kStartRecordFile, kMethod, Variant(int32_t{0}), "veltro/slots"},
        {method::kRelay485, kMethod, Variant(int32_t{-1}), "veltro/ctp"},
        {method::kSetColor, kMethod, Variant(), "veltro/settings"},
        {method::kSetHue, kMethod, Variant(), "veltro/slots"},
        {method::kSetSaturation, kMethod, Variant(), "veltro/settings"},
        {method::kSetBright, kMethod, Variant(), "veltro/settings"},
        {method::kSetContrast, kMethod, Variant(), "veltro/settings"},
        {method::kIsPlay, kMethod, Variant(false), "veltro/slots"},
        {method::kGetCurIndexUrl, kMethod, Variant(""), "veltro/slots"},
        {method::kGetCurIndexUrlport, kMethod, Variant(int32_t{0}), "veltro/ctp"},
        {method::kSetWireLess, kMethod, Variant(), "veltro/slots"},
        {method::kCaptureIndex, kMethod, Variant(true), "veltro/slots"},
        {method::kStartRecordIndex, kMethod, Variant(true), "veltro/slots"},
        {method::kStopRecordIndex, kMethod, Variant(true), "veltro/slots"},
        {method::kConnectServers, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kGetContrast, kMethod, Variant(int32_t{50}), "veltro/slots"},
        {method::kGetBright, kMethod, Variant(int32_t{50}), "veltro/slots"},
        {method::kGetHZ, kMethod, Variant(int32_t{0}), "veltro/slots"},
        {method::kSetServerAdr, kMethod, Variant(uint32_t{0}), "veltro/slots"},
        {method::kModifyAdminPwd, kMethod, Variant(uint32_t{1}), "veltro/settings"},
        {method::kSetIsControlAll, kMethod, Variant(), "veltro/slots"},
        {method::kGetHue, kMethod, Variant(int32_t{50}), "veltro/slots"},
        {method::kGetSaturation, kMethod, Variant(int32_t{50}), "veltro/slots"},
        {method::kGetSearchListRecord, kMethod, Variant(int32_t{1}), "veltro/playback"},
        {method::kPlayRemoteFile, kMethod, Variant(), "veltro/playback"},
        {method::kStopPlayFile, kMethod, Variant(), "veltro/playback"},
        {method::kGetDevBaseInfo, kMethod, Variant(""), "veltro/settings"},
        {method::kGetVideoParam, kMethod, Variant("1"), "veltro/settings"},
        {method::kSetVideoParam, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetWiFiState, kMethod, Variant(int32_t{2}), "veltro/settings"},
        {method::kGetDevMailInfo, kMethod, Variant(""), "veltro/settings"},
        {method::kSetDevMailInfo, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetOSDInfo, kMethod, Variant(""), "veltro/settings"},
        {method::kSetOSDInfo, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetKVNetInfo, kMethod, Variant(""), "veltro/settings"},
        {method::kSetKVNetInfo, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kSetKVInitSet, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetKVTimeInfo, kMethod, Variant(""), "veltro/settings"},
        {method::kSetKVTimeInfo, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kSearchKVLOGInf, kMethod, Variant(""), "veltro/settings"},
        {method::kGetMotionDetection, kMethod, Variant(""), "veltro/settings"},
        {method::kSetMotionDetection, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetI2ODetection, kMethod, Variant(""), "veltro/settings"},
        {method::kGetCoverDetection, kMethod, Variant(""), "veltro/settings"},
        {method::kSetCoverDetection, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetTimingCapture, kMethod, Variant(""), "veltro/settings"},
        {method::kSetTimingCapture, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetTimingRecord, kMethod, Variant(""), "veltro/settings"},
        {method::kSetTimingRecord, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kConnectDevice, kMethod, Variant(uint32_t{1}), "veltro/settings"},
        {method::kGetSoundDetection, kMethod, Variant(""), "veltro/settings"},
        {method::kSetSoundDetection, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kSetI2ODetection, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kFullScreen, kMethod, Variant(), "veltro/ui/splitview"},
        {method::kGetDevSencesInfo, kMethod, Variant(int32_t{-1}), "veltro/settings"},
        {method::kSetDevSencesInfo, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kSetApWifi, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetCloudAlarmInfo, kMethod, Variant(""), "veltro/settings"},
        {method::kSetCloudAlarmInfo, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kDelSDRecords, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kGetSDRecordInf, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kSetSDRecordInf, kMethod, Variant(int32_t{1}), "veltro/settings"},
        {method::kSetSDKFormat, kMethod, Variant(int32_t{1}), "veltro/settings"},
    };
    return rows;
}

}  // namespace veltro::control
