/*
 * Turns a decoded recording-plan list into the host's byte block, encoding plan by plan instead of
 * copying structure memory.
 */
#include "veltro/settings/settings_records.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace veltro::settings {

std::vector<uint8_t> plan_list_block(const CmdGetRecordPlanListResp& list) {
    constexpr auto kSlots = static_cast<int32_t>(KVP2P_RECORD_PLANS_MAX);
    // A negative count becomes 0, so the size cast below cannot wrap; the block is then four zero
    // bytes.
    const int32_t count = std::clamp<int32_t>(list.count, 0, kSlots);
    std::vector<uint8_t> out;
    out.reserve(4 + kRecordPlanBytes * static_cast<size_t>(count));
    platform::append_le32(out, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const auto plan = block_from_record(list.plans[i]);
        out.insert(out.end(), plan.begin(), plan.end());
    }
    return out;
}

}  // namespace veltro::settings
