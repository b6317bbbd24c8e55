/*
 * Turns the device's reply text into the records that the gets and listings hand out. The fill
 * functions take values a key table has already picked out, while the record-setting and name
 * parsers walk the raw body line by line. Malformed items are mostly skipped rather than reported.
 * Record settings and user lists are returned in malloc'd arrays that the caller must free.
 */
#include "zandor/config/config_parse.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "zandor/config/schedule_text.h"
#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_copy.h"
#include "common/devtext/ctp_scan.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

// First sizes and growth steps of the malloc'd arrays: groups go 8, 13, 18 and plans 20, 30, 40.
constexpr int32_t kFirstGroups = 8;
constexpr int32_t kMoreGroups = 5;
constexpr int32_t kFirstPlans = 20;
constexpr int32_t kMorePlans = 10;
constexpr int32_t kFirstUsers = 10;
constexpr int32_t kMoreUsers = 10;

// Grows a malloc'd array of T to hold `needed` entries, by `step`.
template <typename T>
bool ensure_room(T** array, int32_t* capacity, int32_t needed, int32_t first, int32_t step) {
    if (needed <= *capacity) return true;
    // Grows by one step without looking at needed again, so callers may ask for only one entry
    // more than they use. A full array of 8 groups asked for 9 becomes 13.
    const int32_t room = *capacity == 0 ? first : *capacity + step;
    void* grown = std::realloc(*array, sizeof(T) * static_cast<size_t>(room));
    // The old array and its capacity are still valid here and still belong to the caller.
    if (!grown) return false;
    *array = static_cast<T*>(grown);
    // Zeroes the new tail. A fresh group thus starts with null plans and a count of 0, which the
    // first realloc of its plans and FreeRecordSetting both need.
    std::memset(*array + *capacity, 0, sizeof(T) * static_cast<size_t>(room - *capacity));
    *capacity = room;
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Keeps each schedule in the slot of its key. With only ts0 and ts2 valid the count is 2 but slots
// 0 and 2 are filled, so the count is not an upper bound for the index.
void FillAlarmInSchedules(const ScheduleValues& values, CtpAlarmInInfo* info) {
    info->schedule_count = 0;
    for (int32_t n = 0; n < kCtpMaxSchedules; ++n) {
        ScheduleRecord parsed{};
        if (values[n] && ParseScheduleText(values[n], &parsed)) {
            info->schedules[n] = parsed;
            ++info->schedule_count;
        }
    }
}

// Stops at the first missing or unreadable schedule, so the filled slots are always the first
// schedule_count ones. With ts0 and ts2 valid, only ts0 is kept.
void FillAlarmOutSchedules(const ScheduleValues& values, CtpAlarmOutInfo* info) {
    info->schedule_count = 0;
    for (int32_t n = 0; n < kCtpMaxSchedules; ++n) {
        ScheduleRecord parsed{};
        if (!values[n] || !ParseScheduleText(values[n], &parsed)) break;
        info->schedules[n] = parsed;
        ++info->schedule_count;
    }
}

void FillMotionDetect(const char* const (&rects)[kCtpMotionAreas], const ScheduleValues& values,
                      CtpMotionDetect* md) {
    md->area_count = 0;
    for (const char* rect : rects) {
        if (!rect) continue;
        int32_t left = 0, top = 0, width = 0, height = 0, level = 0;
        if (CtpScanFields(',', rect, "%d,%d,%d,%d,%d",
                          {CtpScanField::integer(&left), CtpScanField::integer(&top),
                           CtpScanField::integer(&width), CtpScanField::integer(&height),
                           CtpScanField::integer(&level)}) < 5) {
            continue;
        }
        // An area without extent is dropped, and later ones move up, so an area's index need not
        // match its rect key.
        if (width <= 0 || height <= 0) continue;
        CtpMotionArea& a = md->areas[md->area_count++];
        a.level = level;
        a.left = left;
        a.top = top;
        // The reply gives a width, the record an edge: left 10 and width 20 give right 30. Adding
        // in 64 bits avoids signed overflow in the sum.
        a.right = static_cast<int32_t>(static_cast<int64_t>(left) + width);
        a.bottom = static_cast<int32_t>(static_cast<int64_t>(top) + height);
    }
    md->schedule_count = 0;
    for (const char* value : values) {
        ScheduleRecord parsed{};
        if (value && ParseScheduleText(value, &parsed))
            md->schedules[md->schedule_count++] = parsed;
    }
}

// Reads twelve digits, two per field, with the year counted from 1900 and the month from 0.
// "240315083000" gives year 124, month 2, day 15 and 08:30:00. The target is written only after
// all the text has passed.
bool ParseDeviceTime(const char* value, CtpCalendarTime* time) {
    if (!value) return false;
    int32_t two[6];
    for (int i = 0; i < 6; ++i) {
        const char a = value[2 * i];
        // Reads the second digit only if the first is not the terminator, so a short text is never
        // read past its end.
        const char b = a ? value[2 * i + 1] : '\0';
        if (!std::isdigit(static_cast<unsigned char>(a)) ||
            !std::isdigit(static_cast<unsigned char>(b))) {
            return false;
        }
        two[i] = (a - '0') * 10 + (b - '0');
    }
    const char after = value[12];
    if (after != '\0' && !std::isspace(static_cast<unsigned char>(after))) return false;
    *time = CtpCalendarTime{};
    time->year = two[0] + 100;
    time->month = two[1] - 1;
    time->day = two[2];
    time->hour = two[3];
    time->minute = two[4];
    time->second = two[5];
    return true;
}

void NormaliseNicInfo(CtpNicInfo* nic) {
    nic->dhcp = nic->dhcp ? 1 : 0;
    // Automatic DNS counts only together with DHCP: dhcp 0 with auto_dns 1 ends as 0 and 0.
    nic->auto_dns = nic->dhcp && nic->auto_dns ? 1 : 0;
}

// A schedule line opens a group, and the recchn and ts lines after it belong to that group. The
// record must arrive cleared, since the capacities start at 0 here and realloc is given its
// pointers. False means out of memory, with the groups so far left for the caller to free.
bool ParseRecordSetting(const char* body, CtpRecordSetting* s) {
    int32_t group_room = 0;
    // Runs parallel to the groups, so back() is the plan capacity of the newest one.
    std::vector<int32_t> plan_room;
    const char* p = body ? body : "";
    while (*p) {
        const char* eol = std::strstr(p, "\r\n");
        const char* end = eol ? eol : p + std::strlen(p);
        std::string line(p, end);
        p = eol ? eol + 2 : end;
        const char* l = line.c_str();
        if (*l == '-') ++l;
        const char* key_end = l;
        while (*key_end && !is_blank(*key_end))
            ++key_end;
        const std::string key(l, key_end);
        const char* value = key_end;
        while (is_blank(*value))
            ++value;
        // Ends at a tab but not at a space, so group names may contain spaces.
        std::string v(value, std::strcspn(value, "\t"));
        if (key == "sizelmt") {
            s->size_limit = CtpParseInt(v.c_str());
        } else if (key == "timelmt") {
            s->time_limit = CtpParseInt(v.c_str());
        } else if (key == "vstrm") {
            s->video_stream = CtpParseInt(v.c_str());
        } else if (key == "alrmtrgrec") {
            s->alarm_record = CtpParseInt(v.c_str());
        } else if (key == "schedule") {
            if (!ensure_room(&s->groups, &group_room, s->group_count + 1, kFirstGroups,
                             kMoreGroups)) {
                return false;
            }
            // Taken after ensure_room, which may have moved the array.
            CtpRecordGroup& g = s->groups[s->group_count++];
            CopyTextBounded(g.name, v, sizeof g.name);
            plan_room.push_back(0);
        } else if (key == "recchn") {
            if (s->group_count > 0) {
                // Base 0 follows the prefix: "0x0F" and "15" both give 15.
                s->groups[s->group_count - 1].channel_mask =
                    static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
            }
        } else if (key.rfind("ts", 0) == 0 && std::all_of(key.begin() + 2, key.end(), [](char c) {
                       return std::isdigit(static_cast<unsigned char>(c));
                   })) {
            if (s->group_count == 0) continue;
            CtpRecordGroup& g = s->groups[s->group_count - 1];
            ScheduleRecord plan{};
            if (!ParseScheduleText(v.c_str(), &plan)) continue;
            if (!ensure_room(&g.plans, &plan_room.back(), g.plan_count + 1, kFirstPlans,
                             kMorePlans)) {
                return false;
            }
            g.plans[g.plan_count++] = plan;
        }
    }
    return true;
}

// Plans go first, because their pointers live inside the groups array.
void FreeRecordSetting(CtpRecordSetting* s) {
    if (s->groups) {
        for (int32_t g = 0; g < s->group_count; ++g) {
            std::free(s->groups[g].plans);
            s->groups[g].plans = nullptr;
            s->groups[g].plan_count = 0;
        }
    }
    std::free(s->groups);
    s->groups = nullptr;
    s->group_count = 0;
}

CtpUserEntry* ParseUserList(const char* list, int32_t* count) {
    CtpUserEntry* users = nullptr;
    int32_t room = 0;
    *count = 0;
    // Allocates before parsing, so null means out of memory and never an empty list.
    if (!ensure_room(&users, &room, 1, kFirstUsers, kMoreUsers)) return nullptr;
    const std::string text = list ? list : "";
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(';', start);
        const std::string entry = text.substr(start, end == std::string::npos ? end : end - start);
        CtpUserEntry user{};
        // "admin:3;bob" gives admin with rights 3 and bob with rights 0. An entry that yields no
        // field ends the list.
        if (CtpScanFields(':', entry.c_str(), "%20s:%d",
                          {CtpScanField::chars(user.name), CtpScanField::integer(&user.rights)}) ==
            0) {
            break;
        }
        if (!ensure_room(&users, &room, *count + 1, kFirstUsers, kMoreUsers)) break;
        users[(*count)++] = user;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return users;
}

// A line such as -name3="Gate" gives number 3 and the name Gate. The value ends at a blank or
// quote, so an unquoted or quoted Main gate is stored as Main. An empty line ends the list.
std::vector<CtpNameEntry> ParseNameEntries(const char* body) {
    std::vector<CtpNameEntry> entries;
    const char* p = body ? body : "";
    while (*p && entries.size() < kMaxNameEntries) {
        const char* eol = std::strstr(p, "\r\n");
        const char* end = eol ? eol : p + std::strlen(p);
        const std::string line(p, end);
        p = eol ? eol + 2 : end;
        if (line.empty()) break;
        const char* l = line.c_str();
        while (is_blank(*l))
            ++l;
        if (*l == '-') ++l;
        if (strncasecmp(l, "name", 4) != 0) continue;
        l += 4;
        if (!std::isdigit(static_cast<unsigned char>(*l))) continue;
        char* after = nullptr;
        const long number = std::strtol(l, &after, 10);
        if (*after != ':' && *after != '=' && !is_blank(*after)) continue;
        const char* value = after;
        while (*value == ':' || *value == '=' || *value == '"' || is_blank(*value))
            ++value;
        const size_t word = std::strcspn(value, " \t\"");
        if (word == 0) continue;
        CtpNameEntry entry{};
        entry.number = static_cast<int32_t>(number);
        CopyTextBounded(entry.name, std::string_view(value, word), sizeof entry.name);
        entries.push_back(entry);
    }
    // Stable, so entries with the same number keep their order in the reply.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const CtpNameEntry& a, const CtpNameEntry& b) { return a.number < b.number; });
    return entries;
}

// Fields are taken by position and the fifth is skipped. The scan result is not checked: fields a
// short line lacks stay zero, and an entry always results.
void ParseFileLine(const char* line, CtpFileEntry* entry) {
    *entry = CtpFileEntry{};
    CtpScanFields(',', line, "%64s %d %d %d %*s %d",
                  {CtpScanField::chars(entry->name), CtpScanField::integer(&entry->second),
                   CtpScanField::integer(&entry->start), CtpScanField::integer(&entry->fourth),
                   CtpScanField::integer(&entry->sixth)});
}

}  // namespace zandor
