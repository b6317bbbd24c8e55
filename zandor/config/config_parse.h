// Reading the replies of the configuration commands into their records,
// beyond what a key table does. Pure functions over reply text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zandor/zandor_config.h"

namespace zandor {

// "ts0" to "ts15" as found in a reply (null when absent).
using ScheduleValues = const char* [kCtpMaxSchedules];

// Alarm inputs: slot N takes "tsN" when present and readable; the count is
// the number of such keys (a missing "ts0" leaves slot 0 empty).
void FillAlarmInSchedules(const ScheduleValues& values, CtpAlarmInInfo* info);
// Alarm outputs: slots from "ts0" up to the first key missing or unreadable.
void FillAlarmOutSchedules(const ScheduleValues& values, CtpAlarmOutInfo* info);
// Motion detection: each "rectN" read as "left,top,width,height,level" counts
// when it is not empty; each readable time plan is appended.
void FillMotionDetect(const char* const (&rects)[kCtpMotionAreas], const ScheduleValues& values,
                      CtpMotionDetect* md);

// "YYMMDDhhmmss" (twelve digits, 2000 to 2099) into a calendar time; false
// and nothing stored otherwise.
bool ParseDeviceTime(const char* value, CtpCalendarTime* time);

// DHCP and automatic DNS become 0 or 1; automatic DNS is 0 without DHCP.
void NormaliseNicInfo(CtpNicInfo* nic);

// The "cfgrec" reply, read line by line into groups and plans allocated with
// malloc (released by FreeRecordSetting). False when memory ran out (what was
// read so far stays in the record).
bool ParseRecordSetting(const char* body, CtpRecordSetting* setting);
void FreeRecordSetting(CtpRecordSetting* setting);

// The "list" value of a "cfgusr -list" reply ("name:rights;name:rights"):
// entries up to the first that yields nothing, in an array allocated with
// malloc (room for 10, grown by 10). Null only when memory ran out.
CtpUserEntry* ParseUserList(const char* list, int32_t* count);

// The "nameN <text>" lines of a preset or cruise route reply: the first word
// of each text (at most 31 characters), at most 128 entries, sorted by number
// (entries with equal numbers keep their order).
std::vector<CtpNameEntry> ParseNameEntries(const char* body);
inline constexpr size_t kMaxNameEntries = 128;

// One line of an "ls" reply: "name,a,b,c,d,e".
void ParseFileLine(const char* line, CtpFileEntry* entry);

// Splits a listing into lines: a body handed over in blocks (CR LF inside) is
// cut at CR LF; a body handed over line by line passes through.
class LineAssembler {
public:
    // Calls `sink(line)` for each complete line; stops (false) when it
    // returns false.
    template <typename Sink>
    bool feed(const char* data, int32_t length, Sink&& sink);
    template <typename Sink>
    bool finish(Sink&& sink);

private:
    bool blocks_ = false;
    std::string pending_;
};

template <typename Sink>
bool LineAssembler::feed(const char* data, int32_t length, Sink&& sink) {
    const std::string_view piece(data, length > 0 ? static_cast<size_t>(length) : 0);
    if (!blocks_ && piece.find("\r\n") == std::string_view::npos) {
        return sink(std::string(piece));
    }
    blocks_ = true;
    pending_.append(piece);
    size_t start = 0;
    for (size_t eol; (eol = pending_.find("\r\n", start)) != std::string::npos; start = eol + 2) {
        if (eol == start) {  // the empty line ends the body
            pending_.clear();
            return false;
        }
        if (!sink(pending_.substr(start, eol - start))) {
            pending_.clear();
            return false;
        }
    }
    pending_.erase(0, start);
    return true;
}

template <typename Sink>
bool LineAssembler::finish(Sink&& sink) {
    if (pending_.empty()) return true;
    std::string last;
    last.swap(pending_);
    return sink(last);
}

}  // namespace zandor
