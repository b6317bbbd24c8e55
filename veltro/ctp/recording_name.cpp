/*
 * Builds the file names of recordings and reads them back. The connection name goes through
 * RecordingDevicePart, which replaces the separators, into BuildRecordingName, which adds channel
 * and time. ParseRecordingName works on the finished name from both ends: channel and host from
 * the front, the time from the back. The functions share no state.
 */
#include "veltro/ctp/recording_name.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace veltro {

namespace {

// Checks the bounds before reading; on failure the output is left untouched.
bool two_digits(std::string_view s, size_t at, int* value) {
    if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
        !std::isdigit(static_cast<unsigned char>(s[at + 1]))) {
        return false;
    }
    *value = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

// Checks each field by itself, so 31 February passes here. Second 60 is let through as a leap
// second.
bool valid_time(const std::tm& t) {
    return t.tm_mon >= 0 && t.tm_mon < 12 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour < 24 &&
           t.tm_min < 60 && t.tm_sec < 61;
}

}  // namespace

std::string RecordingConnectionName(const std::string& host, uint16_t port, bool attached,
                                    bool has_parent) {
    if (has_parent || port == kCtpStandardPort || attached) return host;
    return host + ":" + std::to_string(port);
}

std::string RecordingDevicePart(const std::string& name, const std::string* parent_name) {
    // "cam" under the parent "hub:9000" becomes "hub#9000-cam".
    std::string part = parent_name ? *parent_name + "/" + name : name;
    std::replace(part.begin(), part.end(), '/', '-');
    std::replace(part.begin(), part.end(), ':', '#');
    return part;
}

std::string BuildRecordingName(int32_t channel, const std::string& device_part,
                               const std::tm& local) {
    // Twelve digits and the NUL take 13 of the 16 bytes.
    char when[16];
    std::strftime(when, sizeof when, "%y%m%d%H%M%S", &local);
    return "Chn" + std::to_string(channel) + "-" + device_part + "-" + when +
           std::string(kRecordingExtension);
}

std::optional<ParsedRecordingName> ParseRecordingName(std::string_view name) {
    if (name.size() < 3) return std::nullopt;
    for (size_t i = 0; i < 3; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != "chn"[i]) return std::nullopt;
    }
    ParsedRecordingName parsed;
    const char* begin = name.data() + 3;
    const char* end = name.data() + name.size();
    const auto [after, ec] = std::from_chars(begin, end, parsed.channel);
    if (ec != std::errc() || after == begin) return std::nullopt;

    const size_t first = name.find('-');
    if (first == std::string_view::npos) return std::nullopt;
    // Only the text up to the second '-' is read as the device: "hub#9000-cam" gives host "hub"
    // and port 9000.
    const size_t second = name.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view device = name.substr(first + 1, second - first - 1);
    const size_t hash = device.find('#');
    if (hash == std::string_view::npos) {
        parsed.host = device;
    } else {
        parsed.host = device.substr(0, hash);
        unsigned port = 0;
        const std::string_view digits = device.substr(hash + 1);
        const auto [p, pec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // All the text after '#' must be one number from 1 to 65535; otherwise the whole name is
        // refused.
        if (pec != std::errc() || p != digits.data() + digits.size() || port == 0 || port > 65535) {
            return std::nullopt;
        }
        parsed.port = static_cast<uint16_t>(port);
    }

    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= second) return std::nullopt;
    size_t digits = 0;
    // Counts the digits backwards from the dot and stops at the second '-', so further dashes in
    // the device part do not disturb the time.
    while (digits < dot - second - 1 &&
           std::isdigit(static_cast<unsigned char>(name[dot - 1 - digits]))) {
        ++digits;
    }
    int century = 20;
    size_t at;
    // Fourteen digits start with the century: "20240305101500" gives 20 here, and the year 24 is
    // read at dot - 12. Other runs of at least 12 use their last 12 digits and century 20.
    if (digits == 14) {
        if (!two_digits(name, dot - 14, &century)) return std::nullopt;
        at = dot - 12;
    } else if (digits >= 12) {
        at = dot - 12;
    } else {
        return std::nullopt;
    }
    int year, month, day, hour, minute, second_of_minute;
    if (!two_digits(name, at, &year) || !two_digits(name, at + 2, &month) ||
        !two_digits(name, at + 4, &day) || !two_digits(name, at + 6, &hour) ||
        !two_digits(name, at + 8, &minute) || !two_digits(name, at + 10, &second_of_minute)) {
        return std::nullopt;
    }
    // tm_year counts from 1900: 20 * 100 + 24 - 1900 = 124 for 2024.
    parsed.local.tm_year = century * 100 + year - 1900;
    parsed.local.tm_mon = month - 1;
    parsed.local.tm_mday = day;
    parsed.local.tm_hour = hour;
    parsed.local.tm_min = minute;
    parsed.local.tm_sec = second_of_minute;
    parsed.local.tm_isdst = -1;
    if (!valid_time(parsed.local)) return std::nullopt;
    return parsed;
}

}  // namespace veltro
