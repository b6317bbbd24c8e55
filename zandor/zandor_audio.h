/* The camera network library's audio exports: the device audio decoder, the
   audio packer (which does nothing), and the voice codec kit's functions under
   their own names (declared in zandor_voice.h).

   ZKM_CreateHisiAudioCodec returns a decoder whose handle is the address of
   its codec id (a uint32_t, 2 = G.711 A-law at creation); the caller may
   store 51 (mu-law) or 53 (IMA ADPCM) there before a decode. IMA ADPCM state
   lives in the decoder and carries over from frame to frame. A decoder is
   used by one thread at a time.

   ZKM_DecodeAudio decodes one frame of `length` bytes into `pcm`, which holds
   `pcm_capacity_bytes` bytes, and stores the PCM byte count (even, at most
   the capacity) in `*pcm_bytes`. It returns 1, with a count of 0 for an empty
   frame, a codec other than 2, 51 and 53, or an IMA ADPCM frame shorter than
   4 bytes; 0 when `codec` or `pcm_bytes` is null, or data or output is null
   while needed. Frames of 324 or 484 bytes whose byte 2 is (length - 4) / 2
   carry the voice kit's 4-byte header and are decoded from behind it. No
   read goes beyond `length` bytes of `data`, no write beyond the capacity. */
#pragma once

#include <stdint.h>

#include "zandor/zandor_api.h"
#include "zandor/zandor_voice.h"

#ifdef __cplusplus
extern "C" {
#endif

ZANDOR_API uint32_t* ZKM_CreateHisiAudioCodec(void);
ZANDOR_API void ZKM_DestroyHisiAudioCodec(uint32_t* codec);
ZANDOR_API int32_t ZKM_DecodeAudio(uint32_t* codec, const uint8_t* data, uint32_t length,
                                   int16_t* pcm, uint32_t pcm_capacity_bytes, uint32_t* pcm_bytes);

/* The audio packer: every argument is ignored; the functions return 0 (a null
   packer from ZKM_AudioPackerCreate) and do nothing. */
ZANDOR_API void* ZKM_AudioPackerCreate(void);
ZANDOR_API int32_t ZKM_AudioPackerAddTarget(void* packer, void* target);
ZANDOR_API int32_t ZKM_AudioPackerIsTarget(void* packer, void* target);
ZANDOR_API int32_t ZKM_AudioPackerRemoveTarget(void* packer, void* target);
ZANDOR_API int32_t ZKM_AudioPackerEncodeAndSend(void* packer, const void* pcm, uint32_t length);
ZANDOR_API void ZKM_AudioPackerDestroy(void* packer);
ZANDOR_API int32_t ZK_PackAudioAndSend(void* target, const void* data, uint32_t length);

#ifdef __cplusplus
}
#endif
