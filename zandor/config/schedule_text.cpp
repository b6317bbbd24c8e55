/*
 * Converts a schedule between its one-line text and a ScheduleRecord, in both directions. Parsing
 * walks from left to right through sign, number, mask (when the number is not 0) and time ranges,
 * and strchr skips whatever stands before the next separator. Formatting writes the parts in the
 * same order, so its output can be parsed again. No state is kept between calls.
 */
#include "zandor/config/schedule_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zandor {

namespace {

// Reads one decimal number as "%d" does (leading white space, a sign);
// the position after it, or null.
const char* read_number(const char* text, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // strtol leaves end at text when it finds no digits. The position has to tell this failure, as
    // 0 is a valid value.
    if (end == text) return nullptr;
    *value = v;
    return end;
}

// Reads "%d:%d:%d" at `text`; the position after it, or null.
const char* read_time(const char* text, long values[3]) {
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        // The colon must follow the number directly, while strtol accepts white space after the
        // colon.
        if (i > 0) {
            if (*p != ':') return nullptr;
            ++p;
        }
        p = read_number(p, &values[i]);
        if (!p) return nullptr;
    }
    return p;
}

}  // namespace

bool ParseScheduleText(const char* text, ScheduleRecord* record) {
    if (!text || !record) return false;
    if (text[0] == '_') {
        record->enabled = 0;
    } else if (text[0] == '+') {
        record->enabled = 1;
    } else {
        return false;
    }
    char* after_number = nullptr;
    record->number = static_cast<uint16_t>(std::strtol(text + 1, &after_number, 10));
    const char* p = after_number;
    record->mask = 0;
    // "+ 127; 0x7F; 08:00:00-12:00:00" gives number 127 and, as base 0 accepts the 0x prefix, mask
    // 127. p then stands behind the first semicolon, so the next search finds the one before the
    // ranges.
    if (record->number != 0) {
        const char* semicolon = std::strchr(p, ';');
        if (!semicolon) return false;
        char* after_mask = nullptr;
        record->mask = static_cast<uint32_t>(std::strtoul(semicolon + 1, &after_mask, 0));
        p = semicolon + 1;
    }
    record->range_count = 0;
    const char* semicolon = std::strchr(p, ';');
    if (!semicolon) return true;
    // Without a range part this is not reached: the old ranges stay, and range_count 0 marks them
    // unused.
    std::memset(record->ranges, 0, sizeof record->ranges);
    p = semicolon + 1;
    while (record->range_count < kScheduleMaxRanges) {
        long start[3];
        long end[3];
        const char* after_start = read_time(p, start);
        if (!after_start) break;
        const char* dash = std::strchr(after_start, '-');
        if (!dash) break;
        const char* after_end = read_time(dash + 1, end);
        if (!after_end) break;
        // Counted after both times were read, so a half-written range leaves no entry.
        ScheduleRange& r = record->ranges[record->range_count++];
        r.start_hour = static_cast<uint8_t>(start[0]);
        r.start_minute = static_cast<uint8_t>(start[1]);
        r.start_second = static_cast<uint8_t>(start[2]);
        r.end_hour = static_cast<uint8_t>(end[0]);
        r.end_minute = static_cast<uint8_t>(end[1]);
        r.end_second = static_cast<uint8_t>(end[2]);
        const char* comma = std::strchr(after_end, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return true;
}

std::string FormatScheduleText(const ScheduleRecord& record) {
    char part[64];
    std::string out = record.enabled ? "+ " : "_ ";
    if (record.number != 0) {
        std::snprintf(part, sizeof part, "%u; 0x%X", static_cast<unsigned>(record.number),
                      static_cast<unsigned>(record.mask));
        out += part;
    } else {
        // With no mask written, the first semicolon introduces the ranges, as the parser expects
        // for number 0.
        out += "0";
    }
    const uint32_t count = std::min<uint32_t>(record.range_count, kScheduleMaxRanges);
    for (uint32_t i = 0; i < count; ++i) {
        const ScheduleRange& r = record.ranges[i];
        std::snprintf(part, sizeof part, "%02d:%02d:%02d-%02d:%02d:%02d", r.start_hour,
                      r.start_minute, r.start_second, r.end_hour, r.end_minute, r.end_second);
        out += i == 0 ? "; " : ", ";
        out += part;
    }
    return out;
}

}  // namespace zandor
