// The video control's DISPIDs that the facade calls. They are the video
// control's contract, published in its public header (names and numbers
// only); the facade links none of the video control's code.
#pragma once

#include <cstdint>

#include "veltro/veltro.h"

namespace ombrel::video {

using namespace ::veltro::method;    // NOLINT: the contract's names, as they are
using namespace ::veltro::property;  // NOLINT

// The message number the host dialog registers with SetEventListener.
inline constexpr uint32_t kListenerMessage = 0x40D;

}  // namespace ombrel::video
