/* The voice codec kit's functions, which libzandor.so exports under the
   kit's own names: G.711 A-law and mu-law, IMA ADPCM and G.726 at 16,
   24, 32 and 40 kbit/s, one frame per call, each frame a 4-byte header
   (0x00, 0x01, payload length in 16-bit words as a little-endian u16)
   followed by the coded payload.

   Codecs are named by the system's codec ids: 2 A-law, 51 mu-law, 53 IMA
   ADPCM (two codes a byte, high nibble first), 55, 56, 57, 58 G.726 at 16,
   24, 32, 40 kbit/s (codes packed into 32-bit big-endian words, first code
   most significant, right-aligned). A frame holds a whole number of groups
   of samples: 2 (G.711), 4 (IMA ADPCM), 16, 10, 8 or 6 (G.726).

   The caller owns the state records and resets them before use; a state is
   either an encoder or a decoder and belongs to one stream (IMA ADPCM and
   G.726 carry their state from frame to frame). Calls on different states
   may run on different threads at once; one state is used by one thread at
   a time. Results: 0 or a positive count on success, a negative
   HI_VOICE_ERR_* code on failure (nothing is written to the output then). */
#pragma once

#include <stdint.h>

#include "zandor/zandor_api.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HI_VOICE_OK = 0,
    HI_VOICE_ERR_ARGUMENT = -1, /* a null pointer */
    HI_VOICE_ERR_CODEC = -2,    /* a codec the kit does not code */
    HI_VOICE_ERR_STATE = -3,    /* not reset, or an encoder used to decode (or back) */
    HI_VOICE_ERR_FRAME = -4,    /* shorter than its header says */
    HI_VOICE_ERR_SAMPLES = -5,  /* not a whole number of groups, or too many */
    HI_VOICE_ERR_SPACE = -6     /* the output buffer is too small */
};

enum { HI_VOICE_HEADER_BYTES = 4 };
/* The most samples one frame may carry through the transcoder. */
enum { HI_VOICE_MAX_TRANSCODE_SAMPLES = 8192 };

/* Opaque coder state; only the kit reads or writes its contents. */
typedef struct HiVoiceState {
    uint64_t words[16];
} HiVoiceState;

typedef struct HiVoiceTranscoder {
    HiVoiceState decoder;
    HiVoiceState encoder;
} HiVoiceTranscoder;

/* Copies the kit's version text with its terminating zero into `text` of
   `size` bytes, truncated to fit; HI_VOICE_OK, or HI_VOICE_ERR_SPACE when it
   was truncated (or `size` is 0). */
ZANDOR_API int32_t HI_VOICE_GetVersion(char* text, uint32_t size);

/* Makes `state` a fresh encoder or decoder of `codec`. */
ZANDOR_API int32_t HI_VOICE_EncReset(HiVoiceState* state, uint32_t codec);
ZANDOR_API int32_t HI_VOICE_DecReset(HiVoiceState* state, uint32_t codec);

/* Encodes `samples` 16-bit samples into one frame of at most `capacity`
   bytes; returns the frame's length. */
ZANDOR_API int32_t HI_VOICE_EncodeFrame(HiVoiceState* state, const int16_t* pcm, uint32_t samples,
                                        uint8_t* frame, uint32_t capacity);

/* Decodes one frame of `length` bytes into at most `capacity` samples;
   returns the number of samples. Bytes after the header's payload are
   ignored; a frame without payload gives 0 samples. */
ZANDOR_API int32_t HI_VOICE_DecodeFrame(HiVoiceState* state, const uint8_t* frame, uint32_t length,
                                        int16_t* pcm, uint32_t capacity);

/* Makes `transcoder` turn frames of `from_codec` into frames of `to_codec`. */
ZANDOR_API int32_t HI_VOICE_TransCodeReset(HiVoiceTranscoder* transcoder, uint32_t from_codec,
                                           uint32_t to_codec);

/* Decodes one frame and encodes its samples into one frame of the other
   codec of at most `capacity` bytes; returns that frame's length. */
ZANDOR_API int32_t HI_VOICE_TransCodeFrame(HiVoiceTranscoder* transcoder, const uint8_t* in,
                                           uint32_t length, uint8_t* out, uint32_t capacity);

#ifdef __cplusplus
}
#endif
