// Packet sequence numbers wrap at 2^32: compare them only by difference.
#pragma once

#include <cstdint>

namespace halvex::rudp {

inline bool seq_before(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) < 0;
}
inline bool seq_after(uint32_t a, uint32_t b) {
    return seq_before(b, a);
}
inline bool seq_before_eq(uint32_t a, uint32_t b) {
    return !seq_after(a, b);
}
// Packets from `from` up to (not including) `to`.
inline uint32_t seq_distance(uint32_t from, uint32_t to) {
    return to - from;
}

}  // namespace halvex::rudp
