// The time page's texts and tables: the device's time as the page shows
// it, the reading of a typed time, the 75 time zones and their offsets, and
// the mapping of the device's time mode to the mode list.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/devsettings/settings_records.h"
#include "platform/base/ini_document.h"

namespace corvane::devsettings {

inline constexpr int kTimeZoneCount = 75;
extern const std::array<std::string_view, kTimeZoneCount> kTimeZoneKeys;

// The years a typed time may name (the device keeps a 16-bit year; a clock
// that was never set shows 1970).
inline constexpr int kMinYear = 1970;
inline constexpr int kMaxYear = 2099;
// The language text shown when the device names no usable time server.
inline constexpr std::string_view kDefaultTimeServerKey = "NTP.server";

// "year-mon-mday  hour:min:sec" of six values as a device's file holds them
// (year first), month to second given two digits ("8" shows as "08"); a
// value that is no number stays as it is, a missing one empty.
std::string DateTimeText(const std::array<std::string, 6>& parts);
// DateTimeText of a section of the time exchange file: "--  ::" for none.
std::string DeviceTimeText(const platform::ini::IniDocument& doc, std::string_view section);
// The computer's time "YYYY-MM-DD HH:MM:SS"; empty when it cannot be had.
std::string PcTimeText(std::time_t when);

// A time text cut at "-", ":" and runs of spaces into year, month, day,
// hours, minutes and seconds. Nothing unless it has exactly those six parts,
// each all digits, naming a real date and time (years kMinYear to kMaxYear).
std::optional<DeviceDateTime> ParseTimeText(std::string_view text);

// The offset text of a zone's language text: what stands between its first
// "(" and its first ")", at most 47 bytes; empty when either is missing or
// ")" comes first.
std::string GmtOffsetText(std::string_view zone_text);

// The mode list's entry for the device's timeMode: by hand (0, 2) gives 0,
// from a time server (1, 4) gives 1; nothing for any other value.
std::optional<int> TimeModeEntry(int32_t mode);
// The zone list's entry for the device's timeArea: 0 to 74, else entry 0.
int TimeZoneEntry(int32_t area);

// True when a time-server name looks garbled: more bytes above "z" or "?"
// than dots.
bool ServerLooksGarbled(std::string_view server);

}  // namespace corvane::devsettings
