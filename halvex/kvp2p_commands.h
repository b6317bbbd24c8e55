/*
 * halvex device commands: one function per device command, and the records
 * they carry. Included by kvp2p.h; read that header first.
 *
 * Every function sends its command on command channel 0 of a connection and
 * waits for the device's answer: 0 on success; the device's nonzero status
 * byte unchanged; KVP2P_ERR_TIMEOUT when an answer chunk does not come within
 * the command's time-out (each chunk gets the whole time-out again);
 * KVP2P_ERR_LINK_BROKEN, KVP2P_ERR_BAD_HANDLE or KVP2P_ERR_BAD_ARGUMENT (a
 * null record); KVP2P_ERR_NO_MEMORY or KVP2P_ERR_INTERNAL when the library
 * itself failed (never reported as a time-out). Answers to other (earlier)
 * requests, and answers whose command code is not the request's, are
 * dropped and do not extend the wait. Time-outs are 8000 ms unless a
 * function says otherwise.
 *
 * Records: the structures below are the caller's view. On the wire each is a
 * packed little-endian layout of the size given with it; the library encodes
 * and decodes them field by field, so their in-memory layout does not matter.
 * Text fields are single-byte strings in fixed fields, passed through byte
 * for byte both ways: a text that fills its field (a 32-octet Wi-Fi name or
 * key) has no NUL, so read a text field with its bound, as
 * strnlen(field, sizeof field) does; writing back a record that was read
 * gives the device the bytes it sent.
 *
 * Record answers ("fills"): the answer is decoded over the caller's record;
 * a shorter answer changes only the fields it reaches, a longer one is cut.
 *
 * List answers: on success the library allocates a block with malloc, zeroed
 * and at least KVP2P_LIST_BLOCK_BYTES long, decodes the answer into it and
 * stores its address in the caller's out pointer; the caller frees it with
 * free(). `*length` (when `length` is not null) receives the number of answer
 * bytes the device sent (at most KVP2P_LIST_ANSWER_MAX; a longer answer is
 * cut). An entry count is capped to the entries that the answer holds in
 * full and that the block can carry, except the date list's (below); counts
 * inside an entry (a record plan's day count) are passed through as the
 * device sent them, for the reader to clamp. An
 * answer too short to hold its count is refused with KVP2P_ERR_BAD_ANSWER;
 * a block that cannot be allocated gives KVP2P_ERR_NO_MEMORY. On any
 * failure nothing is allocated and the out pointer is left as it was.
 */
#ifndef HALVEX_KVP2P_COMMANDS_H
#define HALVEX_KVP2P_COMMANDS_H

#include <stdint.h>

#include "halvex/kvp2p.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KVP2P_ERR_BAD_ANSWER = -102, /* an answer too short or malformed for its record */
    KVP2P_ERR_FILE = -112,       /* a local file could not be written */
    KVP2P_ERR_NO_MEMORY = -113,  /* memory ran out in the library (a list block, a buffer);
                                    the device may have acted on the request */
    KVP2P_ERR_INTERNAL = -114,   /* an unexpected failure inside the library; the device may
                                    have acted on the request */
};

/* The longest answer a list command takes, and the smallest list block. */
#define KVP2P_LIST_ANSWER_MAX 1300
#define KVP2P_LIST_BLOCK_BYTES KVP2P_LIST_ANSWER_MAX

/* ---- Dates and times -------------------------------------------------- */

/* 4 bytes: year u16, month u8, day u8. */
typedef struct kcs_date {
    uint16_t year;
    uint8_t mon;
    uint8_t mday;
} kcs_date;

/* 8 bytes: year u16, month, day, hour, minute, second, one spare byte. */
typedef struct kcs_datetime {
    uint16_t year;
    uint8_t mon;
    uint8_t mday;
    uint8_t hour;
    uint8_t min;
    uint8_t sec;
    uint8_t dummy;
} kcs_datetime;

/* ---- Live video, sound, PTZ and picture ------------------------------- */

