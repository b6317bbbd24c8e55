/* The camera network library's configuration commands: one get and one set
   per device setting, PTZ control, the RS-485 relay, users, recordings on the
   device, presets and cruise routes, snapshots and reboot.

   Every function runs on a connection made with CTPCreateConn and connected
   with CTPConnect (see zandor_ctp.h) and returns a result code: 0 success, 1 to
   17 and 1001 to 1107 the library's own, any other value the device's reply
   code. Before anything is sent a function checks what its comment names:
     connected      the connection must be connected (else 13)
     config rights  the login rights must include configuration (else 7)
     user rights    the login rights must include user management (else 7)
     channel        below the device's video channel count (else 1002)
     input/output   below the device's alarm input/output count (else 1002)
     wireless       the device has a wireless NIC (else 1001)
     not a hub      the connection is not a proxy hub (else 1001)
     socket         the command socket is open (else 13)
   Records are the caller's, read or written only during the call. Text fields
   are NUL-terminated; a get stores at most size - 1 characters. A text that
   a set formats into a command must be terminated inside its field and must
   hold no CR, LF or NUL and no unbalanced double quote (a value the command
   wraps in quotes on a one-line command holds no double quote at all, and an
   unquoted value there holds no white space and does not start with "-");
   otherwise the set sends nothing and returns 1002. A handle the library does
   not hold gives 15. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "zandor/zandor_ctp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Schedules -------------------------------------------------------- */

enum { kScheduleMaxRanges = 10 };

typedef struct ScheduleRange {
    uint8_t start_hour;
    uint8_t start_minute;
    uint8_t start_second;
    uint8_t end_hour;
    uint8_t end_minute;
    uint8_t end_second;
} ScheduleRange;

/* A weekly schedule, as the text "+ 127; 0x7F; 08:00:00-12:00:00, ..." that
   the "ts" keys carry. */
typedef struct ScheduleRecord {
    uint16_t enabled;                         /* 1: "+", 0: "_" */
    uint16_t number;                          /* the number after the sign */
    uint32_t mask;                            /* present only when the number is not 0 */
    uint32_t range_count;                     /* 0 to 10 */
    ScheduleRange ranges[kScheduleMaxRanges]; /* entries beyond the count are zero */
} ScheduleRecord;

enum { kCtpMaxSchedules = 16 };

/* ---- Video and audio -------------------------------------------------- */

typedef struct CtpVChnInfo {
    char name[40];          /* "cname" */
    int32_t active;         /* "active" */
    int32_t resolution;     /* "cif" */
    int32_t sub_enabled;    /* "suben" */
    int32_t sub_resolution; /* "cifsub"; -1 when the reply lacks it */
    int32_t norm;           /* "norm" */
    int32_t audio_input;    /* "chnai" */
} CtpVChnInfo;

typedef struct CtpVChnInfo2 {
    char name[40];         /* "cname" */
    int32_t valid;         /* set to 1 by the get; not sent */
    int32_t norm;          /* "norm" */
    int32_t audio_channel; /* "achn" */
} CtpVChnInfo2;

typedef struct CtpAChnInfo {
    int32_t sample_bits; /* "smpbit" */
    int32_t sample_rate; /* "smprate" */
    int32_t encoding;    /* "encode" */
} CtpAChnInfo;

typedef struct CtpVEncParam {
    int32_t stream;       /* "sub"; input of the get: the stream to read */
    int32_t frame_mode;   /* "fmode" */
    int32_t bit_rate;     /* "bps" */
    int32_t frame_rate;   /* "fps" */
    int32_t key_interval; /* "gop" */
    int32_t quality;      /* "quality" */
} CtpVEncParam;

