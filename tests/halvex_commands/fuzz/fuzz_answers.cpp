// Device answers of any bytes, read as every list and record kind: no read
// outside the answer or the record, and every count within its record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/p2precords/list_answers.h"
#include "common/p2precords/record_fields.h"

namespace {

// Feeds one input to the decoders under several types: `list` decodes into a zeroed heap block of
// exactly the type's size, so that a sanitizer can see a step past its end, `record` overlays the
// bytes on a zeroed local, and `check_counts` aborts when a decoded count leaves its range. The
// entry point runs them in turn on the same bytes, and they share no state.
template <class List>
void list(std::span<const uint8_t> answer) {
    auto* block = static_cast<List*>(std::calloc(1, sizeof(List)));
    if (p2precords::decode_list(answer, *block)) {
        // Touch what a caller would walk.
        volatile uint8_t sink = reinterpret_cast<const uint8_t*>(block)[sizeof(List) - 1];
        (void)sink;
    }
    std::free(block);
}

template <class R>
void record(std::span<const uint8_t> answer) {
    R r{};
    p2precords::overlay(answer, r);
}

void check_counts(std::span<const uint8_t> answer) {
    KVMotionDetection m{};
    if (p2precords::decode_list(answer, m)) {
        // `timenum` is checked before the loop below uses it as its bound; a count past the limit
        // aborts here instead of sending the loop beyond the plans.
        if (m.timenum < 0 || m.timenum > KVP2P_MOTION_PLANS_MAX || m.areanum > 5) std::abort();
        for (int i = 0; i < m.timenum; ++i)
            if (m.plans[i].num < 0 || m.plans[i].num > 5) std::abort();
    }
    KVGetLogInfList log{};
    if (p2precords::decode_list(answer, log)) {
        if (log.num < 0 || log.num > KVP2P_LOG_ENTRIES_MAX) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> answer(data, size);
    list<CmdListDateResp>(answer);
    list<CmdListVideoPara>(answer);
    list<CmdListSearchReocrd>(answer);
    list<KVGetLogInfList>(answer);
    list<KVMotionDetection>(answer);
    list<KVI2ODetection>(answer);
    list<KVSoundDetection>(answer);
    list<CmdGetListSearchReocrdResp>(answer);
    list<CmdGetRecordPlanListResp>(answer);
    record<KVNetInfo>(answer);
    record<KVTimeInfo>(answer);
    record<KVMailInfo>(answer);
    record<CmdGetBaseInfo>(answer);
    record<kcs_video_param>(answer);
    check_counts(answer);
    return 0;
}
