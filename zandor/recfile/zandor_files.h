/* Recording files and the AV-synchronised file player of the camera network
 * library (the ZKF_ family).
 *
 * Recordings are written and read only through operation tables: a
 * FileWriterOps (create, write frame, write tag, close) and a FileReaderOps
 * (probe, open, file information, buffered range, read frame header, read
 * frame, read tag, seek, close, next). ZKF_GetDefaultWriter and
 * ZKF_GetDefaultReader give the tables of the library's .v264 format.
 *
 * Every buffer a caller hands in comes with its size; results that do not
 * fit give ZKF_ERR_BUFFER_TOO_SMALL with the size needed. */
#ifndef ZANDOR_MEDIA_ZANDOR_FILES_H
#define ZANDOR_MEDIA_ZANDOR_FILES_H

#include <stdint.h>

#include "common/runtime/frame_desc.h"

#ifndef ZANDOR_API
#define ZANDOR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of recording files. */
enum {
    ZKF_ERR_BAD_FORMAT = 1101,       /* "Bad file format" */
    ZKF_ERR_BAD_VERSION = 1102,      /* "Bad file version" */
    ZKF_ERR_NO_TAG = 1103,           /* "Tag not existed" */
    ZKF_ERR_BUFFER_TOO_SMALL = 1104, /* "Size of buffer is less than size of frame when read" */
    ZKF_ERR_END_OF_FILE = 1105,      /* "End of file" */
    ZKF_ERR_CANNOT_OPEN = 1106,      /* "Can't open video file" */
    ZKF_ERR_WAITING_FOR_FRAME = 1107 /* "RemoteReader is waiting for next frame" */
};

/* Frame kinds. Video: 1 (H.264) and 3 to 12; audio: 2 and 51 to 55 in
 * recordings (56 to 59 exist in live streams). */
enum { ZKF_KIND_H264 = 1, ZKF_KIND_G711A = 2 };

/* Tags. 1 to 3 are texts of at most 32 characters, 4 to 7 are 32-bit
 * values (5 the start time and 6 the end time, seconds since 1970); a named
 * tag (ZKF_TAG_NAMED) carries a name and any bytes. */
enum { ZKF_TAG_NAMED = 0, ZKF_TAG_START_TIME = 5, ZKF_TAG_END_TIME = 6 };

/* Frame flags bit 0: key frame. */
#define ZKF_FLAG_KEY 1u

typedef struct FileInfo {
    uint32_t tag7;
    char tag2[32]; /* texts are NUL-terminated (at most 31 characters here;
                      read tags 1 to 3 for all 32) */
    char tag1[32];
    uint32_t tag4;
    char tag3[32];
    uint32_t start_time; /* seconds since 1970 */
    uint32_t end_time;
    uint32_t file_length; /* bytes (0xFFFFFFFF for 4 GiB and more) */
    uint32_t duration_ms; /* (end - start) x 1000; 0 when the end time is 0 */
    uint32_t sample_rate;
    uint32_t bits_per_sample;
    uint32_t channels;
} FileInfo;

typedef struct FileWriterOps {
    /* 1 and *handle set on success, 0 when the file cannot be created. */
    int (*create)(const char* file_name, uint32_t mode_flags, void** handle);
    /* 1 when written (or dropped by rule: audio before the first video
     * frame), 0 when not written: no handle, a time stamp just before the
     * first video frame, or a write failure (a full disk). */
    int (*write_frame)(uint32_t kind, uint32_t timestamp_ms, const uint8_t* data, uint32_t length,
                       uint32_t flags, void* handle);
    /* Tags 1 to 3: `data` is a text of `length` bytes (up to a NUL, at most
     * 32 kept); 4 to 7: `data` points to a uint32_t, `length` 4;
     * ZKF_TAG_NAMED: `name` names the tag and `length` bytes of `data` are
     * kept. 1 when stored, 0 without a handle or for an unknown tag. */
    int (*write_tag)(uint32_t tag, const char* name, const void* data, uint32_t length,
                     void* handle);
    /* Writes the index and tags and closes; 1, or 0 when any write of the
     * file failed (the recording is then incomplete). Frees the handle. */
    int (*close)(void* handle);
} FileWriterOps;