typedef struct CtpVEncParam2 {
    int32_t stream;          /* "sub"; input of the get */
    int32_t encoder;         /* "encoder" */
    int32_t resolution;      /* "res" */
    int32_t frame_mode;      /* "fmode" */
    int32_t bit_rate;        /* "bps" */
    int32_t frame_rate;      /* "fps" */
    int32_t key_interval;    /* "gop" */
    int32_t quality;         /* "quality" */
    int32_t resolution_mask; /* "res_mask" */
    int32_t max_frame_rate;  /* "max_fps" */
} CtpVEncParam2;

typedef struct CtpVideoColor {
    int32_t brightness;  /* "lum" */
    int32_t contrast;    /* "cst" */
    int32_t saturation;  /* "sat" */
    int32_t hue;         /* "hue" */
    int32_t exposure;    /* "aec" (the set sends "-agc" before "-aec") */
    int32_t gain;        /* "agc" */
    int32_t environment; /* "env" */
} CtpVideoColor;

typedef struct CtpChnOsd {
    int32_t name_shown;      /* "chibl" */
    int32_t name_colour;     /* "chifg" */
    int32_t name_position;   /* "chilc" */
    int32_t status_shown;    /* "stibl" */
    int32_t status_colour;   /* "stifg" */
    int32_t status_position; /* "stilc" */
    int32_t time_shown;      /* "tmibl" */
    int32_t time_colour;     /* "tmifg" */
    int32_t time_position;   /* "tmilc" */
    int32_t time_format;     /* "tmifm"; not sent */
    int32_t text_shown;      /* "ctibl" */
    int32_t text_colour;     /* "ctifg" */
    int32_t text_position;   /* "ctilc" */
    char text[40];           /* "ctitx" */
} CtpChnOsd;

typedef struct CtpVideoMask {
    int32_t enabled; /* "maskbl" */
    int32_t x;       /* "derx" */
    int32_t y;       /* "dery" */
    int32_t width;   /* "derw" */
    int32_t height;  /* "derh" */
    int32_t colour;  /* "mcolor"; a get stores at most 6 */
} CtpVideoMask;

/* ---- Alarms and detection --------------------------------------------- */

typedef struct CtpAlarmInInfo {
    char name[40];                              /* "name" */
    int32_t deal_mode;                          /* "dealmode" */
    int32_t ptz_mode;                           /* "ptzmode" */
    int32_t preset_line;                        /* "posline"; sent when the PTZ mode is above 0 */
    int32_t video_input;                        /* "chnvi" */
    int32_t tape_channel;                       /* "tapech" */
    int32_t schedule_count;                     /* 0 to 16 */
    ScheduleRecord schedules[kCtpMaxSchedules]; /* "ts0" to "ts15" */
} CtpAlarmInInfo;

typedef struct CtpAlarmOutInfo {
    char name[40];          /* "name" */
    int32_t trigger;        /* "trig" */
    int32_t duration;       /* "time" */
    int32_t schedule_count; /* 0 to 16 */
    ScheduleRecord schedules[kCtpMaxSchedules];
} CtpAlarmOutInfo;

enum { kCtpMotionAreas = 4 };

typedef struct CtpMotionArea {
    int32_t level;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} CtpMotionArea;

typedef struct CtpMotionDetect {
    int32_t deal_mode;                    /* "dealmode" */
    int32_t record_channel;               /* "recch" */
    int32_t area_count;                   /* 0 to 4 */
    CtpMotionArea areas[kCtpMotionAreas]; /* "rect0" to "rect3" */
    int32_t schedule_count;               /* 0 to 16 */
    ScheduleRecord schedules[kCtpMaxSchedules];
} CtpMotionDetect;

/* ---- PTZ and serial port ---------------------------------------------- */

typedef struct CtpPtzSetting {
    char protocol[32]; /* "proto" */
    int32_t step;      /* "step" */
    int32_t address;   /* "addr" */
    int32_t direction; /* "direction" */
    int32_t baud_rate; /* "bps" */
    int32_t data_bits; /* "data" */
    int32_t stop_bits; /* "stop" */
    int32_t parity;    /* "parity" */
} CtpPtzSetting;

