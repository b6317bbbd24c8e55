/*
 * Packs the connection word's fields into 32 bits and unpacks them again, leaving byte order to
 * the callers that store it.
 */
#include "halvex/wire/connection_word.h"

namespace halvex::wire {

uint32_t ConnectionWord::encode() const {
    // Masking cuts instead of clamping: a first_group_count of 16 goes out as 0. Mode 2 with NAT
    // type 5 alone gives 0x80000000 | 0x14000000 = 0x94000000.
    return (uint32_t{mode & 0x3u} << 30) | (uint32_t{simultaneous_open} << 29) |
           (uint32_t{nat_type & 0x7u} << 26) | (uint32_t{port_preserved} << 25) |
           (uint32_t{port_step & 0x3Fu} << 18) | (uint32_t{first_group_count & 0xFu} << 14) |
           (uint32_t{reflexive_count & 0x3u} << 12);
}

ConnectionWord ConnectionWord::decode(uint32_t word) {
    ConnectionWord w;
    w.mode = static_cast<uint8_t>(word >> 30);
    w.simultaneous_open = ((word >> 29) & 1u) != 0;
    w.nat_type = static_cast<uint8_t>((word >> 26) & 0x7u);
    w.port_preserved = ((word >> 25) & 1u) != 0;
    w.port_step = static_cast<uint8_t>((word >> 18) & 0x3Fu);
    w.first_group_count = static_cast<uint8_t>((word >> 14) & 0xFu);
    w.reflexive_count = static_cast<uint8_t>((word >> 12) & 0x3u);
    return w;
}

}  // namespace halvex::wire
