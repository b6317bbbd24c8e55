/* Live media sessions of the camera network library (the ZKS_ family).

   A session is one channel of a device reached over a CTP/1.0 connection
   (CTPCreateConn / CTPConnect). ZKS_SessionStart asks the device for the
   session and opens its video over the transport chosen (TCP by default);
   every rebuilt H.264 frame and, when received, every audio frame goes to the
   frame callback on the session's receiver thread. Events 101 (started), 102
   (stopped), 103 (a recording ended by itself: a size or duration limit, or a
   write that failed) and 104 (no media data) reach the library's event
   callback and listener with the session as the object.

   Calling order: ZKS_SessionCreate, ZKS_SessionStart, recording and the
   other calls, ZKS_SessionStop, ZKS_SessionDestroy. Every function may be
   called from any thread except from inside the session's own frame callback
   or an event callback for it (Stop and Destroy wait for its threads). A
   session pointer that ZKS_SessionDestroy has freed is refused (0 or null
   results). */
#ifndef ZANDOR_MEDIA_ZANDOR_SESSION_H
#define ZANDOR_MEDIA_ZANDOR_SESSION_H

#include <stdint.h>

#include "zandor/ctp/ctp_api.h"
#include "zandor/recfile/zandor_files.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZksSession ZksSession;

/* kind 1 video (a run of H.264 NAL units with 4-byte start codes), 2 audio;
   `key` is 1 for a video frame that begins with a sequence parameter set and
   for every audio frame. `data` is valid during the call only. */
typedef void (*ZksFrameProc)(ZksSession* session, uint32_t kind, const uint8_t* data,
                             uint32_t length, uint32_t timestamp_ms, int key, void* user);

/* A new session on `conn` for `channel`; null when the connection is not
   one of the library's. */
ZANDOR_API ZksSession* ZKS_SessionCreate(CtpConnection* conn, int32_t channel, ZksFrameProc proc,
                                         void* user);
/* Stops the session when it runs and frees it. */
ZANDOR_API void ZKS_SessionDestroy(ZksSession* session);
/* 0 (also when started already) or a result code. */
ZANDOR_API int32_t ZKS_SessionStart(ZksSession* session);
ZANDOR_API void ZKS_SessionStop(ZksSession* session);
/* Records into `file_name` (mode flags bit 0 or 1 must be set) through the
   session's writer; with `pre_record` the file begins with the key frame the
   session still holds, else at the next key frame (one is requested). 1 when
   recording, else 0. */
ZANDOR_API int32_t ZKS_SessionStartRecord(ZksSession* session, const char* file_name,
                                          int32_t pre_record, uint32_t mode_flags);
/* 1, or 0 when the recording's file could not be completed (a failed write). */
ZANDOR_API int32_t ZKS_SessionStopRecord(ZksSession* session);
/* Copies the recording's file name with its NUL into `buffer` of `size`
   bytes; 1, or 0 (and a cut, terminated name) when it does not fit. */
ZANDOR_API int32_t ZKS_SessionGetRecordingFileName(ZksSession* session, char* buffer, int32_t size);
/* Recorded bytes and the time stamp span recorded (ms); 1. */
ZANDOR_API int32_t ZKS_SessionGetRecordingFileLength(ZksSession* session, uint32_t* bytes,
                                                     uint32_t* duration_ms);
/* Process-wide limits of every recording (0 switches one off; defaults 500
   MB and 7200 s); returns the size. */
ZANDOR_API uint32_t ZKS_SessionSetFileLimit(uint32_t size_mb, uint32_t duration_s);
ZANDOR_API const FileWriterOps* ZKS_SessionGetWriter(ZksSession* session);
/* The writer of the next recording (and of the current one when none
   runs); 1. */
ZANDOR_API int32_t ZKS_SessionSetWriter(ZksSession* session, const FileWriterOps* writer);
/* 1 with the device's largest picture size when started, else 0. */
ZANDOR_API int32_t ZKS_SessionGetMaxVideoSize(ZksSession* session, uint32_t* width,
                                              uint32_t* height);
/* Writes the device's JPEG picture of the channel to `path`; 1 on success. */
ZANDOR_API int32_t ZKS_SessionSnapshot(ZksSession* session, const char* path);
/* 1 when the audio runs afterwards. */
ZANDOR_API int32_t ZKS_SessionStartReceivingAudio(ZksSession* session);
ZANDOR_API void ZKS_SessionStopReceivingAudio(ZksSession* session);
/* Asks the device for a key frame; the command's result. */
ZANDOR_API int32_t ZKS_SessionRequestIFrame(ZksSession* session);
/* 0 stopped, 1 starting, 2 started. */
ZANDOR_API int32_t ZKS_SessionGetState(ZksSession* session);
/* 8 when started and recording, else 0. */
ZANDOR_API int32_t ZKS_SessionGetPlayState(ZksSession* session);
/* Received bytes and lost packets per second over the last 5 s; 1. */
ZANDOR_API int32_t ZKS_SessionGetVideoStat(ZksSession* session, uint32_t* bytes_per_second,
                                           uint32_t* lost_per_second);
/* Video medium 3 ("video0"), 4 or 5, clamped, for the next start; the audio
   medium becomes "audio0". Returns the video medium. */
ZANDOR_API int32_t ZKS_SessionSelectVideoStream(ZksSession* session, int32_t video_type);
ZANDOR_API CtpConnection* ZKS_SessionGetConn(ZksSession* session);
ZANDOR_API void* ZKS_SessionGetUserData(ZksSession* session);

#ifdef __cplusplus
}
#endif

#endif