typedef struct CtpSerialSettings {
    int32_t baud_rate;
    int32_t data_bits;
    int32_t stop_bits;
    int32_t parity;
} CtpSerialSettings;

/* A preset or a cruise route. */
typedef struct CtpNameEntry {
    int32_t number;
    char name[32];
} CtpNameEntry;

/* What the PTZ commands once passed as addresses in their 32-bit action and
   parameter words. Every member may be null. */
typedef struct CtpPtzTexts {
    /* Sends the action as this name ("-act <name>"); the numeric action is
       then ignored. */
    const char* action_name;
    /* The "-name" text of actions 29 and 32. */
    const char* name;
    /* For the actions without a fixed form: "-para " followed by `second`
       bytes from here as "%d" joined by ", " when `second` is above 0, else
       by the text here. */
    const uint8_t* data;
} CtpPtzTexts;

/* ---- Network ---------------------------------------------------------- */

typedef struct CtpNicInfo {
    int32_t dhcp;        /* "dhcpen" (0 or 1 after a get) */
    char address[16];    /* "svrip" */
    char netmask[16];    /* "netmask" */
    char gateway[16];    /* "gateway" */
    char mac[32];        /* "mac" */
    int32_t auto_dns;    /* "autodns" (0 or 1; 0 whenever DHCP is 0) */
    char first_dns[16];  /* "mdns" */
    char second_dns[16]; /* "sdns" */
    int32_t ctp_port;    /* "portctp" */
} CtpNicInfo;

/* Wireless settings. Devices of type 10 or less whose software version is
   below "2.2.7" speak the older form: the first word of `authmode` holds
   "wepen" and `key` travels as "wepkey". */
typedef struct CtpWirelessNicInfo {
    int32_t enable;      /* "enable"; 0 switches the wireless interface off */
    char interface[16];  /* "interface" */
    char ssid[48];       /* "ssid" */
    char authmode[24];   /* "authmode" */
    char encryptype[24]; /* "encryptype" */
    char key[48];        /* "key" ("wepkey") */
    int32_t dhcpen;      /* "dhcpen" */
    char svrip[16];      /* "svrip" */
    char netmask[16];    /* "netmask" */
    char gateway[16];    /* "gateway" */
    char mac[32];        /* "mac" */
} CtpWirelessNicInfo;

typedef struct CtpPppoe {
    int32_t enabled;   /* "poeen" */
    char user[48];     /* "poename" */
    char password[24]; /* "poepsw" */
} CtpPppoe;

typedef struct CtpDdns {
    int32_t provider;  /* "ddnssp"; 0 = off */
    char server[48];   /* "ddnsip"; a get stores at most 39 characters */
    int32_t port;      /* "ddnsport" */
    char user[48];     /* "ddnsusr"; a get stores at most 31 characters */
    char password[20]; /* "ddnspsw" */
    char domain[48];   /* "ddn" */
} CtpDdns;

typedef struct CtpSmtp {
    int32_t enabled;   /* "smtpen" */
    char server[64];   /* "smtpip" */
    int32_t port;      /* "smtpport" */
    char user[64];     /* "smtpuser" */
    char password[24]; /* "smtppsw" */
    char sender[64];   /* "smtpfr" */
    char receiver[64]; /* "smtpto" */
} CtpSmtp;

/* ---- Time and recording ------------------------------------------------ */

/* Calendar time in the order of the C library's broken-down time. */
typedef struct CtpCalendarTime {
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;         /* of the month, 1 to 31 */
    int32_t month;       /* 0 to 11 */
    int32_t year;        /* since 1900 */
    int32_t day_of_week; /* 0 after a get */
    int32_t day_of_year; /* 0 after a get */
    int32_t daylight;    /* 0 after a get */
} CtpCalendarTime;

typedef struct CtpTime {
    char location[32];    /* "location" */
    char time_zone[64];   /* "tz" */
    CtpCalendarTime time; /* "time", 12 digits "YYMMDDhhmmss" (2000 to 2099) */
    int32_t ntp_enabled;  /* "ntpen" */
    char ntp_server[50];  /* "ntpserver" */
} CtpTime;

