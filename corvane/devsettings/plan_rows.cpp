#include "corvane/devsettings/plan_rows.h"

#include <cstdio>

namespace corvane::devsettings {
namespace {

// The number at the start of `part` as atoi reads it: leading blanks
// skipped, digits until the first other character; nothing without digits.
std::optional<int> LeadingNumber(std::string_view part) {
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t'))
        ++i;
    int value = 0;
    size_t digits = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9' && digits < 4; ++i, ++digits)
        value = value * 10 + (part[i] - '0');
    if (digits == 0) return std::nullopt;
    return value;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The one- or two-digit number that starts at `at`; nothing when there is
// none, or when more digits follow (a device's 215 is not read as 21).
std::optional<int> NumberAt(std::string_view t, size_t at) {
    size_t end = at;
    while (end < t.size() && IsDigit(t[end]))
        ++end;
    if (end == at || end - at > 2) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < end; ++i)
        value = value * 10 + (t[i] - '0');
    return value;
}

// The one- or two-digit number that ends just before `end`.
std::optional<int> NumberBefore(std::string_view t, size_t end) {
    size_t at = end;
    while (at > 0 && IsDigit(t[at - 1]))
        --at;
    if (at == end || end - at > 2) return std::nullopt;
    return NumberAt(t, at);
}

std::optional<ClockTime> MakeTime(std::optional<int> h, std::optional<int> m,
                                  std::optional<int> s) {
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
    return ClockTime{static_cast<uint8_t>(*h), static_cast<uint8_t>(*m), static_cast<uint8_t>(*s)};
}

}  // namespace

std::string PlanTimeText(const RecordPlanEntry& e) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d - %02d:%02d:%02d", e.begin.hour,
                  e.begin.minute, e.begin.second, e.end.hour, e.end.minute, e.end.second);
    return text;
}

std::string PlanDayText(const RecordPlanEntry& e, const DayNames& names) {
    std::string text;
    for (size_t i = 0; i < e.days.size() && i < kDaysPerWeek; ++i) {
        const int32_t day = e.days[i];
        if (day < 0 || day >= kDaysPerWeek) continue;
        text += ' ';
        text += names[static_cast<size_t>(day)];
    }
    return text;
}

std::optional<PlanTimes> ParsePlanTimeText(std::string_view t) {
    // Begin: the hour before the first ':', the minute after it and the
    // second after the second ':'. End: the third ':' is looked for two
    // characters past the second; its hour stands just before it. Minutes,
    // seconds and the end hour are one or two digits: a longer number is no
    // time of day rather than its first two digits.
    const size_t c1 = t.find(':');
    if (c1 == std::string_view::npos) return std::nullopt;
    const size_t c2 = t.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return std::nullopt;
    const size_t c3 = t.find(':', c2 + 2);
    if (c3 == std::string_view::npos || c3 < 2) return std::nullopt;
    const size_t c4 = t.find(':', c3 + 1);
    if (c4 == std::string_view::npos) return std::nullopt;
    const auto begin =
        MakeTime(LeadingNumber(t.substr(0, c1)), NumberAt(t, c1 + 1), NumberAt(t, c2 + 1));
    const auto end = MakeTime(NumberBefore(t, c3), NumberAt(t, c3 + 1), NumberAt(t, c4 + 1));
    if (!begin || !end) return std::nullopt;
    return PlanTimes{*begin, *end};
}

std::vector<int32_t> ParsePlanDayText(std::string_view text, const DayNames& names) {
    // A name counts where it stands after the leading space, so an empty
    // name or one at the very start of nothing never matches.
    const std::string spaced = " " + std::string(text);
    std::vector<int32_t> days;
    for (int32_t day = 0; day < kDaysPerWeek; ++day) {
        const std::string& name = names[static_cast<size_t>(day)];
        if (name.empty()) continue;
        const size_t at = spaced.find(name);
        if (at != std::string::npos && at > 0) days.push_back(day);
    }
    return days;
}

std::string EditorDayText(const std::array<bool, kDaysPerWeek>& ticked, const DayNames& names) {
    std::string text;
    for (size_t i = 0; i < ticked.size(); ++i) {
        if (!ticked[i]) continue;
        text += names[i];
        text += ' ';
    }
    return text;
}

std::string PaddedPickerTime(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon < 2) return "0" + std::string(text);
    return std::string(text);
}

}  // namespace corvane::devsettings
