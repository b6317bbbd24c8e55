// What devices send the settings pages, fuzzed: a recording-plan list block
// (read only within its bytes), an "iwlist" reply body, and the row texts
// the plans become (which must read back into the plan they came from).
//
// The input's first byte chooses the reader; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/devsettings/plan_rows.h"
#include "corvane/devsettings/record_plan.h"
#include "corvane/devsettings/wireless_nic.h"

namespace {

namespace ds = corvane::devsettings;

const ds::DayNames kNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

void plan_list(std::span<const uint8_t> bytes) {
    // An exact copy, so a read past the block is caught.
    std::vector<uint8_t> block(bytes.begin(), bytes.end());
    const auto list = ds::DecodePlanList(block);
    if (!list) return;
    if (list->entries.size() > ds::kMaxPlanRows) std::abort();
    for (const ds::RecordPlanEntry& e : list->entries) {
        if (e.days.size() > ds::kDaysPerWeek) std::abort();
        // The row texts read back into the entry's times and days.
        const auto times = ds::ParsePlanTimeText(ds::PlanTimeText(e));
        const bool real_times = e.begin.hour < 24 && e.begin.minute < 60 && e.begin.second < 60 &&
                                e.end.hour < 24 && e.end.minute < 60 && e.end.second < 60;
        if (real_times != times.has_value()) std::abort();
        if (times && (times->begin != e.begin || times->end != e.end)) std::abort();
        const auto days = ds::ParsePlanDayText(ds::PlanDayText(e, kNames), kNames);
        for (int32_t day : days)
            if (day < 0 || day >= ds::kDaysPerWeek) std::abort();
        // And the set record of what was read is always whole.
        const auto record = ds::EncodePlanSet(list->entries);
        if (record[0] != list->entries.size()) std::abort();
    }
}

void wifi_lines(std::string_view body) {
    for (const ds::WifiNetwork& n : ds::ParseWifiLines(body)) {
        if (n.name.size() > ds::kMaxWifiNameChars) std::abort();
        const ds::WifiSecurity s = ds::SecurityOf(n);
        if (s.authmode.empty()) std::abort();
        const int32_t icon = ds::SignalIconId(n.signal);
        if (icon < 349 || icon > 354) std::abort();
    }
}

void texts(std::string_view text) {
    (void)ds::ParsePlanTimeText(text);
    (void)ds::ParsePlanDayText(text, kNames);
    (void)ds::PaddedPickerTime(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    switch (data[0] % 3) {
        case 0:
            plan_list(rest);
            break;
        case 1:
            wifi_lines(text);
            break;
        default:
            texts(text);
            break;
    }
    return 0;
}
