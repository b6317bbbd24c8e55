// A link candidate: an address at which one side may be reached.
//
//   0  4  IPv4 address, network order
//   4  2  port, network order
//   6  2  kind, little-endian (0 local or server-reflexive, 1 UPnP-mapped)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "halvex/wire/connection_word.h"

namespace halvex::wire {

inline constexpr size_t kCandidateSize = 8;
// As many as a connection word can count.
inline constexpr size_t kMaxCandidates = kMaxFirstGroupCandidates + kMaxReflexiveCandidates;

namespace candidate_kind {
inline constexpr uint16_t kAddress = 0;
inline constexpr uint16_t kUpnpMapped = 1;
}  // namespace candidate_kind

struct LinkCandidate {
    uint32_t ip = 0;  // host order
    uint16_t port = 0;
    uint16_t kind = candidate_kind::kAddress;

    friend bool operator==(const LinkCandidate&, const LinkCandidate&) = default;
};

void encode_candidate(const LinkCandidate& candidate, uint8_t* out);  // 8 bytes
LinkCandidate decode_candidate(const uint8_t* in);                    // 8 bytes

struct CandidateList {
    std::array<LinkCandidate, kMaxCandidates> items{};
    size_t count = 0;

    std::span<const LinkCandidate> view() const { return {items.data(), count}; }
};

// Reads the `announced` candidates a peer's connection word promises from
// `bytes`, but never more than `bytes` holds nor more than the list can keep.
CandidateList decode_candidates(std::span<const uint8_t> bytes, size_t announced);

}  // namespace halvex::wire