typedef struct CtpRecordGroup {
    char name[60]; /* "schedule" */
    int32_t plan_count;
    ScheduleRecord* plans; /* allocated by CTPGetRecordSetting */
    uint32_t channel_mask; /* "recchn" */
} CtpRecordGroup;

/* After CTPGetRecordSetting the group and plan arrays belong to the library:
   release them with ZKH_FreeRRSResource. */
typedef struct CtpRecordSetting {
    int32_t size_limit;   /* "sizelmt" */
    int32_t time_limit;   /* "timelmt" */
    int32_t alarm_record; /* "alrmtrgrec" */
    int32_t video_stream; /* "vstrm" */
    int32_t group_count;
    CtpRecordGroup* groups;
} CtpRecordSetting;

/* ---- Users and files ---------------------------------------------------- */

typedef struct CtpUserEntry {
    char name[20];
    int32_t rights; /* bit 0 user management, bit 1 configuration */
} CtpUserEntry;

typedef struct CtpFileQuery {
    int32_t channel;
    int32_t from; /* seconds since 1970 */
    int32_t to;
    int32_t flags;
} CtpFileQuery;

/* One line of a listing: "name,a,b,c,d,e" gives name, e, b, a, c. */
typedef struct CtpFileEntry {
    char name[64];
    int32_t sixth;  /* sixth field */
    int32_t start;  /* third field: the recording's start, seconds since 1970 */
    int32_t second; /* second field */
    int32_t fourth; /* fourth field */
} CtpFileEntry;

/* Listing callback: a zero return ends the listing. */
typedef int32_t (*CtpFileListCallback)(const CtpFileEntry* entry, void* context);

/* ---- Gets ---------------------------------------------------------------- */

/* connected */
ZANDOR_API int32_t CTPGetVChnInfo(CtpConnection* conn, int32_t channel, CtpVChnInfo* info);
/* connected */
ZANDOR_API int32_t CTPGetVChnInfo2(CtpConnection* conn, int32_t channel, CtpVChnInfo2* info);
ZANDOR_API int32_t CTPGetAChnInfo(CtpConnection* conn, int32_t channel, CtpAChnInfo* info);
/* channel; `param->stream` chooses the stream */
ZANDOR_API int32_t CTPGetVEncParam(CtpConnection* conn, int32_t channel, CtpVEncParam* param);
ZANDOR_API int32_t CTPGetVEncParam2(CtpConnection* conn, int32_t channel, CtpVEncParam2* param);
/* channel */
ZANDOR_API int32_t CTPGetVideoColor(CtpConnection* conn, int32_t channel, CtpVideoColor* color);
ZANDOR_API int32_t CTPGetChnOsd(CtpConnection* conn, int32_t channel, CtpChnOsd* osd);
ZANDOR_API int32_t CTPGetVideoMask(CtpConnection* conn, int32_t channel, CtpVideoMask* mask);
/* input */
ZANDOR_API int32_t CTPGetAlarmInChnInfo(CtpConnection* conn, int32_t index, CtpAlarmInInfo* info);
/* output */
ZANDOR_API int32_t CTPGetAlarmOutChnInfo(CtpConnection* conn, int32_t index, CtpAlarmOutInfo* info);
/* channel */
ZANDOR_API int32_t CTPGetChnMD(CtpConnection* conn, int32_t channel, CtpMotionDetect* md);
ZANDOR_API int32_t CTPGetPtzSetting(CtpConnection* conn, int32_t channel, CtpPtzSetting* ptz);
ZANDOR_API int32_t CTPGetNICInfo(CtpConnection* conn, CtpNicInfo* nic);
/* wireless */
ZANDOR_API int32_t CTPGetWirelessNICInfo(CtpConnection* conn, CtpWirelessNicInfo* wnic);
ZANDOR_API int32_t CTPGetPPPoEParam(CtpConnection* conn, CtpPppoe* pppoe);
ZANDOR_API int32_t CTPGetDDNS(CtpConnection* conn, CtpDdns* ddns);
ZANDOR_API int32_t CTPGetSMTP(CtpConnection* conn, CtpSmtp* smtp);
ZANDOR_API int32_t CTPGetTime(CtpConnection* conn, CtpTime* time);
/* Allocates the group and plan arrays; release them with ZKH_FreeRRSResource. */
ZANDOR_API int32_t CTPGetRecordSetting(CtpConnection* conn, CtpRecordSetting* setting);
/* Frees the arrays of a CTPGetRecordSetting and sets the group count to 0. */
ZANDOR_API int32_t ZKH_FreeRRSResource(CtpRecordSetting* setting);

