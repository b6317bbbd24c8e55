// The library exports the voice kit's functions under their own names; this
// table makes the linker take them from the kit's archive.
#include "platform/media/voice/hi_voice.h"

namespace {

[[gnu::used]] const void* const kVoiceKitFunctions[] = {
    reinterpret_cast<const void*>(&HI_VOICE_GetVersion),
    reinterpret_cast<const void*>(&HI_VOICE_EncReset),
    reinterpret_cast<const void*>(&HI_VOICE_DecReset),
    reinterpret_cast<const void*>(&HI_VOICE_EncodeFrame),
    reinterpret_cast<const void*>(&HI_VOICE_DecodeFrame),
    reinterpret_cast<const void*>(&HI_VOICE_TransCodeReset),
    reinterpret_cast<const void*>(&HI_VOICE_TransCodeFrame),
};

}  // namespace
