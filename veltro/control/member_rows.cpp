/*
 * Describes the control's automation interface as data: one table of properties and methods, and
 * one of events. A member row gives its number, name, kind, argument types in call order and
 * result type; an event row has no kind and no result. Nothing here runs a member. Handlers are
 * bound elsewhere by number and kind, so a row and its binding have to be changed together. Both
 * tables are built at the first request and handed out as views that do not own the rows.
 */
#include "veltro/control/member_rows.h"

#include <vector>

#include "veltro/veltro.h"

namespace veltro::control {
namespace {

using platform::automation::EventInfo;
using platform::automation::Kind;
using platform::automation::Member;
using platform::automation::Type;

// Short names for the kinds and types keep a table row on one line. A method is declared by a
// single row, while a property has one row for each direction it supports.
constexpr Kind kMethod = Kind::Method;
// A readable and writable property has a kGet and a kPut row with the same number, so the number
// alone does not identify a row. PicturePath and VideoPath have only a kGet row and are therefore
// read-only here.
constexpr Kind kGet = Kind::Get;
// A kPut row takes the new value as its one argument and has no result. Its argument type equals
// the result type of the matching kGet row: backgroundColor gives kUI4 and takes kUI4.
constexpr Kind kPut = Kind::Put;
// Text, used for arguments and results alike. Some settings are read as text but written as bytes:
// GetOSDInfo returns kS, while SetOSDInfo takes kBytes.
constexpr Type kS = Type::String;
// Signed 32-bit, so a negative result keeps its sign. It is not interchangeable with kUI4: the
// bits of -1 read as unsigned are 4294967295.
constexpr Type kI4 = Type::I4;
// Unsigned 32-bit. Related rows may differ in signedness, as StartRecord returns kUI4 but
// StartRecord2 returns kI4, so the result type has to be taken from the row itself and not from
// its neighbour.
constexpr Type kUI4 = Type::UI4;
// Unsigned 16-bit, 0 to 65535. It occurs only as an argument, for example the third one of
// ConnectServer and the second one of PlayServerFile.
constexpr Type kUI2 = Type::UI2;
// The result of IsPlay and of the three members CaptureIndex, StartRecordIndex and
// StopRecordIndex, and the argument of SetIsControlAll. Other members that start or stop something
// answer with a number or nothing.
constexpr Type kBool = Type::Bool;
// Stands in the result field when a member returns nothing. It is no argument type: a member
// without arguments has an empty list instead, so Mute2 is written with {} and kVoid.
constexpr Type kVoid = Type::Empty;
// Used where one fixed type does not fit. In onupdate the second argument carries either a number
// or a text, as variant_of in control_parts.cpp builds it. GetSearchListRecord and GetSDRecordInf
// return it.
constexpr Type kVar = Type::Variant;
// Binary data, only ever an argument in these tables. Members that hand data back use kS or kVar.
constexpr Type kBytes = Type::Bytes;

}  // namespace

// Later calls return a view of the same rows in the same order. If several threads make the first
// call together, C++ lets one build the table while the others wait.
std::span<const Member> DeclaredMembers() {
    // A new row also needs either a handler among the wired members or a failure value among the
    // unwired ones, with the same number and kind; UnboundMembers reports a row that has neither.
    // A variant with a 2 at the end of its name is a separate member with its own number and
    // signature, not an overload: Mute takes two kUI4 and returns kUI4, while Mute2 takes nothing
    // and returns nothing.
    static const std::vector<Member> rows = {
        // Properties.
        {property::kBackgroundColor, "backgroundColor", kGet, {}, kUI4},
        {property::kBackgroundColor, "backgroundColor", kPut, {kUI4}, kVoid},
        {property::kBorderColor, "borderColor", kGet, {}, kUI4},
        {property::kBorderColor, "borderColor", kPut, {kUI4}, kVoid},
        {property::kDragoverColor, "dragoverColor", kGet, {}, kUI4},
        {property::kDragoverColor, "dragoverColor", kPut, {kUI4}, kVoid},
        {property::kDragVideoPane, "dragVideoPane", kGet, {}, kUI4},
        {property::kDragVideoPane, "dragVideoPane", kPut, {kUI4}, kVoid},
        {property::kHighlightColor, "highlightColor", kGet, {}, kUI4},
        {property::kHighlightColor, "highlightColor", kPut, {kUI4}, kVoid},
        {property::kPicturePath, "PicturePath", kGet, {}, kS},
        {property::kVideoPath, "VideoPath", kGet, {}, kS},
        {property::kCapturePath, "CapturePath", kGet, {}, kS},
        {property::kCapturePath, "CapturePath", kPut, {kS}, kVoid},
        {property::kRecordPath, "RecordPath", kGet, {}, kS},
        {property::kRecordPath, "RecordPath", kPut, {kS}, kVoid},
        // Methods, in DISPID order.
        {method::kConnectServer, "ConnectServer", kMethod, {kS, kS, kUI2, kS, kS}, kUI4},
        {method::kDeleteFile, "DeleteFile", kMethod, {kUI4, kUI4, kS}, kI4},
        {method::kDisconnectServer, "DisconnectServer", kMethod, {kUI4}, kVoid},
        {method::kGetActiveVChnMask, "GetActiveVChnMask", kMethod, {kUI4}, kUI4},
        {method::kGetSelectedPane, "GetSelectedPane", kMethod, {}, kI4},
        {method::kGetSessionState, "GetSessionState", kMethod, {kUI4, kUI4, kUI4}, kUI4},
        {method::kGetSessionState2, "GetSessionState2", kMethod, {}, kUI4},
        {method::kInitFor, "InitFor", kMethod, {kI4}, kVoid},
        {method::kMute, "Mute", kMethod, {kUI4, kUI4}, kUI4},
        {method::kMute2, "Mute2", kMethod, {}, kVoid},
        {method::kPlayFile, "PlayFile", kMethod, {kUI4, kUI4, kS}, kVoid},
        {method::kPlayServerFile, "PlayServerFile", kMethod, {kS, kUI2, kS}, kVoid},
        {method::kPTZControl, "PTZControl", kMethod, {kUI4, kUI4, kUI4, kUI4, kUI4}, kVoid},
        {method::kPTZControl2, "PTZControl2", kMethod, {kUI4, kUI4, kUI4}, kVoid},
        {method::kPTZControlEx, "PTZControlEx", kMethod, {kUI4, kUI4, kS, kS, kUI4}, kVoid},
        {method::kPTZControlEx2, "PTZControlEx2", kMethod, {kS, kS, kUI4}, kVoid},
        {method::kRotate, "Rotate", kMethod, {kUI4, kUI4}, kVoid},
        {method::kRotate2, "Rotate2", kMethod, {kUI4}, kVoid},
        {method::kSearchFile, "SearchFile", kMethod, {kUI4, kUI4, kS, kS}, kI4},
        {method::kSelectPictureDirectory, "SelectPictureDirectory", kMethod, {}, kVoid},
        {method::kSelectVideoDirectory, "SelectVideoDirectory", kMethod, {}, kVoid},
        {method::kSetZoom, "SetZoom", kMethod, {kUI4, kUI4}, kVoid},
        {method::kSetZoom2, "SetZoom2", kMethod, {kUI4}, kVoid},
        {method::kShowVideo, "ShowVideo", kMethod, {kUI4, kI4, kUI4, kI4}, kI4},
        {method::kShowVideo2, "ShowVideo2", kMethod, {kUI4}, kI4},
        {method::kSignalAO, "SignalAO", kMethod, {kUI4, kUI2}, kVoid},
        {method::kSnapshot, "Snapshot", kMethod, {kUI4, kUI4, kS}, kI4},
        {method::kSnapshot2, "Snapshot2", kMethod, {}, kI4},
        {method::kSplitView, "SplitView", kMethod, {kI4, kI4}, kVoid},
        {method::kStartRecord, "StartRecord", kMethod, {kUI4, kUI4}, kUI4},
        {method::kStartRecord2, "StartRecord2", kMethod, {}, kI4},
        {method::kStartSession, "StartSession", kMethod, {kUI4, kUI4, kUI4}, kI4},
        {method::kStartSession2, "StartSession2", kMethod, {}, kI4},
        {method::kStartTalkback, "StartTalkback", kMethod, {kUI4}, kUI4},
        {method::kStopAlarmSound, "StopAlarmSound", kMethod, {}, kVoid},
        {method::kStopRecord, "StopRecord", kMethod, {kUI4, kUI4}, kUI4},
        {method::kStopRecord2, "StopRecord2", kMethod, {}, kVoid},
        {method::kStopSession, "StopSession", kMethod, {kUI4, kUI4, kUI4}, kVoid},
        {method::kStopSession2, "StopSession2", kMethod, {}, kVoid},
        {method::kStopTalkback, "StopTalkback", kMethod, {kUI4}, kUI4},
        {method::kUpdateFirmware, "UpdateFirmware", kMethod, {kUI4, kS}, kI4},
        {method::kVerifyFile, "VerifyFile", kMethod, {kS}, kI4},
        {method::kVocalize, "Vocalize", kMethod, {kUI4, kUI4}, kUI4},
        {method::kVocalize2, "Vocalize2", kMethod, {}, kI4},
        {method::kStartRecordFile, "StartRecordFile", kMethod, {kUI4, kUI4, kS}, kI4},
        {method::kRelay485, "Relay485", kMethod, {kUI4, kUI4, kBytes, kUI4}, kI4},
        {method::kSetEventListener, "SetEventListener", kMethod, {kUI4, kUI4}, kVoid},
        {method::kSetColor, "SetColor", kMethod, {}, kVoid},
        {method::kSetHue, "SetHue", kMethod, {kI4}, kVoid},
        {method::kSetSaturation, "SetSaturation", kMethod, {kI4}, kVoid},
        {method::kSetBright, "SetBright", kMethod, {kI4}, kVoid},
        {method::kSetContrast, "SetContrast", kMethod, {kI4}, kVoid},
        {method::kIsPlay, "IsPlay", kMethod, {}, kBool},
        {method::kGetCurIndexUrl, "GetCurIndexUrl", kMethod, {}, kS},
        {method::kGetCurIndexUrlport, "GetCurIndexUrlport", kMethod, {}, kI4},
        {method::kSetWireLess, "SetWireLess", kMethod, {kS, kS, kUI2, kS, kS}, kVoid},
        {method::kCaptureIndex, "CaptureIndex", kMethod, {kI4}, kBool},
        {method::kStartRecordIndex, "StartRecordIndex", kMethod, {kI4}, kBool},
        {method::kStopRecordIndex, "StopRecordIndex", kMethod, {kI4}, kBool},
        {method::kConnectServers, "ConnectServers", kMethod, {kS, kS, kUI2, kS, kS}, kUI4},
        {method::kGetDevID, "GetDevID", kMethod, {}, kI4},
        {method::kGetContrast, "GetContrast", kMethod, {}, kI4},
        {method::kGetBright, "GetBright", kMethod, {}, kI4},
        {method::kGetHZ, "GetHZ", kMethod, {}, kI4},
        {method::kSetServerAdr, "SetServerAdr", kMethod, {kS, kS}, kUI4},
        {method::kModifyAdminPwd, "ModifyAdminPwd", kMethod, {kS, kS, kUI2, kS, kS, kS}, kUI4},
        {method::kSetKvInfo, "SetKvInfo", kMethod, {kS, kS, kS, kS, kS, kS, kS}, kUI4},
        {method::kSetIsControlAll, "SetIsControlAll", kMethod, {kBool}, kVoid},
        {method::kGetHue, "GetHue", kMethod, {}, kI4},
        {method::kGetSaturation, "GetSaturation", kMethod, {}, kI4},
        {method::kGetSearchListRecord,
         "GetSearchListRecord",
         kMethod,
         {kS, kS, kS, kS, kBytes},
         kVar},
        {method::kGetSearchListRecord1,
         "GetSearchListRecord1",
         kMethod,
         {kS, kS, kS, kS, kI4},
         kI4},
        {method::kPlayRemoteFile, "PlayRemoteFile", kMethod, {kUI4, kBytes}, kVoid},
        {method::kStopPlayFile, "StopPlayFile", kMethod, {kUI4, kI4}, kVoid},
        {method::kGetDevBaseInfo, "GetDevBaseInfo", kMethod, {kS, kS, kS, kS}, kS},
        {method::kGetVideoParam, "GetVideoParam", kMethod, {kS, kS, kS, kS}, kS},
        {method::kSetVideoParam, "SetVideoParam", kMethod, {kS, kS, kS, kS, kBytes}, kI4},
        {method::kGetWiFiState, "GetWiFiState", kMethod, {kS, kS, kS, kS}, kI4},
        {method::kGetDevMailInfo, "GetDevMailInfo", kMethod, {}, kS},
        {method::kSetDevMailInfo, "SetDevMailInfo", kMethod, {kBytes}, kI4},
        {method::kGetOSDInfo, "GetOSDInfo", kMethod, {}, kS},
        {method::kSetOSDInfo, "SetOSDInfo", kMethod, {kBytes}, kI4},
        {method::kGetKVNetInfo, "GetKVNetInfo", kMethod, {}, kS},
        {method::kSetKVNetInfo, "SetKVNetInfo", kMethod, {kBytes}, kI4},
        {method::kSetKVInitSet, "SetKVInitSet", kMethod, {kBytes}, kI4},
        {method::kGetKVTimeInfo, "GetKVTimeInfo", kMethod, {}, kS},
        {method::kSetKVTimeInfo, "SetKVTimeInfo", kMethod, {kBytes}, kI4},
        {method::kSearchKVLOGInf, "SearchKVLOGInf", kMethod, {kBytes}, kS},
        {method::kGetMotionDetection, "GetMotionDetection", kMethod, {}, kS},
        {method::kSetMotionDetection, "SetMotionDetection", kMethod, {kI4}, kI4},
        {method::kGetI2ODetection, "GetI2ODetection", kMethod, {}, kS},
        {method::kGetCoverDetection, "GetCoverDetection", kMethod, {}, kS},
        {method::kSetCoverDetection, "SetCoverDetection", kMethod, {kBytes}, kI4},
        {method::kGetTimingCapture, "GetTimingCapture", kMethod, {}, kS},
        {method::kSetTimingCapture, "SetTimingCapture", kMethod, {kBytes}, kI4},
        {method::kGetTimingRecord, "GetTimingRecord", kMethod, {}, kS},
        {method::kSetTimingRecord, "SetTimingRecord", kMethod, {kBytes}, kI4},
        {method::kConnectDevice, "ConnectDevice", kMethod, {kS, kS, kUI2, kS, kS}, kUI4},
        {method::kGetSoundDetection, "GetSoundDetection", kMethod, {}, kS},
        {method::kSetSoundDetection, "SetSoundDetection", kMethod, {kI4}, kI4},
        {method::kSetI2ODetection, "SetI2ODetection", kMethod, {kI4}, kI4},
        {method::kFullScreen, "FullScreen", kMethod, {}, kVoid},
        {method::kExitScreen, "ExitScreen", kMethod, {}, kVoid},
        {method::kGetDevSencesInfo, "GetDevSencesInfo", kMethod, {}, kI4},
        {method::kSetDevSencesInfo, "SetDevSencesInfo", kMethod, {kI4}, kI4},
        {method::kSetApWifi, "SetApWifi", kMethod, {kBytes}, kI4},
        {method::kGetCloudAlarmInfo, "GetCloudAlarmInfo", kMethod, {}, kS},
        {method::kSetCloudAlarmInfo, "SetCloudAlarmInfo", kMethod, {kBytes}, kI4},
        {method::kDelSDRecords, "DelSDRecords", kMethod, {kI4}, kI4},
        {method::kGetSDRecordInf, "GetSDRecordInf", kMethod, {kI4}, kVar},
        {method::kSetSDRecordInf, "SetSDRecordInf", kMethod, {kBytes}, kI4},
        {method::kSetSDKFormat, "SetSDKFormat", kMethod, {}, kI4},
    };
    // The vector converts to a span that only points at its elements. The table has to stay static
    // and unchanged, since a local vector would leave the caller with a dangling view.
    return rows;
}

// Events go from the control to its host, the reverse direction of the members, and so they are
// kept out of the member table and need no handler binding.
std::span<const EventInfo> DeclaredEvents() {
    // The argument order must match what the control fires. In control_parts.cpp FireOnAlert
    // passes a signed type and an unsigned channel, which is {kI4, kUI4}, and FireOnFile passes
    // file, time and length, which is {kS, kS, kUI4}. An empty list, as for onclick, means that
    // the event carries no data.
    static const std::vector<EventInfo> events = {
        {event::kOnAlert, "onalert", {kI4, kUI4}},
        {event::kOnBreaked, "onbreaked", {}},
        {event::kOnClick, "onclick", {}},
        {event::kOnFile, "onfile", {kS, kS, kUI4}},
        {event::kOnUpdate, "onupdate", {kI4, kVar}},
    };
    // As with the members, the view stays usable after the return because the vector is static.
    return events;
}

}  // namespace veltro::control
