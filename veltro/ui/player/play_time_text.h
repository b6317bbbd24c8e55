// Texts of the file player: positions, the time label and the name a
// device playback is shown under.
#pragma once

#include <cstdint>
#include <string>

namespace veltro {

// Positions up to this are written as minutes and seconds only.
inline constexpr uint32_t kShortTimeLimitMs = 3600 * 1000;

// "%02d:%02d" (minutes, seconds) up to an hour, else "%d:%02d:%02d".
std::string FormatPlayTime(uint32_t position_ms);
// Files: position "/" duration.
std::string FileTimeLabel(uint32_t position_ms, uint32_t duration_ms);
// Device playback: "%d:%d:%d/%d:%d:%d" from the bar's position and maximum
// in seconds.
std::string DeviceTimeLabel(int32_t position_s, int32_t maximum_s);
// "%d-%d-%d-%d-%d-%d.v264": year (low 16 bits of the date word), month
// (bits 16-23), day (bits 24-31), hour, minute and second (the low three
// bytes of the time word).
std::string DevicePlaybackName(uint32_t date_word, uint32_t time_word);

}  // namespace veltro