/* 8 bytes: two u32 that select a channel and a stream of the device. */
typedef struct kcs_chnvideo {
    uint32_t channel;
    uint32_t stream;
} kcs_chnvideo;

/* 16 bytes: start of live video on media channel 0. */
typedef struct CmdStartVideoReq {
    uint32_t video_channel;
    uint32_t stream_kind;     /* 2 */
    uint16_t stream_selector; /* 101, or the low 16 bits of the stream word */
    uint16_t stream_extra;    /* bits 16-23 of the stream word with selector 101 */
    uint32_t reserved;
} CmdStartVideoReq;

/* 4 bytes: start of live sound on media channel 1 (enable = 1). */
typedef struct CmdStartAudioReq {
    uint32_t enable;
} CmdStartAudioReq;

/* 16 bytes: a pan-tilt-zoom step. */
typedef struct CmdPtzCtrlReq {
    uint32_t reserved0;
    uint32_t code;
    uint32_t value; /* for codes 129, 130 and 131; else 0 */
    uint32_t reserved1;
} CmdPtzCtrlReq;

/* 8 bytes: mains frequency (flag 1 or 0). */
typedef struct CmdSetPowerFreqReq {
    uint32_t channel;
    uint32_t flag;
} CmdSetPowerFreqReq;

/* 12 bytes: picture colours. */
typedef struct CmdSetVideoColorReq {
    uint32_t channel;
    uint32_t stream;
    uint8_t brightness;
    uint8_t contrast;
    uint8_t saturation;
    uint8_t hue;
} CmdSetVideoColorReq;

/* 4 bytes (answer): the colour word. */
typedef struct kcs_video_color {
    uint32_t color;
} kcs_video_color;

/* 10 bytes (answer): the device's video parameters, passed through. */
typedef struct kcs_video_param {
    uint8_t bytes[10];
} kcs_video_param;

/* 20 bytes: one video-parameter entry. The control reads the four bytes and
 * three u16 values; the rest is the device's. Also the record of the older
 * set command (CmdSetVideoParameterReq). */
typedef struct kcs_video_param_new {
    uint8_t small[4];
    uint16_t wide[3];
    uint8_t rest[10];
} kcs_video_param_new;
typedef kcs_video_param_new CmdSetVideoParameterReq;

#define KVP2P_VIDEO_PARAMS_MAX ((KVP2P_LIST_ANSWER_MAX - 4) / 20)
/* List answer: count, then 20-byte entries. */
typedef struct CmdListVideoPara {
    int32_t count;
    kcs_video_param_new entries[KVP2P_VIDEO_PARAMS_MAX];
} CmdListVideoPara;

/* ---- Device information and network ----------------------------------- */

/* 168 bytes (answer): seven texts of 20, 20, 20, 20, 32, 20 and 20 bytes,
 * then four i32, as the device fills them. */
typedef struct CmdGetBaseInfo {
    char text0[20];
    char text1[20];
    char text2[20];
    char text3[20];
    char text4[32];
    char text5[20];
    char text6[20];
    int32_t value[4];
} CmdGetBaseInfo;
typedef CmdGetBaseInfo CmdGetBaseInfo_NEW;

/* 144 bytes, passed through. */
typedef struct CmdKVInfo {
    uint8_t bytes[144];
} CmdKVInfo;

/* 4 bytes (answer). */
typedef struct KVDeviceState {
    int32_t state;
} KVDeviceState;

/* 86 bytes. */
typedef struct KVNetInfo {
    uint16_t IpType;  /* 0 fixed address, 1 DHCP */
    uint16_t DnsType; /* 0 set by hand, 1 from DHCP */
    char cIp[16];
    char cNetMask[16];
    char cGateway[16];
    char cMDns[16];
    char cSDns[16];
    uint16_t chttpPort;
} KVNetInfo;

