/*
 * All reads go through take(), which alone moves the position and sets the failed flag. The spans
 * it returns point into the caller's buffer, so that buffer must outlive them.
 */
#include "glimra/byte_reader.h"

namespace glimra {

bool ByteReader::read_i32(int32_t& value) {
    const std::span<const uint8_t> b = take(4);
    if (b.empty()) return false;
    value =
        static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool ByteReader::read_u8(uint8_t& value) {
    const std::span<const uint8_t> b = take(1);
    if (b.empty()) return false;
    value = b[0];
    return true;
}

std::span<const uint8_t> ByteReader::take(size_t count) {
    // Comparing with remaining() avoids adding `count` to the position, a sum that a huge count
    // could wrap.
    if (failed_ || count > remaining()) {
        failed_ = true;
        position_ = bytes_.size();
        return {};
    }
    const std::span<const uint8_t> out = bytes_.subspan(position_, count);
    position_ += count;
    return out;
}

bool ByteReader::skip(size_t count) {
    // Zero needs its own case: take(0) returns an empty span even when it succeeds.
    return count == 0 ? !failed_ : !take(count).empty();
}

}  // namespace glimra
