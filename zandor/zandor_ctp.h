/* The camera network library's CTP/1.0 interface: library set-up, events and
   NOTIFY records, connections and raw commands, LAN discovery, result texts.

   Calling order: ZK_InitNetLib; optionally ZKH_SetEventCallback and
   ZKH_SetEventListener; CTPCreateConn, CTPConnect or CTPAsynConnect, commands,
   CTPDisconnect, CTPDestroyConn; ZK_UninitNetLib, which closes and deletes
   every connection still registered (their handles are invalid afterwards).
   Every function may be called from any thread. Callbacks run on the calling
   thread or on the library's worker or network thread. */
#pragma once

#include <stdint.h>

#include <stddef.h>

#include "zandor/zandor_api.h"

#ifdef __cplusplus
extern "C" {
#endif

enum CtpKeyType {
    kCtpKeyInt = 1,    /* destination: int32_t* */
    kCtpKeyChars = 2,  /* destination: char[size] */
    kCtpKeyString = 3, /* destination: std::string* (C++ callers only) */
    kCtpKeyPointer = 4 /* destination: const char** (points into the body) */
};

/* One key of a table; arrays of these are passed with their count. */
typedef struct CtpKeyTable {
    const char* key;   /* key name; one leading "-" is ignored */
    int32_t type;      /* CtpKeyType */
    void* destination; /* may be null */
    int32_t size;      /* chars: byte size of the array; int without destination: the value */
    const char* value; /* the value's first byte in the body when found, else null */
} CtpKeyTable;

/* One device found by the LAN search. Text fields hold at most size - 1
   characters and are terminated; a key missing from the reply leaves its
   field empty or 0. */
typedef struct CtpSearchRecord {
    char name[50];             /* "name" */
    char serial[40];           /* "sn" */
    char interface_name[16];   /* "intf" */
    char address[16];          /* "ip" */
    char netmask[16];          /* "netmask" */
    int32_t ctp_port;          /* "portctp" */
    int32_t dhcp_enabled;      /* "dhcpen" */
    char first_dns[16];        /* "mdns" */
    char second_dns[16];       /* "sdns" */
    char ddns_user[24];        /* "ddnsusr" */
    char ddns_password[64];    /* "ddnsp" */
    char ddns_domain[64];      /* "ddn" */
    char mac[20];              /* "mac" */
    char gateway[16];          /* "gw" */
    char version[48];          /* "version" */
    int32_t external_port;     /* "extport" */
    char external_address[16]; /* "extip" */
} CtpSearchRecord;

/* A connection, as returned by CTPCreateConn and passed as the object of the
   connection events. */
typedef struct CtpConnection CtpConnection;

/* Device information read at login ("cfgsvr -list"). */
typedef struct CtpDeviceInfo {
    char name[40];             /* "svrname" */
    char serial[42];           /* "svrno" */
    char software_version[24]; /* "versoft" */
    char release_time[24];     /* "pubtime" */
    char hardware_version[24]; /* "verhard" */
    char model[64];            /* "model" */
    char reserved[22];
    int32_t device_type;    /* "typeid" */
    int32_t hardware_flags; /* "hwflags": bit 0 wireless NIC, bit 3 90 kHz media time */
    int32_t alarm_inputs;   /* "almin" */
    int32_t alarm_outputs;  /* "almout" */
    int32_t audio_channels; /* "achnamnt" */
    int32_t video_channels; /* "chnamnt" */
} CtpDeviceInfo;

/* Event codes delivered with an object. */
enum CtpEventCode {
    kCtpEventStopService = 5, /* connection: the device announced "stopservice" */
    kCtpEventReboot = 6,      /* connection: the device announced "reboot" */
    kCtpEventMediaStarted = 101,
    kCtpEventMediaStopped = 102,
    kCtpEventRecordLimit = 103,
    kCtpEventMediaIdle = 104,
    kCtpEventConnecting = 210,
    kCtpEventConnected = 211,
    kCtpEventConnectFailed = 212,
    kCtpEventLoginRefused = 213,
    kCtpEventClosed = 214,
    kCtpEventKeepAliveFailed = 215,
    kCtpEventKeepAliveAnswered = 216,
    kCtpEventReconnected = 217,
    kCtpEventClosedByDevice = 218,
    kCtpEventIncoming = 219 /* CtpIncomingRecord: a device opened a connection to us */
};

/* Kinds of NOTIFY messages; records start with the kind and the connection. */
enum CtpNotifyKind {
    kCtpNotifyAlarm = 1,
    kCtpNotifyMessage = 2,
    kCtpNotifyLogin = 3,
    kCtpNotifyLogout = 4,
    kCtpNotifyStopService = 5,
    kCtpNotifyReboot = 6,
    kCtpNotifyText = 7
};

enum CtpAlarmType { kCtpAlarmIo = 1, kCtpAlarmMotion = 2, kCtpAlarmAb = 3, kCtpAlarmSound = 4 };

typedef struct CtpNotifyAlarmRecord {
    uint32_t kind; /* 1 */
    CtpConnection* object;
    int32_t type; /* CtpAlarmType */
    int32_t chn;
    int32_t onoff;
    int32_t recchn;
    int32_t vchn; /* -1 when absent */
} CtpNotifyAlarmRecord;

typedef struct CtpNotifyMessageRecord {
    uint32_t kind; /* 2 */
    CtpConnection* object;
    int32_t length;   /* body bytes */
    const char* body; /* `length` bytes, followed by a NUL; part of the record */
} CtpNotifyMessageRecord;

typedef struct CtpNotifyLoginRecord {
    uint32_t kind; /* 3 login, 4 logout */
    CtpConnection* object;
    char user[20];
    char ip[16];
    int32_t usercnt;
} CtpNotifyLoginRecord;

typedef struct CtpNotifyTextRecord {
    uint32_t kind;         /* 7 */
    CtpConnection* object; /* always the receiving connection */
    char host[100];        /* "Host" header, empty when absent */
    const char* body;      /* the body as text; part of the record */
} CtpNotifyTextRecord;

/* Event 219: a device opened a connection to the listening port. The texts
   are valid during the callback only. */
typedef struct CtpIncomingRecord {
    const char* serial;    /* "sn" */
    const char* device_id; /* "devid" */
    int32_t socket;
} CtpIncomingRecord;

/* The global event callback: (event code, object) for events, (NOTIFY kind,
   record) for NOTIFY records. Returns non-zero when it handled the event (a
   handled NOTIFY record is then freed by the library). For event 219 the
   return value is the connection (CtpConnection*) that takes the device's
   socket, or 0 to refuse it. */
typedef intptr_t (*ZkEventCallback)(int32_t code, void* object);

/* Body callback of the command exports: each body line (terminated, without
   CR LF), each block of a body with Content-Length, or each chunk of a chunked
   body, with its length. A zero return stops the reading. */
typedef int (*CtpBodyCallback)(const char* data, int32_t length, void* context);

/* Library set-up: a new connection manager (keep-alive 30 s, no listening
   port) that becomes the current one; 0. A manager that was current before
   keeps running. 15 when the system refused the manager its threads; the
   current manager is then unchanged. */
ZANDOR_API int32_t ZK_InitNetLib(void);
/* Destroys the current manager with its connections; 0. */
ZANDOR_API int32_t ZK_UninitNetLib(void);

/* Sets the global event callback; returns the one set before. */
ZANDOR_API ZkEventCallback ZKH_SetEventCallback(ZkEventCallback callback);
/* Frees a NOTIFY record of kind 1 to 4 or 7; 0. */
ZANDOR_API int32_t ZKH_DefaultNotifyMessageHandler(uint32_t kind, void* record);

/* Copies the text of a result code into `buffer` (at most size - 1
   characters, terminated); returns the stored length + 1, or without a buffer
   the size needed. A code without a text gives "" and 1. */
ZANDOR_API int32_t ZKH_GetCTPErrorString(int32_t code, char* buffer, int32_t size);

/* LAN search: SEARCH (or HELO for `serial` when it is not empty) broadcast on
   UDP 7999; waits until the network has been quiet for 300 ms. Copies up to
   *count records into `records`, stores the number copied in *count and
   returns 1; returns 0 and leaves *count when no UDP socket could be made or
   the serial is not a safe value. */
ZANDOR_API int32_t ZKH_EnumDevices(CtpSearchRecord* records, int32_t* count, const char* serial);

/* Connections. */
ZANDOR_API CtpConnection* CTPCreateConn(void);
ZANDOR_API void CTPDestroyConn(CtpConnection* conn);
/* Connects and logs in; returns the result code. An empty user attaches with
   the client id given as password. Host (below 120 characters), user (below
   32) and password (below 20) that do not fit are refused with 1002. Flags:
   bit 1 open the alarm channel, bit 2 reconnect. */
ZANDOR_API int32_t CTPConnect(CtpConnection* conn, const char* host, uint16_t port,
                              const char* user, const char* password, int32_t flags);
/* As CTPConnect, the outcome comes as events (211, 212, 213, 217). */
ZANDOR_API int32_t CTPAsynConnect(CtpConnection* conn, const char* host, uint16_t port,
                                  const char* user, const char* password, int32_t flags);
ZANDOR_API int32_t CTPDisconnect(CtpConnection* conn);
/* 0 idle, 1 connecting, 2 connected, 3 lost (reconnect pending). */
ZANDOR_API int32_t CTPGetConnStatus(CtpConnection* conn);
ZANDOR_API int32_t CTPGetAsynErrorCode(CtpConnection* conn);
/* Copies the client id (terminated, at most size - 1 characters) when
   connected and returns its length; else 0 and the buffer is left alone. */
ZANDOR_API int32_t CTPGetSID(CtpConnection* conn, char* buffer, int32_t size);
ZANDOR_API int32_t CTPGetDeviceInfo(CtpConnection* conn, CtpDeviceInfo* info);
/* The login that a connection uses when it takes a device's socket (the
   connection returned for event 219): user below 32 and password below 20
   characters. 0; 1002 when a value does not fit or is not a safe value; 15
   for a handle the library does not hold. */
ZANDOR_API int32_t CorvaneCtpSetLogin(CtpConnection* conn, const char* user, const char* password);
ZANDOR_API uint32_t CTPSetUserData(CtpConnection* conn, uint32_t word);
ZANDOR_API uint32_t CTPGetUserData(CtpConnection* conn);
/* Talk: the microphone (8000 Hz, 16-bit mono, sent as G.711 A-law in
   "playaudio" messages) goes to the device, on the alarm channel of a
   connection the device opened, else in datagrams to the device's address
   and port. Start: 1 when talk started or the connection was added to it;
   0 when the connection is not connected, talks already, or no sound capture
   can be opened. Stop: 1 when the connection was removed from talk, else 0.
   Closing a connection stops its talk; the microphone is open only while
   some connection talks. */
ZANDOR_API int32_t CTPStartTalkback(CtpConnection* conn);
ZANDOR_API int32_t CTPStopTalkback(CtpConnection* conn);
/* Runs a one-line command ("name -key value ..."). */
ZANDOR_API int32_t CTPExecCmd(CtpConnection* conn, const char* line);
/* Runs a command with a raw body and fills the table from the reply body.
   Text pointers and the entries' value words are invalid after the call. */
ZANDOR_API int32_t CTPQueryCmd(CtpConnection* conn, const char* name, const char* body,
                               CtpKeyTable* table, int32_t count);
ZANDOR_API int32_t CTPCommandWithCallback(CtpConnection* conn, const char* name, const char* body,
                                          CtpBodyCallback callback, void* context);
/* As CTPCommandWithCallback; chunks are handed over raw. */
ZANDOR_API int32_t CTPCommandWithCallbackBin(CtpConnection* conn, const char* name,
                                             const char* body, CtpBodyCallback callback,
                                             void* context);

#ifdef __cplusplus
}
static_assert(offsetof(CtpDeviceInfo, device_type) == 240);
static_assert(sizeof(CtpDeviceInfo) == 264);
static_assert(offsetof(CtpSearchRecord, ctp_port) == 140);
static_assert(offsetof(CtpSearchRecord, first_dns) == 148);
static_assert(offsetof(CtpSearchRecord, external_port) == 416);
static_assert(sizeof(CtpSearchRecord) == 436);
#endif