/* 300 bytes. */
typedef struct KVMailInfo {
    char RvrAdr[48];
    char SvrAdr[48];
    char Uname[48];
    char Upwd[48];
    char SendAdr[48];
    int32_t port;
    int32_t Authenticate;
    int32_t EncryptionType;
    char reserved[48];
} KVMailInfo;

/* 64 bytes. */
typedef struct KVOSDInfo {
    uint16_t NeedDate;
    uint16_t NeedDevName;
    int32_t DataPos;
    int32_t DevNamePos;
    char OtherInfo[48];
    int32_t OtherPos;
} KVOSDInfo;

/* 4 bytes: 0 restart the device, 1 restore its factory settings. */
typedef struct KVInitSet {
    int32_t value;
} KVInitSet;

/* 124 bytes. */
typedef struct KVTimeInfo {
    kcs_datetime nowTime;
    int32_t timeMode; /* 2 set by hand, 4 from a time server */
    int32_t timeArea;
    kcs_datetime SetTime;
    char server[48];
    int32_t Interval;
    char gmtInf[48];
} KVTimeInfo;

/* 68 bytes: the device's Wi-Fi client settings. */
typedef struct _tagWifiSetting {
    char ssid[32];
    char key[32];
    uint32_t security;
} _tagWifiSetting;

/* 152 bytes: access-point Wi-Fi, passed through. */
typedef struct AP_Wifi {
    uint8_t bytes[152];
} AP_Wifi;

/* The access-point list: a buffer whose capacity the caller gives. */
typedef struct CmdListWifiApResp CmdListWifiApResp;

/* ---- Log -------------------------------------------------------------- */

/* 24 bytes: the log search condition. */
typedef struct KVSearchLOGInf {
    kcs_datetime from;
    kcs_datetime to;
    int32_t reserved; /* 0 */
    int32_t kind;     /* log kind, -1 for none chosen */
} KVSearchLOGInf;

/* 136 bytes: one log entry. */
typedef struct KVLogInf {
    kcs_datetime time;
    int32_t type;
    int32_t chn;
    char description[120];
} KVLogInf;

#define KVP2P_LOG_ENTRIES_MAX ((KVP2P_LIST_ANSWER_MAX - 4) / 136)
/* List answer: num, then 136-byte entries. */
typedef struct KVGetLogInfList {
    int32_t num;
    KVLogInf entries[KVP2P_LOG_ENTRIES_MAX];
} KVGetLogInfList;

/* ---- Alarm detection -------------------------------------------------- */

/* 28 bytes: one time plan of a detection record. */
typedef struct KVDetectionTime {
    uint8_t fromhour;
    uint8_t frommin;
    uint8_t tohour;
    uint8_t tomin;
} KVDetectionTime;
#define KVP2P_PLAN_ENTRIES 5
typedef struct KVTimePlan {
    int32_t weekInf;
    int32_t num; /* valid entries, at most KVP2P_PLAN_ENTRIES */
    KVDetectionTime entries[KVP2P_PLAN_ENTRIES];
} KVTimePlan;

/* The detection records are a fixed part whose last word counts the time
 * plans that follow it on the wire (28 bytes each). A set request carries the
 * fixed part and the counted plans; the count is capped at the plans a list
 * answer can hold, which is also what the records below have room for. */
#define KVP2P_TIME_PLAN_BYTES 28
#define KVP2P_MOTION_FIXED_BYTES 52
#define KVP2P_SOUND_FIXED_BYTES 60
#define KVP2P_I2O_FIXED_BYTES 16
#define KVP2P_MOTION_PLANS_MAX \
    ((KVP2P_LIST_ANSWER_MAX - KVP2P_MOTION_FIXED_BYTES) / KVP2P_TIME_PLAN_BYTES)
#define KVP2P_SOUND_PLANS_MAX \
    ((KVP2P_LIST_ANSWER_MAX - KVP2P_SOUND_FIXED_BYTES) / KVP2P_TIME_PLAN_BYTES)
#define KVP2P_I2O_PLANS_MAX \
    ((KVP2P_LIST_ANSWER_MAX - KVP2P_I2O_FIXED_BYTES) / KVP2P_TIME_PLAN_BYTES)

