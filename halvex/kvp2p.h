/*
 * halvex: the P2P link library (libhalvex.so).
 *
 * One connection (`P2pConnection`) is one open link to one device, over a TCP
 * socket or a reliable-UDP socket. It has 4 command channels, on which
 * commands are sent and their answers queued, and 32 media channels, into
 * which the device's media packets are joined to frames. A receive thread per
 * connection splits the incoming stream into packets, queues them, keeps the
 * link alive (a keep-alive every 25 s; 5 s of silence after one ends the
 * link) and hands device events to the event callback.
 *
 * Calling order: `KVP2pClientInit` once per process (it learns how the client
 * is reachable: NAT probe, UPnP port mapping, listeners, and keeps them fresh
 * on a background thread); then per device `KVP2pConnCreate` (command channel
 * 0 is open on return), set the event callback, open the media channels
 * needed, send commands and take frames (`KVP2pConnGetFrame` /
 * `KVP2pConnReleaseFrame` in a loop), close the channels, `KVP2pConnDestroy`;
 * `KVP2pClientDeinit` at the end.
 *
 * Results: 0 or a positive count on success; the codes below on failure.
 * `KVP2pConnRecvResponse` and `KVP2pConnRecvStatus` report bad handle, bad
 * channel, channel not open and time-out as positive numbers (201, 202, 203,
 * 105); `KVP2pConnCreate` has positive set-up codes of its own
 * (KVP2P_SETUP_*); everything else negative. A nonzero status byte of the
 * device (or of the rendezvous server) is returned unchanged. A failure of
 * the library itself gives KVP2P_ERR_NO_MEMORY or KVP2P_ERR_INTERNAL
 * (kvp2p_commands.h), never a time-out; calls whose result is a yes or no
 * (open and close a channel) give no.
 *
 * Threads: every function may be called from any thread. One thread at a
 * time reads a given channel (takes and releases its entries). The event
 * callback runs on the connection's receive thread with no lock held; it may
 * send commands but must not destroy its own connection.
 */
#ifndef HALVEX_KVP2P_H
#define HALVEX_KVP2P_H

#include <netinet/in.h>

#define KVP2P_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KVP2P_OK = 0,
    KVP2P_ERR_TIMEOUT = -105,      /* no answer within the time-out */
    KVP2P_ERR_LINK_BROKEN = -107,  /* the link failed or the peer closed it */
    KVP2P_ERR_BAD_ARGUMENT = -110, /* a null pointer where data is required */
    KVP2P_ERR_BAD_HANDLE = -201,   /* not a live connection */
    KVP2P_ERR_BAD_CHANNEL = -202,  /* channel index out of range */
    KVP2P_ERR_CHANNEL_NOT_OPEN = -203,
};

enum { KVP2P_COMMAND_CHANNEL = 0, KVP2P_MEDIA_CHANNEL = 1 }; /* channel kinds */
enum { KVP2P_COMMAND_CHANNELS = 4, KVP2P_MEDIA_CHANNELS = 32 };
enum { KVP2P_LINK_LAN = 1, KVP2P_LINK_UDP = 2, KVP2P_LINK_TCP = 3 }; /* link modes */
/* The error word of a connection. */
enum { KVP2P_LINK_UP = 0, KVP2P_LINK_FAILED = 1, KVP2P_LINK_CLOSED_BY_PEER = 2 };
/* A time-out that never ends. */
#define KVP2P_WAIT_FOREVER 0xFFFFFFFFu

typedef struct P2pConnection P2pConnection;

/* Link types of KVP2pConnCreate. Any value other than 0, 10 and 11 tries UDP
 * hole punching and, when that finds no road (105), TCP simultaneous open. */
enum {
    KVP2P_LINK_TYPE_LAN = 0,        /* LAN lookup, then a LAN link (TCP) */
    KVP2P_LINK_TYPE_UDP_OR_TCP = 1, /* what the video control passes */
    KVP2P_LINK_TYPE_UDP = 10,       /* hole punching only, reliable UDP */
    KVP2P_LINK_TYPE_TCP = 11,       /* TCP simultaneous open only */
};

/* Results of KVP2pConnCreate besides 0, KVP2P_ERR_BAD_ARGUMENT and a nonzero
 * status byte of the server, the device or its punch answer. */
enum {
    KVP2P_SETUP_SERVER_TIMEOUT = 1,      /* no answer from the rendezvous server */
    KVP2P_SETUP_SERVER_SOCKET_ERROR = 2, /* its connection failed while waiting */
    KVP2P_SETUP_PUNCH_REFUSED = 10,      /* the device refused the punch on a TCP link */
    KVP2P_SETUP_NO_ANSWER = 101,         /* probe server or device silent; no local address */
    KVP2P_SETUP_BAD_REPLY = 102,
    KVP2P_SETUP_SERVER_CLOSED = 103,
    KVP2P_SETUP_SERVER_UNREACHABLE = 104,
    KVP2P_SETUP_NO_LINK = 105,          /* neither punching nor simultaneous open worked */
    KVP2P_SETUP_DEVICE_NOT_FOUND = 106, /* the LAN lookup found nothing */
    KVP2P_SETUP_NO_LOCAL_ADDRESS = 555,
};

