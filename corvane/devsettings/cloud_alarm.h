// The device's cloud alarm switches: the 8-byte `CloudAlarm` record the
// device takes, and the exchange file the video control writes when it reads
// them (".\CloudAlarm.xin", section [CloudAlarm], one key per byte).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "platform/base/ini_document.h"

namespace corvane::devsettings {

inline constexpr size_t kCloudAlarmBytes = 8;
inline constexpr std::string_view kCloudAlarmFile = ".\\CloudAlarm.xin";
inline constexpr std::string_view kCloudAlarmSection = "CloudAlarm";
// The keys of the eight bytes, in record order (spelled as the control
// writes them).
inline constexpr std::array<std::string_view, kCloudAlarmBytes> kCloudAlarmKeys = {
    "IsOpenMotionDetection", "MontionDetectionLevel", "IsOpenSoundDetection", "SoundDetectionLevel",
    "IsOpenI2ODetection",    "I2ODetectionLevel",     "IsOpenOther",          "OtherDetectionLevel",
};
// What a missing key reads as: neither a switch state nor a level.
inline constexpr int32_t kCloudAlarmMissing = 100;
// Levels are list positions: low, general, sensitive.
inline constexpr int32_t kAlarmLevelCount = 3;

struct CloudAlarm {
    uint8_t motion_on = 0;
    uint8_t motion_level = 0;
    uint8_t sound_on = 0;
    uint8_t sound_level = 0;
    uint8_t io_on = 0;
    uint8_t io_level = 0;
    uint8_t other_on = 0;
    uint8_t other_level = 0;
    friend bool operator==(const CloudAlarm&, const CloudAlarm&) = default;
};

std::array<uint8_t, kCloudAlarmBytes> EncodeCloudAlarm(const CloudAlarm& alarm);
// Nothing when the block is not exactly 8 bytes.
std::optional<CloudAlarm> DecodeCloudAlarm(std::span<const uint8_t> bytes);

// The eight values of the exchange file in record order, each
// kCloudAlarmMissing when its key is missing.
using CloudAlarmValues = std::array<int32_t, kCloudAlarmBytes>;
CloudAlarmValues ReadCloudAlarmFile(const std::filesystem::path& file);
CloudAlarmValues CloudAlarmValuesOf(const platform::ini::IniDocument& doc);

// A switch value the page takes (0 or 1), or nothing.
std::optional<bool> SwitchFromFile(int32_t value);
// The list entry (0 to 2) that shows a level of the file: the level itself,
// the most sensitive for a device's higher one (a finer scale than the
// list's), nothing for a missing key or what no byte holds.
std::optional<int32_t> LevelFromFile(int32_t value);

}  // namespace corvane::devsettings