#define KVP2P_MOTION_AREAS 5
typedef struct KVAlarmArea {
    int32_t sen;
    uint8_t startx;
    uint8_t starty;
    uint8_t Height;
    uint8_t Width;
} KVAlarmArea;

/* 52 bytes + 28 per time plan. */
typedef struct KVMotionDetection {
    uint8_t OpenIt;
    uint8_t chn;
    uint8_t emailNotification;
    uint8_t triggerOutput;
    uint16_t areaResolutionType;
    uint16_t areanum; /* valid areas, at most KVP2P_MOTION_AREAS */
    KVAlarmArea areas[KVP2P_MOTION_AREAS];
    int32_t timenum;
    KVTimePlan plans[KVP2P_MOTION_PLANS_MAX];
} KVMotionDetection;

/* 60 bytes + 28 per time plan. */
typedef struct KVSoundDetection {
    uint8_t OpenIt;
    uint8_t chn;
    uint8_t emailNotification;
    uint8_t triggerOutput;
    int32_t sen;
    char reserved[48];
    int32_t num;
    KVTimePlan plans[KVP2P_SOUND_PLANS_MAX];
} KVSoundDetection;

/* 16 bytes + 28 per time plan. */
typedef struct KVI2ODetection {
    uint8_t OpenInputDetection;
    uint8_t Inputchn;
    uint8_t InputElectricityLevel;
    uint8_t OpenOutputDetection;
    uint8_t OutPutType;
    uint8_t OutPutTime;
    uint8_t LinkageEmailNotification;
    uint8_t LinkageNeedPic;
    uint8_t LinkagetriggerOutput;
    uint8_t LinkagePTZchn;
    uint8_t LinkagePTZPreset;
    uint8_t LinkagePTZPos;
    int32_t num;
    KVTimePlan plans[KVP2P_I2O_PLANS_MAX];
} KVI2ODetection;

/* 8 bytes. */
typedef struct CoverDetection {
    uint16_t OpenCoverDetection;
    uint16_t chn;
    int32_t sen;
} CoverDetection;

/* 52 bytes. */
typedef struct TimingCaptureDetection {
    uint8_t OpenTimingCapture;
    uint8_t chn;
    uint8_t Interval;
    uint8_t emailNotification;
    char reserved[48];
} TimingCaptureDetection;

/* 56 bytes. */
typedef struct TimingRecordDetection {
    uint16_t OpenTimingRecord;
    uint16_t chn;
    int32_t PackingTime;
    char reserved[48];
} TimingRecordDetection;

/* 8 bytes: alarm switches and levels. */
typedef struct CloudAlarm {
    uint8_t IsOpenMotionDetection;
    uint8_t MontionDetectionLevel;
    uint8_t IsOpenSoundDetection;
    uint8_t SoundDetectionLevel;
    uint8_t IsOpenI2ODetection;
    uint8_t I2ODetectionLevel;
    uint8_t IsOpenOther;
    uint8_t OtherDetectionLevel;
} CloudAlarm;

/* ---- Recordings on the device ----------------------------------------- */

#define KVP2P_RECORD_DAYS_MAX ((KVP2P_LIST_ANSWER_MAX - 4) / 4)
/* List answer: count, then the days that hold recordings. Copied as the
 * device sent it: `count` is the device's word unchanged, so a reader
 * clamps it to the days that came: 0 to (length - 4) / 4, which is never
 * more than KVP2P_RECORD_DAYS_MAX. */
typedef struct CmdListDateResp {
    int32_t count;
    kcs_date dates[KVP2P_RECORD_DAYS_MAX];
} CmdListDateResp;

/* 200 bytes (answer): the recording map of one day, passed through. */
typedef struct kcs_videotimemap {
    uint8_t bytes[200];
} kcs_videotimemap;

/* 20 bytes (answer), passed through. */
typedef struct kcs_videotimemap1 {
    uint8_t bytes[20];
} kcs_videotimemap1;

