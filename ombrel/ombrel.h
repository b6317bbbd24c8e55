// ombrel: the scripting facade control (libombrel.so).
//
// The facade hosts one video control in its host dialog and turns each of its
// own members into calls on the video control's dispatch interface, with its
// stored properties as arguments. It never links the video control's code: it
// creates the control through the process's class registry by ProgID (loading
// libveltro.so from its own folder when nobody registered that ProgID yet)
// and invokes it by DISPID only.
//
// Callers create the facade through the class registry (kProgId or kClsid)
// and drive it by the DISPIDs below. Members may be called from any thread;
// `SetInit` and `AboutBox` do their window work on the GUI thread. The
// control is destroyed on the GUI thread, also while other threads are
// inside its members: those calls finish (reaching no video control any
// more once they return to it), and the video control goes once the last
// of them has left it.
//
// A member whose argument is the address of a settings record in the
// caller's memory takes the record's bytes (a byte block) instead and hands
// them on unchanged; a member that returned a list's address returns the
// video control's answer as it is (a byte block, or a result code).
#pragma once

#include <cstdint>

namespace ombrel {

inline constexpr const char* kProgId = "OMBRELP2P_qe.ombrelCtrl.1";
inline constexpr const char* kClsid = "{B06DCE17-360F-41E4-BE86-19965FD0C5FB}";

// The hosted video control.
inline constexpr const char* kVideoControlProgId = "VELTRO_QE.VeltroCtrl.1";
inline constexpr const char* kVideoControlModule = "libveltro.so";

// Results of the registration entry points.
inline constexpr int32_t kSelfRegTypeLibError = static_cast<int32_t>(0x80040200u);
inline constexpr int32_t kSelfRegClassError = static_cast<int32_t>(0x80040201u);

// The facade's DISPIDs.
enum Dispid : int32_t {
    // Stored properties (get and put).
    kUrl = 1,
    kUrlPort = 2,
    kUser = 3,
    kPwd = 4,
    kChannel = 5,
    kCapturePath = 6,
    kRecordPath = 7,
    kScreenWidth = 8,
    kScreenHeight = 9,
    kRemoteType = 16,
    kXianName = 17,
    kCapturePath1 = 64,
    kSever1 = 68,
    kSever2 = 69,
    kNewUser = 72,
    kNewPwd = 73,
    kConnId = 75,
    kSvr1 = 76,
    kSvr2 = 77,
    kKvId = 78,
    kInitPwds = 79,
    kVersionApi = 80,
    kMainUser = 81,

    // Methods.
    kAboutBox = -552,
    kShowWindow = 10,
    kPlay = 11,
    kStopPlay = 12,
    kCapture = 13,
    kStartRecord = 14,
    kStopRecord = 15,
    kPtzUp = 18,
    kPtzDown = 19,
    kPtzLeft = 20,
    kPtzRight = 21,
    kPtzJin = 22,
    kPtzYuan = 23,
    kPtzShen = 24,
    kPtzSu = 25,
    kPtzSmall = 26,
    kPtzBig = 27,
    kPtzStop = 28,
    kBrightAdd = 29,
    kBrightReduce = 30,
    kContrastAdd = 31,
    kContrastReduce = 32,
    kSaturationAdd = 33,
    kSaturationReduce = 34,
    kHueAdd = 35,
    kHueReduce = 36,
    kSetEventListern = 37,
    kSetHue = 38,
    kSetSaturation = 39,
    kSetBright = 40,
    kSetContrast = 41,
    kGoPoint = 42,
    kDelPoint = 43,
    kSetPoint = 44,
    kPtzStart = 45,
    kIsPlay = 46,
    kGetCurIndexUrl = 47,
    kGetCurIndexUrlport = 48,
    kSetWireLess = 49,
    kPlayIndex = 50,
    kCaptureIndex = 51,
    kStartRecordIndex = 52,
    kStopRecordIndex = 53,
    kSetSpeed = 54,
    kSetHZ = 55,
    kSetFBL = 56,
    kSetTrun = 57,
    kStopIndex = 58,
    kTestPlay = 59,
    kGetDevID = 60,
    kPlayVideo = 61,
    kShowIndex = 62,
    kClearVideo = 63,
    kGetContrast = 65,
    kGetBright = 66,
    kGetHZ = 67,
    kInitServer = 70,
    kModifyAdminPwd = 71,
    kModifyPwd = 74,
    kSetInitKvInfo = 82,
    kSetIsControlAll = 83,
    kGetHue = 84,
    kGetSaturation = 85,
    kGetSearchListRecord = 86,
    kPlayRmoteFile = 87,
    kStopRemoteFile = 88,
    kGetDevBaseInfo = 89,
    kGetVideoParam = 90,
    kSetVideoParam = 91,
    kGetWiFiState = 92,
    kGetDevMailInfo = 93,
    kSetDevMailInfo = 94,
    kGetOSDInfo = 95,
    kSetOSDInfo = 96,
    kGetKVNetInfo = 97,
    kSetKVNetInfo = 98,
    kSetKVInitSet = 99,
    kGetKVTimeInfo = 100,
    kSetKVTimeInfo = 101,
    kSearchKVLOGInf = 102,
    kGetMotionDetection = 103,
    kSetMotionDetection = 104,
    kGetI2ODetection = 105,
    kSetI2ODetection = 106,
    kGetCoverDetection = 107,
    kSetCoverDetection = 108,
    kGetTimingCapture = 109,
    kSetTimingCapture = 110,
    kGetTimingRecord = 111,
    kSetTimingRecord = 112,
    kConnectDevice = 113,
    kGetSoundDetection = 114,
    kSetSoundDetection = 115,
    kSetInit = 116,
    kExitScreen = 130,
    kFullScreen = 131,
    kGetDevSencesInfo = 132,
    kSetDevSencesInfo = 133,
    kSetApWifi = 134,
    kGetCloudAlarmInfo = 135,
    kSetCloudAlarmInfo = 136,
    kDelSDRecords = 137,
    kGetSDRecordInf = 138,
    kSetSDRecordInf = 139,
    kSetSDKFormat = 140,
};

// SetInit's values that are not an InitFor mode.
inline constexpr int32_t kSetInitFullScreen = 100;
inline constexpr int32_t kSetInitExitScreen = 101;

}  // namespace ombrel
