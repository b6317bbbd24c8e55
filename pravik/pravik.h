/* libpravik.so: sound capture and playback streams (ZKDS_*) and the display
   exports (ZKD_*) over the video control's renderer (platform/media/render).
   Plain C; nothing here throws, and every function may be called with the
   null handle it documents.

   Handles and pointers. Every value that names an object of the library is
   a pointer to an opaque type (CAudioCapturer, CAudioStream,
   CDDrawRenderTarget): the object's address, valid from its create call to
   its destroy call, never truncated to 32 bits. A window is a pointer to a
   QWidget (void* here so that C callers need no Qt header). The capture
   callback's user value is pointer-sized and handed back unchanged.

   PCM: samples are little-endian signed 16-bit or unsigned 8-bit,
   interleaved; bytes per second = samples per second x channels x bits / 8.
   Formats the library takes: 8 or 16 bits, 1 or 2 channels, 1 to 384000
   samples per second (what the sound server takes; a capturer needs at
   least 960 bytes a second). Streams and capturers may be created and destroyed
   from any thread. */
#ifndef PRAVIK_PRAVIK_H
#define PRAVIK_PRAVIK_H

#include <stdint.h>

#if defined(__GNUC__)
#define PRAVIK_API __attribute__((visibility("default")))
#else
#define PRAVIK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Sound ---------------------------------------------------------------- */

typedef struct CAudioCapturer CAudioCapturer; /* pointer = the capturer */
typedef struct CAudioStream CAudioStream;     /* pointer = the stream */

/* Called on the capturer's own capture thread with one block of
   `length` (960) bytes of PCM; the block is valid only during the call. */
typedef void (*ZKDS_CaptureCallback)(const uint8_t* block, uint32_t length, void* user);

/* A capturer of the default capture device, stopped, that hands its sound
   over in blocks of 960 bytes: bytes per second / 960 blocks make its buffer
   (about one second). Null when the format gives no whole block, is not
   taken, or there is no capture device. `callback` may be null. */
PRAVIK_API CAudioCapturer* ZKDS_AudioCapturerCreate(uint32_t samples_per_second,
                                                    uint32_t bits_per_sample, uint32_t channels,
                                                    ZKDS_CaptureCallback callback, void* user);
/* Starts the capture thread: 1; 0 for a null capturer or when it runs. */
PRAVIK_API int32_t ZKDS_AudioCapturerStart(CAudioCapturer* capturer);
/* Stops the capture thread; returns when it has ended (within about 200 ms).
   No callback runs after the return. Null is ignored. From the capturer's
   own callback it asks the thread to end and returns at once (no further
   callback comes); a capturer is never destroyed from its own callback. */
PRAVIK_API void ZKDS_AudioCapturerStop(CAudioCapturer* capturer);
/* Stops (when running) and frees the capturer: 1; 0 for null. */
PRAVIK_API int32_t ZKDS_AudioCapturerDestroy(CAudioCapturer* capturer);

/* A playback stream on the shared output device (opened by the first live
   stream, closed with the last). Zero format values mean 8000, 16 and 1.
   `window` is accepted and not used. The stream's buffer holds
   (prebuffer_blocks / 25 + 1) seconds; its first `prebuffer_blocks` blocks
   are held back and played together with the next one. Null when the format
   is not taken, the buffer would exceed 4 MiB, or there is no output device. */
PRAVIK_API CAudioStream* ZKDS_AudioStreamCreate(uint32_t samples_per_second,
                                                uint32_t bits_per_sample, uint32_t channels,
                                                void* window, uint32_t prebuffer_blocks);
/* Queues `length` bytes behind what is queued and plays. Sound not yet
   played is never overwritten: what the buffer cannot take now waits in the
   stream's queue (at most two buffers; the oldest sound beyond that is
   dropped) and goes out with the next calls; when nothing is queued the
   device plays silence. `flags` is accepted and not used. Null is ignored. */
PRAVIK_API void ZKDS_AudioStreamPlay(CAudioStream* stream, const void* data, uint32_t length,
                                     uint32_t flags);
/* Stops playing; what is queued stays queued. Null is ignored. */
PRAVIK_API void ZKDS_AudioStreamPause(CAudioStream* stream);
/* Discards the stream's sound and frees it. Null is ignored. */
PRAVIK_API void ZKDS_AudioStreamDestroy(CAudioStream* stream);

/* ---- Display -------------------------------------------------------------- */

