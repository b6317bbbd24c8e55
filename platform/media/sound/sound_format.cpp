/*
 * Checks a PCM format's sample size, channel count and rate; both backends refuse to open a stream
 * when it fails.
 */
#include "platform/media/sound/sound.h"

namespace platform::sound {

bool format_supported(const PcmFormat& format) {
    return (format.bits_per_sample == 8 || format.bits_per_sample == 16) &&
           (format.channels == 1 || format.channels == 2) && format.rate_hz >= kMinRateHz &&
           format.rate_hz <= kMaxRateHz;
}

}  // namespace platform::sound
