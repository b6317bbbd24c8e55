// The three detection records (motion, sound, alarm input/output): a fixed
// part whose last word counts the time plans that follow it on the wire.
//
// The wire length of a record is its fixed part + 28 x the plan count, with
// the count capped at the plans the record can hold; `wire_length` is the
// only place that computes it, for set requests and for reading answers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/p2precords/record_fields.h"

namespace p2precords {

template <class R>
struct Detection;

template <>
struct Detection<KVMotionDetection> {
    static constexpr size_t kFixedBytes = KVP2P_MOTION_FIXED_BYTES;
    static constexpr int32_t kMaxPlans = KVP2P_MOTION_PLANS_MAX;
    static int32_t& plan_count(KVMotionDetection& r) { return r.timenum; }
    // Only five area slots exist.
    static void bound(KVMotionDetection& r) {
        r.areanum = std::min<uint16_t>(r.areanum, KVP2P_MOTION_AREAS);
    }
};

template <>
struct Detection<KVSoundDetection> {
    static constexpr size_t kFixedBytes = KVP2P_SOUND_FIXED_BYTES;
    static constexpr int32_t kMaxPlans = KVP2P_SOUND_PLANS_MAX;
    static int32_t& plan_count(KVSoundDetection& r) { return r.num; }
    static void bound(KVSoundDetection&) {}
};

template <>
struct Detection<KVI2ODetection> {
    static constexpr size_t kFixedBytes = KVP2P_I2O_FIXED_BYTES;
    static constexpr int32_t kMaxPlans = KVP2P_I2O_PLANS_MAX;
    static int32_t& plan_count(KVI2ODetection& r) { return r.num; }
    static void bound(KVI2ODetection&) {}
};

template <class R>
constexpr int32_t capped_plan_count(int32_t count) {
    return std::clamp<int32_t>(count, 0, Detection<R>::kMaxPlans);
}

template <class R>
constexpr size_t wire_length(int32_t plan_count) {
    return Detection<R>::kFixedBytes +
           KVP2P_TIME_PLAN_BYTES * static_cast<size_t>(capped_plan_count<R>(plan_count));
}

// Every record's largest form fits a list answer, and the structure has room
// for every plan counted.
static_assert(wire_length<KVMotionDetection>(INT32_MAX) <= KVP2P_LIST_ANSWER_MAX);
static_assert(wire_length<KVSoundDetection>(INT32_MAX) <= KVP2P_LIST_ANSWER_MAX);
static_assert(wire_length<KVI2ODetection>(INT32_MAX) <= KVP2P_LIST_ANSWER_MAX);
static_assert(sizeof(KVMotionDetection::plans) / sizeof(KVTimePlan) == KVP2P_MOTION_PLANS_MAX);
static_assert(sizeof(KVSoundDetection::plans) / sizeof(KVTimePlan) == KVP2P_SOUND_PLANS_MAX);
static_assert(sizeof(KVI2ODetection::plans) / sizeof(KVTimePlan) == KVP2P_I2O_PLANS_MAX);

// A time plan names at most five entries.
inline void bound_plan(KVTimePlan& plan) {
    plan.num = std::clamp<int32_t>(plan.num, 0, KVP2P_PLAN_ENTRIES);
}

// The set request: the fixed part with the capped count, then the plans.
template <class R>
std::vector<uint8_t> encode_detection(const R& record) {
    R copy = record;
    int32_t& count = Detection<R>::plan_count(copy);
    count = capped_plan_count<R>(count);
    std::vector<uint8_t> out(wire_length<R>(count));
    Writer w(out);
    Fields<R>::visit(w, copy);
    for (int32_t i = 0; i < count; ++i)
        w(copy.plans[i]);
    return out;
}

// Reads an answer into `record` (zeroed first). The plan count is capped at
// the plans the answer holds in full and the record can carry; counts inside
// the record are bounded too. False when the answer lacks its fixed part.
template <class R>
bool decode_detection(std::span<const uint8_t> answer, R& record) {
    if (answer.size() < Detection<R>::kFixedBytes) return false;
    const size_t n = std::min<size_t>(answer.size(), KVP2P_LIST_ANSWER_MAX);
    std::vector<uint8_t> padded(KVP2P_LIST_ANSWER_MAX, 0);
    std::copy_n(answer.begin(), n, padded.begin());
    record = R{};
    Reader r(padded);
    Fields<R>::visit(r, record);
    Detection<R>::bound(record);
    const auto whole =
        static_cast<int32_t>((n - Detection<R>::kFixedBytes) / KVP2P_TIME_PLAN_BYTES);
    int32_t& count = Detection<R>::plan_count(record);
    count = std::min(capped_plan_count<R>(count), whole);
    for (int32_t i = 0; i < count; ++i) {
        r(record.plans[i]);
        bound_plan(record.plans[i]);
    }
    return true;
}

}  // namespace p2precords
