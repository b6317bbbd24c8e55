/* libpravik.so: sound capture and playback streams (ZKDS_*) and the display
   exports (ZKD_*) over the video control's renderer. Plain C; nothing here
   throws, and every function may be called with the null handle it
   documents.

   Handles and pointers. Every value that names an object of the library is
   a pointer to an opaque type (CAudioCapturer, CAudioStream,
   CDDrawRenderTarget): the object's address, valid from its create call to
   its destroy call, never truncated to 32 bits. A window is a pointer to a
   QWidget (void* here so that C callers need no Qt header). The capture
   callback's user value is pointer-sized and handed back unchanged.

   PCM: samples are little-endian signed 16-bit or unsigned 8-bit,
   interleaved; bytes per second = samples per second x channels x bits / 8.
   Formats the library takes: 8 or 16 bits, 1 or 2 channels, 1000 to 192000
   samples per second. */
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
   No callback runs after the return. Null is ignored. */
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

#ifdef __cplusplus
}
#endif

#endif /* PRAVIK_PRAVIK_H */
