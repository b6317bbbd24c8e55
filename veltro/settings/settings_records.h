// The settings records as the host passes them: byte blocks in the records'
// packed little-endian layout, read field by field with the link library's
// record codecs (the same layouts go to the device), never copied as a
// structure. A block must have its record's exact size; anything else is
// refused before a command is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/p2precords/detection_records.h"
#include "common/p2precords/list_answers.h"
#include "common/p2precords/record_fields.h"
#include "halvex/kvp2p.h"

namespace veltro::settings {

using p2precords::wire_size;

// Sizes of the records in bytes, as the host lays them out.
inline constexpr size_t kMailInfoBytes = wire_size<KVMailInfo>();
inline constexpr size_t kOsdInfoBytes = wire_size<KVOSDInfo>();
inline constexpr size_t kNetInfoBytes = wire_size<KVNetInfo>();
inline constexpr size_t kInitSetBytes = wire_size<KVInitSet>();
inline constexpr size_t kTimeInfoBytes = wire_size<KVTimeInfo>();
inline constexpr size_t kLogConditionBytes = wire_size<KVSearchLOGInf>();
inline constexpr size_t kCoverDetectionBytes = wire_size<CoverDetection>();
inline constexpr size_t kTimingCaptureBytes = wire_size<TimingCaptureDetection>();
inline constexpr size_t kTimingRecordBytes = wire_size<TimingRecordDetection>();
inline constexpr size_t kCloudAlarmBytes = wire_size<CloudAlarm>();
inline constexpr size_t kApWifiBytes = wire_size<AP_Wifi>();
inline constexpr size_t kVideoParamBytes = wire_size<kcs_video_param_new>();
inline constexpr size_t kRecordPlanListBytes = wire_size<CmdSetRecordPlanListResp>();
inline constexpr size_t kRecordPlanBytes = wire_size<RecordPlanEntry>();
inline constexpr size_t kBaseInfoBytes = wire_size<CmdGetBaseInfo>();

static_assert(kMailInfoBytes == 300);
static_assert(kOsdInfoBytes == 64);
static_assert(kNetInfoBytes == 86);
static_assert(kInitSetBytes == 4);
static_assert(kTimeInfoBytes == 124);
static_assert(kLogConditionBytes == 24);
static_assert(kCoverDetectionBytes == 8);
static_assert(kTimingCaptureBytes == 52);
static_assert(kTimingRecordBytes == 56);
static_assert(kCloudAlarmBytes == 8);
static_assert(kApWifiBytes == 152);
static_assert(kVideoParamBytes == 20);
static_assert(kRecordPlanListBytes == 244);
static_assert(kRecordPlanBytes == 48);
static_assert(kBaseInfoBytes == 168);

// The record in `block`, or nothing when the block has another size.
template <class R>
std::optional<R> record_from_block(std::span<const uint8_t> block) {
    if (block.size() != wire_size<R>()) return std::nullopt;
    R record{};
    p2precords::decode(block, record);
    return record;
}

template <class R>
std::vector<uint8_t> block_from_record(const R& record) {
    return p2precords::encode(record);
}

// A record answer: the zeroed record overlaid with the bytes that came (a
// shorter answer fills only its length, a longer one is cut).
template <class R>
R record_from_answer(std::span<const uint8_t> answer) {
    R record{};
    p2precords::overlay(answer, record);
    return record;
}

// The recording-plan list as the host gets it from `GetSDRecordInf`: the plan
// count, then that many 48-byte plans. The count is the one the list holds
// (never more than the answer carried).
std::vector<uint8_t> plan_list_block(const CmdGetRecordPlanListResp& list);

// The text of a fixed text field: its bytes up to the first NUL, never past
// the field.
template <size_t N>
std::string_view field_text(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return std::string_view(field, n);
}

}  // namespace veltro::settings
