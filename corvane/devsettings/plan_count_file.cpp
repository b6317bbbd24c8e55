/*
 * Keeps a small counter in an ini file, holding it to its range both when reading and when
 * writing. The object stores only the path and no count, so each call goes to the file and the
 * methods can be const.
 */
#include "corvane/devsettings/plan_count_file.h"

#include <algorithm>

#include "corvane/devsettings/record_plan.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::devsettings {

PlanCountFile::PlanCountFile() : path_(platform::paths::from_windows(kPlanCountFile)) {}

int32_t PlanCountFile::Read() const {
    const int32_t v = platform::ini::IniFile(path_).get_int(kPlanCountSection, kPlanCountKey, 0);
    return std::clamp(v, 0, kMaxPlanRows);
}

void PlanCountFile::Write(int32_t count) const {
    platform::ini::IniFile(path_).set_int(kPlanCountSection, kPlanCountKey,
                                          std::clamp(count, 0, kMaxPlanRows));
}

int32_t PlanCountFile::Add(int32_t delta) const {
    // At the limits a step has no effect: 3 plus 1 stays 3, and 0 minus 1 stays 0.
    const int32_t v = std::clamp(Read() + delta, 0, kMaxPlanRows);
    Write(v);
    return v;
}

}  // namespace corvane::devsettings
