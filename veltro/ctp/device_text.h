// Texts that the control puts into a command for a device: a CR, LF or NUL
// would end the line or the message early and let the rest be read as a
// further key or command, so such texts are refused before anything is sent.
#pragma once

#include <string_view>

namespace veltro {

inline bool IsSafeDeviceText(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace veltro