/* ---- Sets ---------------------------------------------------------------- */

/* connected, config rights */
ZANDOR_API int32_t CTPSetVChnInfo(CtpConnection* conn, int32_t channel, const CtpVChnInfo* info);
ZANDOR_API int32_t CTPSetVChnInfo2(CtpConnection* conn, int32_t channel, const CtpVChnInfo2* info);
/* connected, config rights, channel */
ZANDOR_API int32_t CTPSetVEncParam(CtpConnection* conn, int32_t channel, const CtpVEncParam* param);
ZANDOR_API int32_t CTPSetVEncParam2(CtpConnection* conn, int32_t channel,
                                    const CtpVEncParam2* param);
ZANDOR_API int32_t CTPSetVideoColor(CtpConnection* conn, int32_t channel,
                                    const CtpVideoColor* color);
ZANDOR_API int32_t CTPSetChnOsd(CtpConnection* conn, int32_t channel, const CtpChnOsd* osd);
ZANDOR_API int32_t CTPSetVideoMask(CtpConnection* conn, int32_t channel, const CtpVideoMask* mask);
/* connected, config rights, input */
ZANDOR_API int32_t CTPSetAlarmInChnInfo(CtpConnection* conn, int32_t index,
                                        const CtpAlarmInInfo* info);
/* connected, config rights, output */
ZANDOR_API int32_t CTPSetAlarmOutChnInfo(CtpConnection* conn, int32_t index,
                                         const CtpAlarmOutInfo* info);
/* connected, config rights */
ZANDOR_API int32_t CTPSetChnMD(CtpConnection* conn, int32_t channel, const CtpMotionDetect* md);
ZANDOR_API int32_t CTPSetPtzSetting(CtpConnection* conn, int32_t channel, const CtpPtzSetting* ptz);
/* connected, config rights; without DHCP the address's last number must be 1
   to 254 and its first not 0, 127 or 214 to 239, and automatic DNS needs
   DHCP (else 1002). */
ZANDOR_API int32_t CTPSetNICInfo(CtpConnection* conn, const CtpNicInfo* nic);
/* connected, config rights, wireless */
ZANDOR_API int32_t CTPSetWirelessNICInfo(CtpConnection* conn, const CtpWirelessNicInfo* wnic);
/* connected, config rights */
ZANDOR_API int32_t CTPSetPPPoEParam(CtpConnection* conn, const CtpPppoe* pppoe);
ZANDOR_API int32_t CTPSetDDNS(CtpConnection* conn, const CtpDdns* ddns);
ZANDOR_API int32_t CTPSetSMTP(CtpConnection* conn, const CtpSmtp* smtp);
/* The calendar time must fall in 2000 to 2099 with every field in range. */
ZANDOR_API int32_t CTPSetTime(CtpConnection* conn, const CtpTime* time);
ZANDOR_API int32_t CTPSetRecordSetting(CtpConnection* conn, const CtpRecordSetting* setting);
/* not a hub, connected, config rights */
ZANDOR_API int32_t CTPSetServerName(CtpConnection* conn, const char* name);

/* ---- Device commands --------------------------------------------------- */