/* 12 bytes, passed through. */
typedef struct CmdListDateTime_NEW {
    uint8_t bytes[12];
} CmdListDateTime_NEW;

/* 20 bytes: the older record search; its answer is passed through whole. */
typedef struct GetSearchRecordReq {
    uint8_t bytes[20];
} GetSearchRecordReq;
typedef struct CmdListSearchReocrd {
    uint8_t bytes[KVP2P_LIST_ANSWER_MAX];
} CmdListSearchReocrd;

/* 20 bytes: one recording found, and the request that plays it back. */
typedef struct CmdPlayBackReq {
    uint32_t device_word[2]; /* the device's own */
    uint16_t year;
    uint8_t mon;
    uint8_t mday;
    uint8_t hour;
    uint8_t min;
    uint8_t sec;
    uint8_t spare;
    int32_t duration; /* seconds */
} CmdPlayBackReq;

/* 32 bytes: record search by time. */
typedef struct CmdSearchRecordReq {
    int32_t record_count; /* records wanted on this page */
    int32_t page;         /* from 1 */
    uint16_t new_search;  /* 1 when the criteria changed */
    uint16_t channel;     /* 0-based, 1000 = all */
    int32_t record_type;  /* 0 all, 1 alarm, 2 normal */
    kcs_datetime begin;
    kcs_datetime end;
} CmdSearchRecordReq;

#define KVP2P_SEARCH_RECORDS_MAX ((KVP2P_LIST_ANSWER_MAX - 12) / 20)
/* List answer: total, first, count, then the recordings. */
typedef struct CmdGetListSearchReocrdResp {
    int32_t total;
    int32_t first;
    int32_t count;
    CmdPlayBackReq entries[KVP2P_SEARCH_RECORDS_MAX];
} CmdGetListSearchReocrdResp;

/* 48 bytes: one SD-card recording plan. */
typedef struct RecordPlanEntry {
    int32_t channel;
    int32_t state; /* 3 on, 4 off */
    uint8_t begin_hour;
    uint8_t begin_min;
    uint8_t begin_sec;
    uint8_t pad0;
    uint8_t end_hour;
    uint8_t end_min;
    uint8_t end_sec;
    uint8_t pad1;
    int32_t day_count; /* valid entries of week_days; in a list answer as the
                          device sent it: read at most 7 (and none below 0) */
    int32_t week_days[7];
} RecordPlanEntry;

#define KVP2P_SET_RECORD_PLANS 5
/* 244 bytes: the recording plans of a channel, as set. */
typedef struct CmdSetRecordPlanListResp {
    int32_t count;
    RecordPlanEntry plans[KVP2P_SET_RECORD_PLANS];
} CmdSetRecordPlanListResp;

#define KVP2P_RECORD_PLANS_MAX ((KVP2P_LIST_ANSWER_MAX - 4) / 48)
/* List answer: count, then 48-byte plans. */
typedef struct CmdGetRecordPlanListResp {
    int32_t count;
    RecordPlanEntry plans[KVP2P_RECORD_PLANS_MAX];
} CmdGetRecordPlanListResp;

/* 4-byte values passed by pointer. */
typedef int32_t EnumRateTimes;
typedef int32_t EnumVideoType;

/* ---- Functions ---------------------------------------------------------
 * Code, request and answer in brackets. Time-out 8000 ms unless given. */

/* [48; none; list] The days that hold recordings. */
KVP2P_API int KVP2pCmdGetDateList(P2pConnection* conn, CmdListDateResp** list,
                                  unsigned int* length);