typedef struct FileReaderOps {
    /* 0 when this reader takes the file (filling *info when not null), else
     * a result code. */
    int (*probe)(const char* file_name, FileInfo* info);
    /* On entry *handle holds the reader's open parameter (ignored by .v264);
     * on success the open file. */
    int (*open)(const char* file_name, void** handle);
    int (*get_info)(FileInfo* info, void* handle);
    /* Optional (null for .v264): time stamp and bytes available so far. */
    int (*buffered_range)(uint32_t* timestamp_ms, uint32_t* bytes, void* handle);
    int (*read_frame_header)(uint32_t* kind, uint32_t* timestamp_ms, uint32_t* flags,
                             uint32_t* data_length, void* handle);
    /* *length: in the buffer's size, out the data length (also with
     * ZKF_ERR_BUFFER_TOO_SMALL, after which the same frame can be read again). */
    int (*read_frame)(uint32_t* kind, uint32_t* timestamp_ms, uint8_t* buffer, uint32_t* length,
                      uint32_t* flags, void* handle);
    /* Tag numbers and `name` as for write_tag; *length in the buffer's size,
     * out the size given (or needed). */
    int (*read_tag)(uint32_t tag, const char* name, void* buffer, uint32_t* length, void* handle);
    /* Goes to the last key frame at or before `timestamp_ms` and returns its
     * time stamp (0 and the first frame without an index). */
    uint32_t (*seek)(uint32_t timestamp_ms, void* handle);
    void (*close)(void* handle);
    const struct FileReaderOps* next; /* next registered reader */
} FileReaderOps;

ZANDOR_API const FileWriterOps* ZKF_GetDefaultWriter(void);
ZANDOR_API const FileReaderOps* ZKF_GetDefaultReader(void);

/* The file player. Frames are handed to `on_frame` on the player's thread
 * when their time comes; progress goes to `on_progress` (per mille 0..999
 * while playing, 1000 at the end; position: ms since the first frame, at the
 * end the duration), also on the player's thread, with `message`. */
typedef void (*ZkfFrameProc)(uint32_t kind, const uint8_t* data, uint32_t timestamp_ms,
                             uint32_t length, int locating, void* user);
typedef void (*ZkfProgressProc)(uint32_t message, uint32_t per_mille, uint32_t position_ms,
                                void* user);
typedef struct ZkfAVSyncReader ZkfAVSyncReader;

/* Opens the file (through `reader`, or the first registered reader that
 * takes it) and returns the player, also when the file could not be opened:
 * such a player reports no file information and, started, ends at once.
 * Null only when out of memory. */
ZANDOR_API ZkfAVSyncReader* ZKF_AVSyncReaderCreate(const char* file_name,
                                                   ZkfProgressProc on_progress, uint32_t message,
                                                   ZkfFrameProc on_frame, void* user,
                                                   const FileReaderOps* reader);
/* Ends a running player (joining its thread), closes the file, frees it.
 * Not from inside the player's own callbacks. */
ZANDOR_API void ZKF_AVSyncReaderDestroy(ZkfAVSyncReader* reader);
/* 1 started, 0 failed (already started, or no thread could be made). */
ZANDOR_API int ZKF_AVSyncReaderStart(ZkfAVSyncReader* reader);
/* Stops and waits for the thread; 1. */
ZANDOR_API int ZKF_AVSyncReaderStop(ZkfAVSyncReader* reader);
ZANDOR_API int ZKF_AVSyncReaderPause(ZkfAVSyncReader* reader);
ZANDOR_API int ZKF_AVSyncReaderContinue(ZkfAVSyncReader* reader);
/* Speed 2^exponent, exponent clamped to -4..4; returns the exponent kept. */
ZANDOR_API int ZKF_AVSyncReaderSetXRate(ZkfAVSyncReader* reader, int exponent);
/* While paused: hands out the next video frame; the new front video frame
 * (valid until the player plays on) or null. */
ZANDOR_API const FrameDesc* ZKF_AVSyncReaderPlayOneFrame(ZkfAVSyncReader* reader);
/* Goes to `time`: ms from the file start, or with `is_wall_time` seconds
 * since 1970. 1, or 0 when the player is not running. */
ZANDOR_API int ZKF_AVSyncReaderLocateTimestamp(ZkfAVSyncReader* reader, uint32_t time,
                                               int is_wall_time);
ZANDOR_API uint32_t ZKF_AVSyncReaderGetFileDuration(ZkfAVSyncReader* reader);
/* Per mille of the duration played (not capped), 0 without a duration. */
ZANDOR_API uint32_t ZKF_AVSyncReaderGetProgress(ZkfAVSyncReader* reader);
/* 1 with the file information, 0 when no file is open. */
ZANDOR_API int ZKF_AVSyncReaderGetFileInfo(ZkfAVSyncReader* reader, FileInfo* info);

#ifdef __cplusplus
}
#endif

#endif