/* NAT types of KVP2pNatInfo. */
enum {
    KVP2P_NAT_UNKNOWN = 0,       /* the probe server did not answer */
    KVP2P_NAT_OPEN = 1,          /* the mapped address is one of our own */
    KVP2P_NAT_BEHIND = 4,        /* behind a NAT */
    KVP2P_NAT_PORT_CHANGING = 5, /* behind a NAT whose port changes with the destination */
};

typedef struct KVP2pNatInfo {
    int nat_type;             /* KVP2P_NAT_* */
    int reserved;             /* not written */
    unsigned short port_step; /* of a type-5 NAT, when known and below 8; else 0 */
    int upnp_mapped;          /* 1 while a UPnP port mapping is in place */
    int upnp_address_differs; /* 1 when the gateway's external address is not the
                                 address the probe server saw */
} KVP2pNatInfo;

/* Starts the client side: resolves the rendezvous server (`server_host`, a
 * dotted address or a name; null or empty: the RendezvousHost setting), takes
 * the probe server (`probe_host`, else the ProbeHost setting, else the
 * rendezvous server's address), probes the NAT once and starts the refresh
 * thread (UPnP mapping and NAT probe at once, then every 60 s, or 300 s while
 * a mapping is in place). 1, or 0 when the server host cannot be resolved.
 * Settings (halvex.ini, section [P2P], in the user's config folder):
 * RendezvousHost, RendezvousPort (8126), ProbeHost, ProbePort (3480),
 * DiscoveryPort (7999), BroadcastAddress (255.255.255.255), Upnp (1). */
KVP2P_API int KVP2pClientInit(const char* server_host, const char* probe_host);

/* Stops and joins the refresh thread, removes the client's own port
 * mappings and closes the listeners. Nonzero when it stopped the thread. */
KVP2P_API int KVP2pClientDeinit(void);

/* Fills `info` with what the NAT probes and the UPnP mapping found. 0; bad
 * argument (null). */
KVP2P_API int KVP2pGetNatInfo(KVP2pNatInfo* info);

/* Makes a link to device `device_id` (at most 32 bytes) with `user` (at most
 * 20 bytes; may be null) and `password` (may be null), by the road
 * `link_type` names, through the rendezvous server `server_host` (null or
 * empty: the setting). Blocks until the link is up or has failed (seconds:
 * up to 8 s for the server, 8 punching rounds, 10 s of simultaneous open).
 * 0 and `*conn` (command channel 0 open), or a KVP2P_SETUP_* code, a
 * status byte of a peer, KVP2P_ERR_BAD_ARGUMENT, or KVP2P_ERR_NO_MEMORY /
 * KVP2P_ERR_INTERNAL when the library itself failed. May run on several
 * threads at once. The device may advertise no candidates and reach the
 * client from any address and port: a link that comes in is taken whatever
 * its source, and the punch exchange (session, identifier, digest) decides
 * whether it is the device's. */
KVP2P_API int KVP2pConnCreate(const char* server_host, const char* device_id, const char* user,
                              const char* password, P2pConnection** conn, int link_type);

/* A frame taken from a media channel. `data` points into the channel's queue
 * and stays valid until the frame is released or the channel closed. */
typedef struct P2pFrameInfo {
    int frame_type; /* as the device sent it (1 H.264, 2 G.711 A-law, ...) */
    int info;       /* timestamp or the like, from the frame's first packet */
    int start;      /* 1 when the frame began with a start packet */
    const unsigned char* data;
    int length;
} P2pFrameInfo;

typedef struct KVP2pConnInfo {
    int link_mode;           /* KVP2P_LINK_LAN, _UDP or _TCP */
    struct sockaddr_in peer; /* the device's address */
    int error;               /* KVP2P_LINK_UP, _FAILED or _CLOSED_BY_PEER */
} KVP2pConnInfo;

/* A device event: its code, the data after the code and its length. */
typedef void (*KVP2pEventCallback)(int event_code, const void* data, int length, void* user);
/* One chunk of an answer; a nonzero result stops the request with it. */
typedef int (*KVP2pResponseCallback)(const char* chunk, unsigned int length, void* user);

/* Sends a bye, closes every channel (waking their readers and the receive
 * thread), stops the receive thread and closes the link. 0, or bad handle. */
KVP2P_API int KVP2pConnDestroy(P2pConnection* conn);

/* Opens channel `index` of `kind`. Command channels (0-3) get a queue of 6000
 * bytes for answers of at most 1500; media channels (0-31) a queue of
 * `ring_size` bytes for frames of at most `max_record` bytes (the video
 * control uses 2 MiB / 307200 for video and 6000 / 1500 for sound). 1 opened;
 * 0 for a bad handle, a failed link, a kind or index out of range, sizes that
 * cannot hold one frame, or a channel open already. */
