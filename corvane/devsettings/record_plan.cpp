/*
 * Converts recording plans between the structs the page works with and the fixed little-endian
 * bytes the device exchanges. Encoding and decoding use the same offsets, so both directions
 * change together. The set and list functions put a four-byte count in front and pass the 48-byte
 * entries to the single-entry functions. Counts are bounded before they drive a loop.
 */
#include "corvane/devsettings/record_plan.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace corvane::devsettings {
namespace {

constexpr size_t kChannelAt = 0;
constexpr size_t kStateAt = 4;
constexpr size_t kBeginAt = 8;
constexpr size_t kEndAt = 12;
constexpr size_t kDayCountAt = 16;
// Seven day slots of four bytes fill the rest of the entry: the last starts at 20 + 4 * 6 = 44 and
// ends at 48.
constexpr size_t kDaysAt = 20;

}  // namespace

void EncodePlanEntry(const RecordPlanEntry& e, std::span<uint8_t, kRecordPlanEntryBytes> out) {
    // The byte after each three-byte time and the unused day slots are not written below, so they
    // would keep the caller's old bytes.
    std::fill(out.begin(), out.end(), uint8_t{0});
    platform::store_le32(&out[kChannelAt], static_cast<uint32_t>(e.channel));
    platform::store_le32(&out[kStateAt], static_cast<uint32_t>(e.state));
    out[kBeginAt] = e.begin.hour;
    out[kBeginAt + 1] = e.begin.minute;
    out[kBeginAt + 2] = e.begin.second;
    out[kEndAt] = e.end.hour;
    out[kEndAt + 1] = e.end.minute;
    out[kEndAt + 2] = e.end.second;
    const size_t days = std::min<size_t>(e.days.size(), kDaysPerWeek);
    platform::store_le32(&out[kDayCountAt], static_cast<uint32_t>(days));
    for (size_t i = 0; i < days; ++i)
        platform::store_le32(&out[kDaysAt + 4 * i], static_cast<uint32_t>(e.days[i]));
}

RecordPlanEntry DecodePlanEntry(std::span<const uint8_t, kRecordPlanEntryBytes> in) {
    RecordPlanEntry e;
    e.channel = static_cast<int32_t>(platform::load_le32(&in[kChannelAt]));
    e.state = static_cast<int32_t>(platform::load_le32(&in[kStateAt]));
    e.begin = {in[kBeginAt], in[kBeginAt + 1], in[kBeginAt + 2]};
    e.end = {in[kEndAt], in[kEndAt + 1], in[kEndAt + 2]};
    // The count is signed here: FF FF FF FF reads as -1 and becomes 0, while 9 becomes 7, so the
    // loop stays inside the entry.
    const int32_t count =
        std::clamp(static_cast<int32_t>(platform::load_le32(&in[kDayCountAt])), 0, kDaysPerWeek);
    for (int32_t i = 0; i < count; ++i)
        e.days.push_back(static_cast<int32_t>(platform::load_le32(&in[kDaysAt + 4 * i])));
    return e;
}

std::array<uint8_t, kPlanSetRecordBytes> EncodePlanSet(std::span<const RecordPlanEntry> entries) {
    std::array<uint8_t, kPlanSetRecordBytes> out{};
    // The record has five slots but takes three entries at most; the rest stay zero.
    const size_t n = std::min<size_t>(entries.size(), kMaxPlanRows);
    platform::store_le32(out.data(), static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i)
        EncodePlanEntry(entries[i],
                        std::span<uint8_t, kRecordPlanEntryBytes>(
                            out.data() + 4 + i * kRecordPlanEntryBytes, kRecordPlanEntryBytes));
    return out;
}

std::optional<PlanList> DecodePlanList(std::span<const uint8_t> block) {
    if (block.size() < 4 || block.size() > kPlanListMaxBytes) return std::nullopt;
    PlanList list;
    list.device_count = static_cast<int32_t>(platform::load_le32(block.data()));
    const int64_t held = static_cast<int64_t>((block.size() - 4) / kRecordPlanEntryBytes);
    // A 100-byte block holds (100 - 4) / 48 = 2 entries, so a count of 3 yields two, while
    // device_count still says 3.
    const int64_t n = std::min<int64_t>({std::max(list.device_count, 0), held, kMaxPlanRows});
    for (int64_t i = 0; i < n; ++i)
        list.entries.push_back(DecodePlanEntry(std::span<const uint8_t, kRecordPlanEntryBytes>(
            block.data() + 4 + static_cast<size_t>(i) * kRecordPlanEntryBytes,
            kRecordPlanEntryBytes)));
    return list;
}

}  // namespace corvane::devsettings
