#include "common/p2precords/list_answers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/p2precords/detection_records.h"
#include "common/p2precords/record_fields.h"

namespace p2precords {

namespace {

// The answer, cut at the limit and zero-padded to it, so that reading a
// list's largest form never leaves the buffer.
class Padded {
public:
    explicit Padded(AnswerBytes answer)
        : received_(std::min<size_t>(answer.size(), KVP2P_LIST_ANSWER_MAX)) {
        bytes_.fill(0);
        std::copy_n(answer.begin(), received_, bytes_.begin());
    }
    std::span<const uint8_t> bytes() const { return bytes_; }
    size_t received() const { return received_; }

private:
    std::array<uint8_t, KVP2P_LIST_ANSWER_MAX> bytes_;
    size_t received_;
};

// A count word followed by entries: reads the header with `read_header`
// (which yields the count), then as many entries as the answer holds in full
// and the record has room for. Returns the count of entries read.
template <class Entry, size_t N>
int32_t read_entries(Reader& r, size_t received, int32_t count, Entry (&entries)[N]) {
    constexpr size_t entry_bytes = wire_size<Entry>();
    static_assert(N * entry_bytes <= KVP2P_LIST_ANSWER_MAX);
    const size_t whole = received > r.position() ? (received - r.position()) / entry_bytes : 0;
    const auto limit = static_cast<int32_t>(std::min(whole, N));
    const int32_t n = std::clamp<int32_t>(count, 0, limit);
    for (int32_t i = 0; i < n; ++i)
        r(entries[i]);
    return n;
}

template <class List, class Entry, size_t N>
bool decode_counted(AnswerBytes answer, List& out, int32_t List::*count_field, size_t count_offset,
                    Entry (List::*entries)[N]) {
    if (answer.size() < count_offset + 4) return false;
    const Padded p(answer);
    out = List{};
    Reader r(p.bytes());
    r.skip(count_offset);
    int32_t count = 0;
    r(count);
    out.*count_field = read_entries(r, p.received(), count, out.*entries);
    return true;
}

}  // namespace

bool decode_list(AnswerBytes answer, CmdListDateResp& out) {
    // Copied as it came: the count word stays the device's (the answer's
    // length tells how many days came), and whoever reads it clamps it.
    if (answer.size() < 4) return false;
    const Padded p(answer);
    out = CmdListDateResp{};
    Reader r(p.bytes());
    r(out.count);
    const size_t whole = std::min((p.received() - 4) / wire_size<kcs_date>(), std::size(out.dates));
    for (size_t i = 0; i < whole; ++i)
        r(out.dates[i]);
    return true;
}

bool decode_list(AnswerBytes answer, CmdListVideoPara& out) {
    return decode_counted(answer, out, &CmdListVideoPara::count, 0, &CmdListVideoPara::entries);
}

bool decode_list(AnswerBytes answer, CmdListSearchReocrd& out) {
    // Its layout is the device's: passed through as it came.
    out = CmdListSearchReocrd{};
    std::copy_n(answer.begin(), std::min(answer.size(), sizeof out.bytes), out.bytes);
    return true;
}

bool decode_list(AnswerBytes answer, KVGetLogInfList& out) {
    return decode_counted(answer, out, &KVGetLogInfList::num, 0, &KVGetLogInfList::entries);
}

bool decode_list(AnswerBytes answer, KVMotionDetection& out) {
    return decode_detection(answer, out);
}

bool decode_list(AnswerBytes answer, KVI2ODetection& out) {
    return decode_detection(answer, out);
}

bool decode_list(AnswerBytes answer, KVSoundDetection& out) {
    return decode_detection(answer, out);
}

bool decode_list(AnswerBytes answer, CmdGetListSearchReocrdResp& out) {
    if (!decode_counted(answer, out, &CmdGetListSearchReocrdResp::count, 8,
                        &CmdGetListSearchReocrdResp::entries)) {
        return false;
    }
    const Padded p(answer);
    Reader r(p.bytes());
    r(out.total);
    r(out.first);
    return true;
}

bool decode_list(AnswerBytes answer, CmdGetRecordPlanListResp& out) {
    // Each plan's day count stays the device's, as the date list's count
    // does; whoever reads the week days clamps it to the seven slots.
    return decode_counted(answer, out, &CmdGetRecordPlanListResp::count, 0,
                          &CmdGetRecordPlanListResp::plans);
}

}  // namespace p2precords
