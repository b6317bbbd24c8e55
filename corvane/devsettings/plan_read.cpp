#include "corvane/devsettings/plan_read.h"

namespace corvane::devsettings {

PlanRead PlanReadFrom(const platform::automation::Variant& answer) {
    PlanRead read;
    if (answer.type() == platform::automation::Type::Bytes) {
        read.list = DecodePlanList(answer.bytes());
        if (!read.list) read.code = -1;
        return read;
    }
    read.code = answer.as<int32_t>();
    // A number is never a list, even one of 100 or more.
    if (read.code == 0) read.code = -1;
    return read;
}

}  // namespace corvane::devsettings