typedef struct CDDrawRenderTarget CDDrawRenderTarget; /* pointer = the render target */

/* A rectangle as left, top, right, bottom (right and bottom are outside). */
typedef struct ZKD_Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} ZKD_Rect;

/* Called after each present of a target with the target's window and a copy
   of its target rectangle (screen coordinates); a change to the rectangle is
   what the window then receives with its presented event (QEvent::User +
   1026, a platform::render::PresentedEvent carrying a QRect). Runs on the
   thread of the window (the GUI thread), never under a lock of the library:
   it may destroy targets. */
typedef void (*ZKD_DrawCallback)(void* window, ZKD_Rect* target_rect);

/* Display modes of ZKD_DrawYUV. */
#define ZKD_DISPLAY_WHOLE_WINDOW 0 /* the picture fills the window */
#define ZKD_DISPLAY_NATIVE_SIZE 1  /* its own size, centred; as 2 when too big */
#define ZKD_DISPLAY_KEEP_ASPECT 2  /* largest rectangle of its aspect, centred */

/* Results of ZKD_DrawYUV. */
#define ZKD_DRAW_OK 0
#define ZKD_DRAW_NOT_READY (-1)   /* no window (or it was destroyed), or no CheckForChange yet */
#define ZKD_DRAW_LOCK_FAILED (-3) /* the picture could not be stored (bad planes); dropped */
#define ZKD_DRAW_NO_SURFACE (-9)

/* A render target for `window` (a QWidget*). Any thread may call it; the
   widget side is bound on the widget's thread (at once when that is the
   calling thread, else as soon as that thread runs its events): the library
   then follows the widget's moves and sizes and paints the presented picture
   over what the widget paints itself. Starts the present machinery when it
   does not run. Null for a null window or when out of memory. */
PRAVIK_API CDDrawRenderTarget* ZKD_CreateDDrawObject(void* window);
/* Frees the target; the widget is left as it was. Null is ignored. */
PRAVIK_API void ZKD_DestroyDDrawObject(CDDrawRenderTarget* target);
/* Sets the target up for pictures of width x height (up to 8192 a side),
   or takes a changed window rectangle when the size is unchanged. 0; -1 for
   a null target. */
PRAVIK_API int32_t ZKD_CheckForChange(CDDrawRenderTarget* target, uint32_t width, uint32_t height);
/* Draws one YUV 4:2:0 picture of the size given to ZKD_CheckForChange (U and
   V planes of (width + 1) / 2 columns and (height + 1) / 2 rows, pitches in
   bytes) with a display mode, for the next present: a ZKD_DRAW_ result.
   Any thread. */
PRAVIK_API int32_t ZKD_DrawYUV(CDDrawRenderTarget* target, const uint8_t* y, uint32_t y_pitch,
                               const uint8_t* u, const uint8_t* v, uint32_t uv_pitch,
                               uint32_t display_mode);
/* Paints the target's window black until the next present: 0. */
PRAVIK_API int32_t ZKD_ClearScreen(CDDrawRenderTarget* target);
/* The target's window (QWidget*); null once the widget was destroyed. */
PRAVIK_API void* ZKD_GetHWnd(CDDrawRenderTarget* target);
/* Shows only `rect` (picture pixels) of the pictures: left and top below 0
   become 0, right and bottom beyond the picture become its width and
   height. 1 when set; 0 (nothing changes) for a null argument, a target
   without a picture size, or a rectangle that is empty once clamped. The
   next ZKD_CheckForChange of a new size shows the whole picture again. */
PRAVIK_API int32_t ZKD_SetSourceRect(CDDrawRenderTarget* target, const ZKD_Rect* rect);
/* Copies out the target rectangle (screen coordinates): 1; 0 for null. */
PRAVIK_API int32_t ZKD_GetTargetRect(CDDrawRenderTarget* target, ZKD_Rect* rect);
/* Starts the present machinery (the window is not used): 1 when it runs. */
PRAVIK_API int32_t ZKD_InitBlter(void* window);
/* Stops the present machinery; targets stay and are presented again after
   the next ZKD_InitBlter or ZKD_CreateDDrawObject. */
PRAVIK_API void ZKD_UninitBlter(void);
/* Stores the process-wide draw callback (null removes it); returns it. */
PRAVIK_API ZKD_DrawCallback ZKD_SetVideoDrawCallback(ZKD_DrawCallback callback);

#ifdef __cplusplus
}
#endif

#endif /* PRAVIK_PRAVIK_H */
