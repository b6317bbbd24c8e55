// The facade's answer to a plan read: a list block, or a result code.
#pragma once

#include <cstdint>
#include <optional>

#include "corvane/devsettings/record_plan.h"
#include "platform/automation/automation.h"

namespace corvane::devsettings {

// What a plan read gave: the list, or the code the facade answered instead
// (1 no settings connection, otherwise the link's error).
struct PlanRead {
    std::optional<PlanList> list;
    int32_t code = 0;
};
PlanRead PlanReadFrom(const platform::automation::Variant& answer);

}  // namespace corvane::devsettings
