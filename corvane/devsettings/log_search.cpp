/*
 * Packs a search's begin, end and type into the condition record for the device, and reads the
 * result list back as display texts. ParseLogDateTime turns a picker's texts into a LogDateTime,
 * and BeginAfterEnd compares two of them through LogKey. EncodeLogSearch checks nothing itself, so
 * both steps belong before it; ReadLogList comes after the search, on the file it left.
 */
#include "corvane/devsettings/log_search.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "corvane/devsettings/ini_values.h"
#include "corvane/devsettings/time_text.h"
#include "platform/base/byte_order.h"
#include "platform/base/ini.h"

namespace corvane::devsettings {
namespace {

// The fixed read buffers of the list's keys.
constexpr size_t kLogValueBytes = 100;
constexpr size_t kLogDescriptionBytes = 256;

// Fills eight bytes: the year in two, low byte first, then one for each other part and a closing
// zero. 2013-12-05 08:05:00 gives DD 07 0C 05 08 05 00 00.
void StoreDateTime(uint8_t* out, const LogDateTime& t) {
    platform::store_le16(out, static_cast<uint16_t>(t.year));
    out[2] = static_cast<uint8_t>(t.month);
    out[3] = static_cast<uint8_t>(t.day);
    out[4] = static_cast<uint8_t>(t.hour);
    out[5] = static_cast<uint8_t>(t.minute);
    out[6] = static_cast<uint8_t>(t.second);
    out[7] = 0;
}

// The decimal numbers of `text` split at `separator`; exactly `count` of
// them, each of 1 to `max_digits` digits, or nothing.
std::optional<std::array<int32_t, 3>> ThreeNumbers(std::string_view text, char separator,
                                                   std::array<size_t, 3> max_digits) {
    std::array<int32_t, 3> out{};
    size_t at = 0;
    for (size_t i = 0; i < 3; ++i) {
        // The last part runs to the end of the text, so a fourth number is caught there: in
        // 2013-12-5-1 it is 5-1, three characters where two are allowed.
        const size_t stop = i < 2 ? text.find(separator, at) : text.size();
        if (stop == std::string_view::npos) return std::nullopt;
        const std::string_view part = text.substr(at, stop - at);
        if (part.empty() || part.size() > max_digits[i]) return std::nullopt;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), out[i]);
        if (r.ec != std::errc() || r.ptr != part.data() + part.size()) return std::nullopt;
        at = stop + 1;
    }
    return out;
}

bool LeapYear(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// month indexes the table, so it must be 1 to 12; ParseLogDateTime tests that before it calls
// this. February has 29 days in 2000 and 2012 but 28 in 1900.
int32_t DaysIn(int32_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::array<uint8_t, kLogSearchBytes> EncodeLogSearch(const LogSearch& s) {
    std::array<uint8_t, kLogSearchBytes> out{};
    StoreDateTime(out.data(), s.begin);
    StoreDateTime(out.data() + 8, s.end);
    platform::store_le32(out.data() + 16, 0);
    // kLogTypeAny, which is -1, goes out as four FF bytes.
    platform::store_le32(out.data() + 20, static_cast<uint32_t>(s.type));
    return out;
}

std::optional<LogDateTime> ParseLogDateTime(std::string_view date, std::string_view time) {
    std::string d(date);
    std::replace(d.begin(), d.end(), '/', '-');
    const auto ymd = ThreeNumbers(d, '-', {4, 2, 2});
    const auto hms = ThreeNumbers(time, ':', {2, 2, 2});
    if (!ymd || !hms) return std::nullopt;
    LogDateTime t{(*ymd)[0], (*ymd)[1], (*ymd)[2], (*hms)[0], (*hms)[1], (*hms)[2]};
    // The record holds the year in 16 bits and the rest in single bytes.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysIn(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::string LogKey(const LogDateTime& t) {
    char key[32];
    std::snprintf(key, sizeof key, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return key;
}

bool BeginAfterEnd(const LogSearch& s) {
    // Text order equals time order because each part is zero-padded to a fixed width, which holds
    // for years up to 9999: 20131205080500 sorts before 20131205100000.
    return LogKey(s.begin) > LogKey(s.end);
}

std::optional<std::vector<LogRow>> ReadLogList(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    const auto doc = platform::ini::IniFile(file).load();
    // A file that exists but does not load also gives nothing, which callers can tell from a list
    // with no rows.
    if (!doc) return std::nullopt;
    // Bounds the count the file claims: 12 gives 9 rows, -1 gives none.
    const int32_t num =
        std::clamp(ProfileInt(*doc, "KVGetLogInfList", "num", 0), 0, kMaxLogEntries);
    std::vector<LogRow> rows;
    for (int32_t i = 0; i < num; ++i) {
        const std::string section = "LogInf=" + std::to_string(i);
        auto value = [&](std::string_view key) {
            return ProfileText(*doc, section, key, kLogValueBytes);
        };
        LogRow row;
        row.number = std::to_string(i + 1);
        row.time = DateTimeText({value("year"), value("mon"), value("mday"), value("hour"),
                                 value("min"), value("sec")});
        row.type = value("type");
        row.description = ProfileText(*doc, section, "description", kLogDescriptionBytes);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace corvane::devsettings
