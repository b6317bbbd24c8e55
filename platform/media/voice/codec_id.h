// Audio codec ids: one value in frames, recordings and talk blocks.
#pragma once

#include <cstdint>

namespace platform::voice {

enum class CodecId : uint32_t {
    kNone = 0,
    kG711ALaw = 2,
    kG711MuLaw = 51,
    kPcm16 = 52,
    kImaAdpcm = 53,
    kG726_16 = 55,
    kG726_24 = 56,
    kG726_32 = 57,
    kG726_40 = 58,
    kAac = 59,
};

}  // namespace platform::voice
