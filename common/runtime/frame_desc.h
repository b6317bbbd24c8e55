/* Descriptor of one frame in a frame ring (plain C, shared with callers of
 * the exported file player). */
#ifndef CORVANE_RUNTIME_FRAME_DESC_H
#define CORVANE_RUNTIME_FRAME_DESC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FrameDesc {
    uint8_t* data;           /* first byte of the frame, inside the ring */
    uint32_t wall_time;      /* seconds since 1970, set by live sessions on key frames */
    uint32_t timestamp;      /* milliseconds */
    uint32_t length;         /* bytes written so far */
    uint32_t flags;          /* bit 0: key frame, as read from a recording */
    int32_t kind;            /* 1 video, 2 audio */
    uint8_t first_unit_type; /* H.264 NAL unit type of the first unit (7 = SPS) */
    uint8_t key;             /* 1: key frame */
    uint8_t done;            /* 1: complete (live) or handed out (file player) */
} FrameDesc;

#ifdef __cplusplus
}
#endif

#endif
