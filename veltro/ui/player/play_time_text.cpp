/*
 * Turns player positions into label text by whole-number division, so a started second is not
 * counted, and unpacks two packed words into a playback name. File positions come in milliseconds
 * and are zero-padded, device positions come in seconds and are not.
 */
#include "veltro/ui/player/play_time_text.h"

#include <cstdio>

namespace veltro {
namespace {

std::string HoursMinutesSeconds(int32_t seconds) {
    char text[48];
    // No padding: 3725 seconds gives "1:2:5".
    std::snprintf(text, sizeof text, "%d:%d:%d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

std::string FormatPlayTime(uint32_t position_ms) {
    const uint32_t seconds = position_ms / 1000;
    char text[32];
    // The limit itself still takes the short form: 3600000 ms gives "60:00", 3601000 ms gives
    // "1:00:01".
    if (position_ms <= kShortTimeLimitMs) {
        std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    }
    return text;
}

std::string FileTimeLabel(uint32_t position_ms, uint32_t duration_ms) {
    return FormatPlayTime(position_ms) + "/" + FormatPlayTime(duration_ms);
}

std::string DeviceTimeLabel(int32_t position_s, int32_t maximum_s) {
    return HoursMinutesSeconds(position_s) + "/" + HoursMinutesSeconds(maximum_s);
}

std::string DevicePlaybackName(uint32_t date_word, uint32_t time_word) {
    char text[80];
    // For example 0x070307DF and 0x001E140A give "2015-3-7-10-20-30.v264".
    std::snprintf(text, sizeof text, "%u-%u-%u-%u-%u-%u.v264", date_word & 0xFFFFu,
                  (date_word >> 16) & 0xFFu, date_word >> 24, time_word & 0xFFu,
                  (time_word >> 8) & 0xFFu, (time_word >> 16) & 0xFFu);
    return text;
}

}  // namespace veltro
