/*
 * Hands out one shared PulseAudio backend, constructed on the first call.
 */
#include "platform/media/sound/sound.h"
#include "platform/media/sound/sound_pulse.h"

namespace platform::sound {

SoundBackend& system_backend() {
    static PulseSoundBackend backend;
    return backend;
}

}  // namespace platform::sound
