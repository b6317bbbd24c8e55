// The video control: how a host reaches it.
//
// libveltro.so is a control module. Loading it registers the class of the
// video control in the process's class registry (platform/automation), under
// the ProgID and CLSID below; a host creates the control through that
// registry and drives it only by DISPID, through the automation layer's
// dispatch interface (`platform::automation::Dispatch`). The control is a
// widget: `Dispatch::widget()` is the window the host places.
//
// The DISPIDs are the contract: every caller invokes by number. Each member
// takes exactly the arguments its row of the member table declares; a call
// with another count fails with bad-argument-count and runs nothing.
//
// Values passed "by address" in the control's published interface travel as
// byte blocks: a settings record or a playback request is handed as its own
// bytes (little-endian, packed, in the record's documented layout), and a
// list that a member returns is a byte block too (or a number when the
// member fails). A device identifier (`devId`) is a handle, never an
// address. `SetEventListener` keeps its two numbers and never uses them.
//
// Threads: members may be called from any thread. What touches the
// control's windows runs on the GUI thread (a caller on another thread waits
// for it, so the GUI thread must be running its event loop and must not be
// waiting for that caller); device and network work runs on the caller's
// thread. Events fire on the thread that raises them: `onclick`, `onupdate`
// and `onalert` on the GUI thread, `onfile` on the caller's thread.
#pragma once

#include <cstdint>

