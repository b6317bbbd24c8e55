// The texts of a recording plan row and their readers. Between a read and an
// apply the rows' texts are the only store of the plans, so each text must
// read back into the plan it was made from:
//   time text  "8:5:3 - 9:7:2" (from the device) or "08:05:03-09:07:02"
//              (from the editor);
//   day text   the names of the plan's days, each preceded (device) or
//              followed (editor) by a space.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/devsettings/record_plan.h"

namespace corvane::devsettings {

// The seven day names, Monday first (the language's texts).
using DayNames = std::array<std::string, kDaysPerWeek>;
// The language keys of the day names, Monday first.
inline constexpr std::array<std::string_view, kDaysPerWeek> kDayNameKeys = {
    "SetTime.Weekmon", "SetTime.Weektue", "SetTime.Weekwed", "SetTime.Weekthu",
    "SetTime.Weekfri", "SetTime.Weeksat", "SetTime.Weeksun",
};

// "%02d:%02d:%02d - %02d:%02d:%02d".
std::string PlanTimeText(const RecordPlanEntry& entry);
// A space and a name for each of the entry's days in list order; days
// outside 0 to 6 add nothing.
std::string PlanDayText(const RecordPlanEntry& entry, const DayNames& names);

struct PlanTimes {
    ClockTime begin;
    ClockTime end;
    friend bool operator==(const PlanTimes&, const PlanTimes&) = default;
};
// Reads a time text of either form; nothing when a ":" is missing or a part
// is not a time of day (hour above 23, minute or second above 59).
std::optional<PlanTimes> ParsePlanTimeText(std::string_view text);

// The days whose name occurs in the text, ascending, each once.
std::vector<int32_t> ParsePlanDayText(std::string_view text, const DayNames& names);

// The editor's texts: the ticked days' names, Monday to Sunday, each followed
// by a space; and begin + "-" + end.
std::string EditorDayText(const std::array<bool, kDaysPerWeek>& ticked, const DayNames& names);
// "H:MM:SS" gets a leading "0" so that texts compare in time order.
std::string PaddedPickerTime(std::string_view text);

}  // namespace corvane::devsettings