/* [258] */
KVP2P_API int KVP2pCmdReboot(P2pConnection* conn);
/* [259] */
KVP2P_API int KVP2pCmdUpdateFW(P2pConnection* conn);
/* [272; 16] Live video on media channel 0. */
KVP2P_API int KVP2pCmdStartLiveVideo(P2pConnection* conn, const CmdStartVideoReq* req);
/* [273] */
KVP2P_API int KVP2pCmdStopLiveVideo(P2pConnection* conn);
/* [274; 4] Live sound on media channel 1. */
KVP2P_API int KVP2pCmdStartLiveAudio(P2pConnection* conn, const CmdStartAudioReq* req);
/* [275] */
KVP2P_API int KVP2pCmdStopLiveAudio(P2pConnection* conn);
/* [276; 8] A key frame soon; waits 500 ms. */
KVP2P_API int KVP2pCmdRequestIFrame(P2pConnection* conn, const kcs_chnvideo* req);
/* [277; 16] Sent without waiting for an answer. */
KVP2P_API void KVP2pCmdPTZControl(P2pConnection* conn, const CmdPtzCtrlReq* req);
/* [286; 4 (0); 4] */
KVP2P_API int KVP2pCmdGetPowerFreq(P2pConnection* conn, int* value);
/* [287; 8] */
KVP2P_API int KVP2pCmdSetPowerFreq(P2pConnection* conn, const CmdSetPowerFreqReq* req);
/* [288; 8; 10 fills] */
KVP2P_API int KVP2pCmdGetVideoParam(P2pConnection* conn, const kcs_chnvideo* req,
                                    kcs_video_param* answer);
/* [289; 20] */
KVP2P_API int KVP2pCmdSetVideoParam(P2pConnection* conn, const CmdSetVideoParameterReq* req);
/* [290; 8; 4 fills] */
KVP2P_API int KVP2pCmdGetVideoColor(P2pConnection* conn, const kcs_chnvideo* req,
                                    kcs_video_color* answer);
/* [291; 12] */
KVP2P_API int KVP2pCmdSetVideoColor(P2pConnection* conn, const CmdSetVideoColorReq* req);
/* [305; 4 (the date); 200 fills] */
KVP2P_API int KVP2pCmdGetTimeMap(P2pConnection* conn, kcs_date date, kcs_videotimemap* map);
/* [308; 4] */
KVP2P_API int KVP2pCmdSetXRate(P2pConnection* conn, int rate);
/* [309; 4] */
KVP2P_API int KVP2pCmdPauseOrContinue(P2pConnection* conn, int value);
/* [310] */
KVP2P_API int KVP2pCmdTerminatePlayback(P2pConnection* conn);
/* [311; 8 ({0, 100}); JPEG in chunks] The device's picture into `file`
 * (created at the first chunk, replaced if it exists). Only chunks of this
 * request are written. A failure removes the file and returns: the negative
 * result of the send; 105 when the link ends or a chunk does not come within
 * 8000 ms; the device status; KVP2P_ERR_FILE when the file cannot be
 * written. */
KVP2P_API int KVP2pCmdSnapshot(P2pConnection* conn, const char* file);
/* [321; none; up to *length bytes into list] `*length` gives the capacity and
 * receives the bytes stored. Waits 16000 ms. */
KVP2P_API int KVP2pCmdListWifiAp(P2pConnection* conn, CmdListWifiApResp* list,
                                 unsigned int* length);
/* [322; none; 68 fills] */
KVP2P_API int KVP2pCmdGetWifi(P2pConnection* conn, _tagWifiSetting* wifi);
/* [323; 68] Waits 32000 ms. */
KVP2P_API int KVP2pCmdSetWifi(P2pConnection* conn, const _tagWifiSetting* wifi);
/* [324; 4 (selector); 4] */
KVP2P_API int KVP2pCmdGetRotation(P2pConnection* conn, int selector, int* value);
/* [325; 8 (both values in order)] */
KVP2P_API int KVP2pCmdSetRotation(P2pConnection* conn, int selector, int value);
/* [326; the text and its NUL] */
KVP2P_API int KVP2pCmdChangePassword(P2pConnection* conn, const char* password);
/* [327; none; 168 fills] */
KVP2P_API int KVP2pCmdGetBaseInfo(P2pConnection* conn, CmdGetBaseInfo* info);
/* [328; 144] */
KVP2P_API int KVP2pCmdSetKvInfo(P2pConnection* conn, const CmdKVInfo* info);
/* [329; 4; 4] A four-byte query, four bytes back, both passed through. */
KVP2P_API int KVP2pCmdGetDefault(P2pConnection* conn, const void* request, void* answer);
/* [336; 20; list passed through] */
KVP2P_API int KVP2pCmdSearchRecord(P2pConnection* conn, GetSearchRecordReq* req,
                                   CmdListSearchReocrd** list, unsigned int* length);
