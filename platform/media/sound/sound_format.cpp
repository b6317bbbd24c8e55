#include "platform/media/sound/sound.h"

namespace platform::sound {

bool format_supported(const PcmFormat& format) {
    return (format.bits_per_sample == 8 || format.bits_per_sample == 16) &&
           (format.channels == 1 || format.channels == 2) && format.rate_hz >= 1000 &&
           format.rate_hz <= 192000;
}

}  // namespace platform::sound
