// Texts that cross into a device record or come from a device.
//
// A text that goes into a record's field must fit it with its NUL and may
// not hold CR, LF or NUL (a device writes its settings as lines, so a line
// break would add one of its own). A device's text is shown as the device
// wrote it: UTF-8 when it is valid UTF-8, else GBK.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::devsettings {

// True when `text` holds no CR, LF or NUL.
bool IsSingleLine(std::string_view text);

// `text` cut to at most `max_bytes` bytes without splitting a UTF-8
// character.
std::string CutUtf8(std::string_view text, size_t max_bytes);

// A device's text as UTF-8 (see above).
std::string DeviceTextToUtf8(std::string_view text);

// True when every byte is a valid UTF-8 sequence.
bool IsValidUtf8(std::string_view text);

}  // namespace corvane::devsettings
