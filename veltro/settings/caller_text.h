// Checks of caller texts before they reach a device.
//
// A text that the control formats into a device command (a user name, a
// password, a device identifier) must not carry a line break or a NUL: the
// device's text protocol ends a line at CR or LF, so such a text would add a
// command of its own, and a NUL cuts it short. User names and passwords also
// must not hold ':', which separates them in the add-user command.
#pragma once

#include <string_view>

namespace veltro::settings {

// False when `text` holds CR, LF or NUL.
bool is_single_line(std::string_view text);
// False when `text` holds CR, LF, NUL or ':'.
bool is_credential(std::string_view text);

}  // namespace veltro::settings