namespace veltro {

inline constexpr char kProgId[] = "VELTRO_QE.VeltroCtrl.1";
inline constexpr char kClsid[] = "{5F92E466-CF96-47B4-9BA9-21688BABE631}";
inline constexpr char kTypeName[] = "Veltro Control";
inline constexpr char kTypeLibraryId[] = "{B5266A90-EAD1-47BF-9BE1-A926F9A22508}";
inline constexpr char kDispatchInterfaceId[] = "{8F0CD3BF-42DC-45F4-AD19-061E4C446C0A}";
inline constexpr char kEventInterfaceId[] = "{647007C9-9AEF-4650-A714-F7CD64BA23FA}";

inline constexpr int kServedMethodCount = 112;
inline constexpr int kPropertyCount = 9;
inline constexpr int kEventCount = 5;

// The properties: BSTR PicturePath and VideoPath are read-only (a put fails
// with put-not-supported); the others are read and written.
namespace property {
enum : int32_t {
    kBackgroundColor = 45,
    kBorderColor = 46,
    kDragoverColor = 47,
    kDragVideoPane = 48,
    kHighlightColor = 49,
    kPicturePath = 50,
    kVideoPath = 51,
    kCapturePath = 69,
    kRecordPath = 70,
};
}  // namespace property

// The methods. `kAboutBox` is declared for completeness: the control serves
// no member under it, so invoking it fails with member-not-found.
namespace method {
enum : int32_t {
    kConnectServer = 1,
    kDeleteFile = 2,
    kDisconnectServer = 3,
    kGetActiveVChnMask = 4,
    kGetSelectedPane = 5,
    kGetSessionState = 6,
    kGetSessionState2 = 7,
    kInitFor = 8,
    kMute = 9,
    kMute2 = 10,
    kPlayFile = 11,
    kPlayServerFile = 12,
    kPTZControl = 13,
    kPTZControl2 = 14,
    kPTZControlEx = 15,
    kPTZControlEx2 = 16,
    kRotate = 17,
    kRotate2 = 18,
    kSearchFile = 19,
    kSelectPictureDirectory = 20,
    kSelectVideoDirectory = 21,
    kSetZoom = 22,
    kSetZoom2 = 23,
    kShowVideo = 24,
    kShowVideo2 = 25,
    kSignalAO = 26,
    kSnapshot = 27,
    kSnapshot2 = 28,
    kSplitView = 29,
    kStartRecord = 30,
    kStartRecord2 = 31,
    kStartSession = 32,
    kStartSession2 = 33,
    kStartTalkback = 34,
    kStopAlarmSound = 35,
    kStopRecord = 36,
    kStopRecord2 = 37,
    kStopSession = 38,
    kStopSession2 = 39,
    kStopTalkback = 40,
    kUpdateFirmware = 41,
    kVerifyFile = 42,
    kVocalize = 43,
    kVocalize2 = 44,
    kStartRecordFile = 52,
    kRelay485 = 53,
    kSetEventListener = 54,
    kSetColor = 55,
    kSetHue = 56,
    kSetSaturation = 57,
    kSetBright = 58,
    kSetContrast = 59,
    kIsPlay = 60,
    kGetCurIndexUrl = 61,
    kGetCurIndexUrlport = 62,
    kSetWireLess = 63,
    kCaptureIndex = 64,
    kStartRecordIndex = 65,
    kStopRecordIndex = 66,
    kConnectServers = 67,
    kGetDevID = 68,
    kGetContrast = 71,
    kGetBright = 72,
    kGetHZ = 73,
    kSetServerAdr = 74,
    kModifyAdminPwd = 75,
    kSetKvInfo = 76,
    kSetIsControlAll = 77,
    kGetHue = 78,
    kGetSaturation = 79,
    kGetSearchListRecord = 80,
    kGetSearchListRecord1 = 81,
    kPlayRemoteFile = 82,
    kStopPlayFile = 83,
    kGetDevBaseInfo = 84,
    kGetVideoParam = 85,
    kSetVideoParam = 86,
    kGetWiFiState = 87,
    kGetDevMailInfo = 88,
    kSetDevMailInfo = 89,
    kGetOSDInfo = 90,
    kSetOSDInfo = 91,
    kGetKVNetInfo = 92,
    kSetKVNetInfo = 93,
    kSetKVInitSet = 94,
    kGetKVTimeInfo = 95,
    kSetKVTimeInfo = 96,
    kSearchKVLOGInf = 97,
    kGetMotionDetection = 98,
    kSetMotionDetection = 99,
    kGetI2ODetection = 100,
    kGetCoverDetection = 102,
    kSetCoverDetection = 103,
    kGetTimingCapture = 104,
    kSetTimingCapture = 105,
    kGetTimingRecord = 106,
    kSetTimingRecord = 107,
    kConnectDevice = 108,
    kGetSoundDetection = 120,
    kSetSoundDetection = 121,
    kSetI2ODetection = 122,
    kFullScreen = 130,
    kExitScreen = 131,
    kGetDevSencesInfo = 132,
    kSetDevSencesInfo = 133,
    kSetApWifi = 134,
    kGetCloudAlarmInfo = 135,
    kSetCloudAlarmInfo = 136,
    kDelSDRecords = 137,
    kGetSDRecordInf = 138,
    kSetSDRecordInf = 139,
    kSetSDKFormat = 140,
    kAboutBox = -552,
};
}  // namespace method

// The events of the control's connection point.
namespace event {
enum : int32_t {
    kOnAlert = 1,    // I4 lAlert, UI4 chn
    kOnBreaked = 2,  // no arguments; declared, never fired
    kOnClick = 3,    // no arguments
    kOnFile = 4,     // BSTR strFile, BSTR strTime, UI4 tlen
    kOnUpdate = 5,   // I4 event, VARIANT info
};
}  // namespace event

}  // namespace veltro

// Module entry points of libveltro.so. Registration happens when the module
// is loaded; register and unregister return 0 and change nothing.
// DllGetClassObject takes "{CLSID}" and returns the class's factory
// (`const platform::automation::Factory*`), or null.
extern "C" {
__attribute__((visibility("default"))) int32_t DllRegisterServer();
__attribute__((visibility("default"))) int32_t DllUnregisterServer();
__attribute__((visibility("default"))) const void* DllGetClassObject(const char* clsid);
__attribute__((visibility("default"))) int32_t DllCanUnloadNow();
}