/* [337; 4 (the date); 20 fills] */
KVP2P_API int KVP2pCmdGetTimeMap_NEW(P2pConnection* conn, kcs_date date, kcs_videotimemap1* map);
/* [338; none; 168 fills] */
KVP2P_API int KVP2pCmdGetBaseInfoNew(P2pConnection* conn, CmdGetBaseInfo_NEW* info);
/* [339; 20] */
KVP2P_API int KVP2pCmdSetVideoParamNew(P2pConnection* conn, const kcs_video_param_new* param);
/* [340; none; list] */
KVP2P_API int KVP2pCmdGetVideoParamNew(P2pConnection* conn, CmdListVideoPara** list,
                                       unsigned int* length);
/* [341; 12] */
KVP2P_API int KVP2pCmdLocateAndPlay_NEW(P2pConnection* conn, const CmdListDateTime_NEW* at);
/* [342; 4] */
KVP2P_API int KVP2pCmdPlaybackSelect(P2pConnection* conn, int value);
/* [512; none; 300 fills] */
KVP2P_API int KVP2pCmdGetMailInfo(P2pConnection* conn, KVMailInfo* info);
/* [513; 300] */
KVP2P_API int KVP2pCmdSetMailInfo(P2pConnection* conn, const KVMailInfo* info);
/* [514; none; 64 fills] */
KVP2P_API int KVP2pCmdGetOSDInfo(P2pConnection* conn, KVOSDInfo* info);
/* [515; 64] */
KVP2P_API int KVP2pCmdSetOSDInfo(P2pConnection* conn, const KVOSDInfo* info);
/* [516; none; 86 fills] */
KVP2P_API int KVP2pCmdGetNetInfo(P2pConnection* conn, KVNetInfo* info);
/* [517; 86] */
KVP2P_API int KVP2pCmdSetNetInfo(P2pConnection* conn, const KVNetInfo* info);
/* [518; 4] Waits 24000 ms. */
KVP2P_API int KVP2pCmdSetInitInfo(P2pConnection* conn, const KVInitSet* init);
/* [519; none; 124 fills] */
KVP2P_API int KVP2pCmdGetTimeInfo(P2pConnection* conn, KVTimeInfo* info);
/* [520; 124] */
KVP2P_API int KVP2pCmdSetTimeInfo(P2pConnection* conn, const KVTimeInfo* info);
/* [521; 24; list] */
KVP2P_API int KVP2pCmdGetLogInfo(P2pConnection* conn, KVSearchLOGInf* condition,
                                 KVGetLogInfList** list, unsigned int* length);
/* [523; none; list] Area count capped at 5, plan entry counts at 5. */
KVP2P_API int KVP2pCmdGetMotionInfo(P2pConnection* conn, KVMotionDetection** record,
                                    unsigned int* length);
/* [524; 52 + 28 x timenum (capped)] */
KVP2P_API int KVP2pCmdSetMotionInfo(P2pConnection* conn, const KVMotionDetection* record);
/* [528; none; list] */
KVP2P_API int KVP2pCmdGetI2OInfo(P2pConnection* conn, KVI2ODetection** record,
                                 unsigned int* length);
