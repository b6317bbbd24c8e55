// Device command codes and the time-outs of the command functions. Shared
// with the device simulator.
#pragma once

#include <cstdint>

namespace p2precords {

namespace code {
// The values are wire codes shared with the simulator, so a change here must reach both sides.
// They have gaps and must fit 16 bits; do not renumber them or use them as array indexes.
inline constexpr uint16_t kGetDateList = 48;
inline constexpr uint16_t kReboot = 258;
inline constexpr uint16_t kUpdateFirmware = 259;
inline constexpr uint16_t kStartLiveVideo = 272;
inline constexpr uint16_t kStopLiveVideo = 273;
inline constexpr uint16_t kStartLiveAudio = 274;
inline constexpr uint16_t kStopLiveAudio = 275;
inline constexpr uint16_t kRequestIFrame = 276;
inline constexpr uint16_t kPtzControl = 277;
inline constexpr uint16_t kTalkData = 278;  // sent by the video control itself
inline constexpr uint16_t kStopTalk = 279;  // sent by the video control itself
// In many get/set pairs the set code is the get code plus one, as with 286 and 287, but this is no
// rule to compute with: some pairs run the other way, and some neighbours are not a pair.
inline constexpr uint16_t kGetPowerFreq = 286;
inline constexpr uint16_t kSetPowerFreq = 287;
inline constexpr uint16_t kGetVideoParam = 288;
inline constexpr uint16_t kSetVideoParam = 289;
inline constexpr uint16_t kGetVideoColor = 290;
inline constexpr uint16_t kSetVideoColor = 291;
inline constexpr uint16_t kGetTimeMap = 305;
inline constexpr uint16_t kQueryRecordDays = 306;  // sent by the video control itself
inline constexpr uint16_t kSetXRate = 308;
inline constexpr uint16_t kPauseOrContinue = 309;
// Differs from kTerminatePlayBack (774) only by a small "b". Both names compile, so a slip sends
// another command without any warning.
inline constexpr uint16_t kTerminatePlayback = 310;
inline constexpr uint16_t kSnapshot = 311;
inline constexpr uint16_t kListWifiAp = 321;
inline constexpr uint16_t kGetWifi = 322;
inline constexpr uint16_t kSetWifi = 323;
inline constexpr uint16_t kGetRotation = 324;
inline constexpr uint16_t kSetRotation = 325;
inline constexpr uint16_t kChangePassword = 326;
inline constexpr uint16_t kGetBaseInfo = 327;
inline constexpr uint16_t kSetKvInfo = 328;
inline constexpr uint16_t kGetDefault = 329;
inline constexpr uint16_t kSearchRecord = 336;
// The codes ending in "New" have their own numbers beside the older ones (305 and 337 here), and
// both stay defined; replacing one by the other changes what goes on the wire.
inline constexpr uint16_t kGetTimeMapNew = 337;
inline constexpr uint16_t kGetBaseInfoNew = 338;
// Here the set code comes before the get code, the reverse of 288 and 289.
inline constexpr uint16_t kSetVideoParamNew = 339;
inline constexpr uint16_t kGetVideoParamNew = 340;
inline constexpr uint16_t kLocateAndPlayNew = 341;
inline constexpr uint16_t kPlaybackSelect = 342;
inline constexpr uint16_t kGetMailInfo = 512;
inline constexpr uint16_t kSetMailInfo = 513;
inline constexpr uint16_t kGetOsdInfo = 514;
inline constexpr uint16_t kSetOsdInfo = 515;
inline constexpr uint16_t kGetNetInfo = 516;
inline constexpr uint16_t kSetNetInfo = 517;
inline constexpr uint16_t kSetInitInfo = 518;
inline constexpr uint16_t kGetTimeInfo = 519;
inline constexpr uint16_t kSetTimeInfo = 520;
// No set code goes with this one, and 522 is not assigned in this list.
inline constexpr uint16_t kGetLogInfo = 521;
inline constexpr uint16_t kGetMotionInfo = 523;
inline constexpr uint16_t kSetMotionInfo = 524;
inline constexpr uint16_t kGetI2OInfo = 528;
inline constexpr uint16_t kSetI2OInfo = 529;
inline constexpr uint16_t kGetCoverDetection = 530;
inline constexpr uint16_t kSetCoverDetection = 531;
inline constexpr uint16_t kGetTimingCapture = 532;
inline constexpr uint16_t kSetTimingCapture = 533;
inline constexpr uint16_t kGetTimingRecord = 534;
inline constexpr uint16_t kSetTimingRecord = 535;
inline constexpr uint16_t kGetSoundDetection = 536;
inline constexpr uint16_t kSetSoundDetection = 537;
inline constexpr uint16_t kGetDevState = 544;
// Not the partner of kGetDevState, although the numbers are adjacent.
inline constexpr uint16_t kSetApWifi = 545;
inline constexpr uint16_t kGetScenes = 560;
inline constexpr uint16_t kSetScenes = 561;
inline constexpr uint16_t kGetCloudAlarm = 562;
inline constexpr uint16_t kSetCloudAlarm = 563;
inline constexpr uint16_t kRecordListByTime = 769;
// One code carries two request forms, so the body's length has to match the form that is meant.
inline constexpr uint16_t kPlayBack = 770;  // 8 bytes: from a time; 20 bytes: a recording
inline constexpr uint16_t kSetPlayRate = 772;
inline constexpr uint16_t kPauseOrReplay = 773;
inline constexpr uint16_t kTerminatePlayBack = 774;
// Set comes before get here too: 775 sets, 776 gets.
inline constexpr uint16_t kSetRecordPlans = 775;
inline constexpr uint16_t kGetRecordPlans = 776;
inline constexpr uint16_t kSdFormat = 777;
inline constexpr uint16_t kPlayBackSelectTime = 780;
}  // namespace code

// Every command goes on command channel 0.
inline constexpr int kCommandChannel = 0;

// Milliseconds, as for all the limits below; 8000 is 8 seconds.
inline constexpr uint32_t kDefaultTimeoutMs = 8000;
// A sixteenth of the default, so a caller waiting on this command is held up for half a second at
// most by this limit.
inline constexpr uint32_t kRequestIFrameTimeoutMs = 500;
inline constexpr uint32_t kListWifiApTimeoutMs = 16000;
// The longest limit here, four times the default; a caller that waits it out can be blocked for 32
// seconds.
inline constexpr uint32_t kSetWifiTimeoutMs = 32000;
inline constexpr uint32_t kSetInitInfoTimeoutMs = 24000;
inline constexpr uint32_t kSdFormatTimeoutMs = 24000;
// Equal to the default but a separate constant, so changing one leaves the other as it is.
inline constexpr uint32_t kSnapshotChunkTimeoutMs = 8000;

// The snapshot request: two i32, 0 and 100.
inline constexpr int32_t kSnapshotRequest[2] = {0, 100};

}  // namespace p2precords
