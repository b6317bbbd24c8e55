/*
 * Converts candidates between host values and their 8-byte wire form, and reads a bounded run of
 * them.
 */
#include "halvex/wire/link_candidate.h"

#include <algorithm>

#include "platform/base/byte_order.h"

namespace halvex::wire {

using platform::load_be16;
using platform::load_be32;
using platform::load_le16;
using platform::store_be16;
using platform::store_be32;
using platform::store_le16;

void encode_candidate(const LinkCandidate& candidate, uint8_t* out) {
    store_be32(out, candidate.ip);
    store_be16(out + 4, candidate.port);
    store_le16(out + 6, candidate.kind);
}

LinkCandidate decode_candidate(const uint8_t* in) {
    LinkCandidate c;
    c.ip = load_be32(in);
    c.port = load_be16(in + 4);
    c.kind = load_le16(in + 6);
    return c;
}

CandidateList decode_candidates(std::span<const uint8_t> bytes, size_t announced) {
    CandidateList list;
    // The division drops a trailing fragment: with 5 announced and 20 bytes, 20 / 8 = 2 entries
    // are read and 4 bytes ignored. The count may therefore be lower than announced.
    list.count = std::min({announced, bytes.size() / kCandidateSize, kMaxCandidates});
    for (size_t i = 0; i < list.count; ++i) {
        list.items[i] = decode_candidate(bytes.data() + i * kCandidateSize);
    }
    return list;
}

}  // namespace halvex::wire