/* [529; 16 + 28 x num (capped)] */
KVP2P_API int KVP2pCmdSetI2OInfo(P2pConnection* conn, const KVI2ODetection* record);
/* [530; none; 8 fills] */
KVP2P_API int KVP2pCmdGetCoverDetectionInfo(P2pConnection* conn, CoverDetection* info);
/* [531; 8] */
KVP2P_API int KVP2pCmdSetCoverDetectionInfo(P2pConnection* conn, const CoverDetection* info);
/* [532; none; 52 fills] */
KVP2P_API int KVP2pCmdGetTimingCaptureInfo(P2pConnection* conn, TimingCaptureDetection* info);
/* [533; 52] */
KVP2P_API int KVP2pCmdSetTimingCaptureInfo(P2pConnection* conn, const TimingCaptureDetection* info);
/* [534; none; 56 fills] */
KVP2P_API int KVP2pCmdGetTimingRecordInfo(P2pConnection* conn, TimingRecordDetection* info);
/* [535; 56] */
KVP2P_API int KVP2pCmdSetTimingRecordInfo(P2pConnection* conn, const TimingRecordDetection* info);
/* [536; none; list] */
KVP2P_API int KVP2pCmdGetSoundDetectionInfo(P2pConnection* conn, KVSoundDetection** record,
                                            unsigned int* length);
/* [537; 60 + 28 x num (capped)] */
KVP2P_API int KVP2pCmdSetSoundDetectionInfo(P2pConnection* conn, const KVSoundDetection* record);
/* [544; none; 4 fills] */
KVP2P_API int KVP2pCmdGetDevState(P2pConnection* conn, KVDeviceState* state);
/* [545; 152] */
KVP2P_API int KVP2pCmdSetAPWifi(P2pConnection* conn, const AP_Wifi* wifi);
/* [560; 4 (0); 4] */
KVP2P_API int KVP2pCmdGetSences(P2pConnection* conn, int* scene);
/* [561; 4] */
KVP2P_API int KVP2pCmdSetSences(P2pConnection* conn, int* scene);
/* [562; none; 8 fills] */
KVP2P_API int KVP2pCmdGetCloudAlarmInfo(P2pConnection* conn, CloudAlarm* info);
/* [563; 8] */
KVP2P_API int KVP2pCmdSetCloudAlarmInfo(P2pConnection* conn, const CloudAlarm* info);
/* [769; 32; list] */
KVP2P_API int KVP2pGetRecordlListByTime(P2pConnection* conn, const CmdSearchRecordReq* req,
                                        CmdGetListSearchReocrdResp** list, unsigned int* length);
/* [770; 8] Playback from a time. */
KVP2P_API int KVP2pCmdLocateAndPlay(P2pConnection* conn, const kcs_datetime* at);
/* [770; 20] Playback of a recording on media channels 2 and 3. */
KVP2P_API int KVP2pPlayBackVideo(P2pConnection* conn, const CmdPlayBackReq* req);
/* [772; 4] */
KVP2P_API int KVP2pSetPlayRate(P2pConnection* conn, EnumRateTimes* rate);
/* [773; 4] 0 pause, 1 resume. */
KVP2P_API int KVP2pPauseOrRePlayVideo(P2pConnection* conn, EnumVideoType* type);
/* [774; 20] */
KVP2P_API int KVP2pTerminatePlayBack(P2pConnection* conn, const CmdPlayBackReq* req);
/* [775; 244] A null record returns 1 and sends nothing. */
KVP2P_API int KVP2pSetRecordInf(P2pConnection* conn, CmdSetRecordPlanListResp* plans);
/* [776; 4 (the channel); list] */
KVP2P_API int KVP2pGetRecordInf(P2pConnection* conn, int channel, CmdGetRecordPlanListResp** list,
                                unsigned int* length);
/* [777] Formats the SD card. Waits 24000 ms. */
KVP2P_API int KVP2pSetSDKFormat(P2pConnection* conn);
/* [780; 20] */
KVP2P_API int KVP2pPlayBackSelectTime(P2pConnection* conn, const CmdPlayBackReq* req);

#ifdef __cplusplus
}
#endif

#endif /* HALVEX_KVP2P_COMMANDS_H */
