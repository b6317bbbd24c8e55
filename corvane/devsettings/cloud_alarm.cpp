/*
 * Converts the alarm switches between the struct, the device's byte block and the values of the
 * exchange file. All three share one order, with each switch followed by its level, so reordering
 * the fields or the keys means changing the others too. Values from the file stay raw until
 * SwitchFromFile and LevelFromFile decide what a control can show.
 */
#include "corvane/devsettings/cloud_alarm.h"

#include <algorithm>

#include "corvane/devsettings/ini_values.h"
#include "platform/base/ini.h"

namespace corvane::devsettings {

std::array<uint8_t, kCloudAlarmBytes> EncodeCloudAlarm(const CloudAlarm& a) {
    return {a.motion_on, a.motion_level, a.sound_on, a.sound_level,
            a.io_on,     a.io_level,     a.other_on, a.other_level};
}

std::optional<CloudAlarm> DecodeCloudAlarm(std::span<const uint8_t> b) {
    if (b.size() != kCloudAlarmBytes) return std::nullopt;
    return CloudAlarm{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

CloudAlarmValues CloudAlarmValuesOf(const platform::ini::IniDocument& doc) {
    CloudAlarmValues values;
    for (size_t i = 0; i < kCloudAlarmBytes; ++i)
        values[i] = ProfileInt(doc, kCloudAlarmSection, kCloudAlarmKeys[i], kCloudAlarmMissing);
    return values;
}

CloudAlarmValues ReadCloudAlarmFile(const std::filesystem::path& file) {
    // One load for the eight keys: the getter may rewrite the file meanwhile.
    const auto doc = platform::ini::IniFile(file).load();
    // A file that cannot be loaded looks like one with no keys.
    if (!doc) {
        CloudAlarmValues values;
        values.fill(kCloudAlarmMissing);
        return values;
    }
    return CloudAlarmValuesOf(*doc);
}

std::optional<bool> SwitchFromFile(int32_t value) {
    if (value == 0 || value == 1) return value == 1;
    return std::nullopt;
}

std::optional<int32_t> LevelFromFile(int32_t value) {
    // The missing mark, 100, would fit in a byte, so it needs its own test. A level of 7 becomes
    // 2.
    if (value < 0 || value > 0xFF || value == kCloudAlarmMissing) return std::nullopt;
    return std::min(value, kAlarmLevelCount - 1);
}

}  // namespace corvane::devsettings
