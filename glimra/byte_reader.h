// Little-endian reads from the inflated skin stream. A read past the end
// fails, leaves the position at the end and sets the failed flag, which stays
// set: the stream has no lengths to resynchronise on, so one short read ends
// the whole load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace glimra {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool read_i32(int32_t& value);
    bool read_u8(uint8_t& value);
    // The next `count` bytes without copying; empty and failed when short.
    std::span<const uint8_t> take(size_t count);
    // Skips up to `count` bytes; false (and failed) when fewer remain.
    bool skip(size_t count);

    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    bool failed() const { return failed_; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace glimra
