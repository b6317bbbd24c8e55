// The device log search: the 24-byte `KVSearchLOGInf` condition, the check
// that its begin is not after its end, and the list the video control writes
// into ".\KVGetLogInfList.xin" when the search succeeded.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::devsettings {

inline constexpr size_t kLogSearchBytes = 24;
inline constexpr std::string_view kLogListFile = ".\\KVGetLogInfList.xin";
// The device answers in one block of at most 1300 bytes holding a count and
// 136-byte entries, so no list has more than nine.
inline constexpr int32_t kMaxLogEntries = (1300 - 4) / 136;
static_assert(kMaxLogEntries == 9);
// "No type chosen".
inline constexpr int32_t kLogTypeAny = -1;

struct LogDateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    friend bool operator==(const LogDateTime&, const LogDateTime&) = default;
};

struct LogSearch {
    LogDateTime begin;
    LogDateTime end;
    int32_t type = kLogTypeAny;
};

std::array<uint8_t, kLogSearchBytes> EncodeLogSearch(const LogSearch& search);

// A picker's date ("2013-12-5" or "2013/12/5": year first, month and day of
// one or two digits) and time ("8:05:00"); nothing when it does not read as
// a real date or time.
std::optional<LogDateTime> ParseLogDateTime(std::string_view date, std::string_view time);
// The 14-digit key "yyyyMMddhhmmss" the begin and end are compared by.
std::string LogKey(const LogDateTime& t);
// True when the begin comes after the end (equal is a valid search).
bool BeginAfterEnd(const LogSearch& search);

// One row of the result list, as its texts.
struct LogRow {
    std::string number;  // 1-based
    std::string time;    // "year-mon-mday  hour:min:sec" as stored
    std::string type;    // the stored type ("0", "1", "2" or another text)
    std::string description;
};

// The list's rows: `num` entries, at most kMaxLogEntries; a missing `num`
// is no entries. Nothing when the file does not exist.
std::optional<std::vector<LogRow>> ReadLogList(const std::filesystem::path& file);

}  // namespace corvane::devsettings