KVP2P_API int KVP2pConnOpenChannel(P2pConnection* conn, int kind, int index, int ring_size,
                                   int max_record);

/* 1 closed or not open; 0 for a bad handle, kind or index. Wakes whoever
 * waits on the channel. */
KVP2P_API int KVP2pConnCloseChannel(P2pConnection* conn, int kind, int index);

/* Copies the error word and, while it is 0, the link mode and the peer
 * address. Returns 201; bad handle; bad argument (null info). */
KVP2P_API int KVP2pConnGetInfo(P2pConnection* conn, KVP2pConnInfo* info);

/* The user value given with the event callback; null for a bad handle. */
KVP2P_API void* KVP2pConnGetUserData(P2pConnection* conn);

/* Sets the event callback and its user value. 0; bad handle; link broken
 * (nothing set). An event that comes while no callback is set waits on its
 * command channel like an answer (KVP2pConnRecvResponse takes it); it keeps
 * its command code, so no request takes it for its answer. */
KVP2P_API int KVP2pConnSetEventCallback(P2pConnection* conn, KVP2pEventCallback callback,
                                        void* user);

/* Takes the oldest frame of media channel 0-31, waiting up to `timeout_ms`.
 * 1 a frame; 0 time-out, channel closed, or link ended with nothing queued;
 * bad handle, bad channel, not open, bad argument (null info). A frame that
 * arrives while the channel's queue has no room for it is dropped whole: a
 * channel read too slowly loses frames but never holds up the answers. */
KVP2P_API int KVP2pConnGetFrame(P2pConnection* conn, int channel, P2pFrameInfo* info,
                                unsigned int timeout_ms);

/* Releases the frame taken last. 1 released; 0 when it is not the oldest of
 * the channel; bad handle, bad channel, not open, bad argument. */
KVP2P_API int KVP2pConnReleaseFrame(P2pConnection* conn, int channel, const P2pFrameInfo* info);

/* Sends `command` with `length` bytes of `data` on command channel 0-3.
 * Returns the request's sequence + 1 (> 0); bad handle; link broken (also
 * when the send fails); bad channel; not open; bad argument (null data with a
 * nonzero length). */
KVP2P_API int KVP2pConnSendCommand(P2pConnection* conn, int channel, unsigned short command,
                                   const void* data, unsigned int length);

/* Takes the oldest answer chunk of a command channel, waiting up to
 * `timeout_ms`. 0: `*data` and `*length` give the chunk (valid until
 * released) and `*more` is 1 when further chunks follow. A nonzero device
 * status is returned as it is, with the chunk released and `*length` 0.
 * 105 time-out; -107 the link ended and nothing is queued; 201 bad handle,
 * 202 bad channel, 203 not open, 110 bad argument (positive here). */
KVP2P_API int KVP2pConnRecvResponse(P2pConnection* conn, int channel, const char** data,
                                    unsigned int* length, int* more, unsigned int timeout_ms);

/* Releases the chunk taken last. 1 released; 0 when `data` is null or not
 * the oldest chunk; bad handle, bad channel, not open. */
KVP2P_API int KVP2pConnReleaseResponse(P2pConnection* conn, int channel, const char* data);

/* As KVP2pConnRecvResponse, releasing the chunk at once. */
KVP2P_API int KVP2pConnRecvStatus(P2pConnection* conn, int channel, unsigned int timeout_ms);

/* Sends a command and hands every chunk of its answer to `callback` (may be
 * null) until the last chunk. A chunk answers the request only when both its
 * sequence and its command code are the request's; other chunks are dropped.
 * The time-out runs from the request, and again from each chunk of the
 * answer; chunks dropped do not extend it. 0; the device status; the
 * callback's nonzero result; -105 time-out; -107 the link ended; the
 * negative results of KVP2pConnSendCommand. */
KVP2P_API int KVP2pConnCommandWithCB(P2pConnection* conn, int channel, unsigned short command,
                                     const void* data, unsigned int length,
                                     KVP2pResponseCallback callback, void* user,
                                     unsigned int timeout_ms);

/* As KVP2pConnCommandWithCB, joining the answer into `buffer`: `*length`
 * gives its size and receives the number of bytes stored. What does not fit
 * is dropped. */
KVP2P_API int KVP2pConnQuery(P2pConnection* conn, int channel, unsigned short command,
                             const void* data, unsigned int data_length, void* buffer,
                             unsigned int* length, unsigned int timeout_ms);

/* As KVP2pConnCommandWithCB without a callback. */
KVP2P_API int KVP2pConnExec(P2pConnection* conn, int channel, unsigned short command,
                            const void* data, unsigned int length, unsigned int timeout_ms);

#ifdef __cplusplus
}
#endif

/* The device command functions and their records. */
#include "halvex/kvp2p_commands.h"

#endif /* HALVEX_KVP2P_H */