/* config rights: "restart -obj app" */
ZANDOR_API int32_t CTPReboot(CtpConnection* conn);
ZANDOR_API int32_t CTPSignalOut(CtpConnection* conn, int32_t output);
/* Writes the picture of `channel` (main stream) to `path`; a reply without
   body creates no file. 1106 when the file cannot be written. */
ZANDOR_API int32_t CTPSnapshot(CtpConnection* conn, int32_t channel, const char* path);

/* connected, user rights. `*users` receives an array of `*count` entries
   allocated with malloc (the caller releases it with free), or null and 0
   when the reply names no user. */
ZANDOR_API int32_t CTPListUser(CtpConnection* conn, CtpUserEntry** users, int32_t* count);
/* connected, user rights; user and password hold no ":" */
ZANDOR_API int32_t CTPAddUser(CtpConnection* conn, const char* user, const char* password,
                              int32_t rights);
ZANDOR_API int32_t CTPDelUser(CtpConnection* conn, const char* user);

/* Lists the recordings that `query` names (every field 0: all); the callback
   gets each entry until it returns 0. */
ZANDOR_API int32_t CTPListFile(CtpConnection* conn, const CtpFileQuery* query,
                               CtpFileListCallback callback, void* context);

/* channel, socket. Copies up to *count entries (lowest numbers first) and
   stores the number copied in *count. */
ZANDOR_API int32_t CTPGetPresetPoints(CtpConnection* conn, int32_t channel, CtpNameEntry* entries,
                                      int32_t* count);
/* socket */
ZANDOR_API int32_t CTPGetCruiseTracks(CtpConnection* conn, int32_t channel, CtpNameEntry* entries,
                                      int32_t* count);
/* connected, config rights, channel; a null name sends an empty one */
ZANDOR_API int32_t CTPSetPspName(CtpConnection* conn, int32_t channel, int32_t number,
                                 const char* name);
ZANDOR_API int32_t CTPSetCruiseName(CtpConnection* conn, int32_t channel, int32_t number,
                                    const char* name);

/* PTZ actions below 100 are 0, the odd codes 1 to 29 and 30 to 37 (others:
   1002); 100 to 65535 are sent as they are. Then channel. `texts` may be
   null. */
ZANDOR_API int32_t CTPPTZCommand(CtpConnection* conn, int32_t channel, int32_t action,
                                 int32_t parameter, int32_t second, const CtpPtzTexts* texts);
ZANDOR_API int32_t CTPPTZMove(CtpConnection* conn, int32_t channel, int32_t action,
                              int32_t parameter, int32_t second, const CtpPtzTexts* texts);
/* Actions 17, 19, 21, 23, 25 and 27 only (else -1). */
ZANDOR_API int32_t CTPPTZLens(CtpConnection* conn, int32_t channel, int32_t action);

/* The RS-485 relay: "relay485 -hexstr" with each byte (or value) in hex. */
ZANDOR_API int32_t CTPRelay485(CtpConnection* conn, const uint8_t* bytes, int32_t count);
ZANDOR_API int32_t CTPRelay485Ex(CtpConnection* conn, const uint16_t* values, int32_t count);
/* "cfg485" with the port settings; a count of 0 sends nothing and gives 0. */
ZANDOR_API int32_t CTPRelay485_2(CtpConnection* conn, const CtpSerialSettings* serial,
                                 const uint8_t* bytes, int32_t count);
ZANDOR_API int32_t CTPPTZCmdUD(CtpConnection* conn, const CtpPtzSetting* ptz, const uint8_t* bytes,
                               int32_t count);

#ifdef __cplusplus
}
static_assert(sizeof(ScheduleRange) == 6);
static_assert(offsetof(ScheduleRecord, ranges) == 12);
static_assert(sizeof(ScheduleRecord) == 72);
static_assert(offsetof(CtpWirelessNicInfo, dhcpen) == 164);
static_assert(sizeof(CtpWirelessNicInfo) == 248);
static_assert(offsetof(CtpTime, time) == 96);
#endif
