// Golden bytes of a record, written from its documented layout: each field
// at its offset, every other byte zero. Independent of the library's field
// lists, so a field out of order or of the wrong width shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace halvex_test {

using ByteVec = std::vector<uint8_t>;

struct At {
    size_t offset;
    ByteVec bytes;
};

inline ByteVec layout(size_t size, std::initializer_list<At> fields) {
    ByteVec out(size, 0);
    for (const auto& f : fields) {
        if (f.offset + f.bytes.size() > size) throw std::out_of_range("field past the record");
        std::memcpy(out.data() + f.offset, f.bytes.data(), f.bytes.size());
    }
    return out;
}

inline ByteVec le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline ByteVec le32(int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}
// The characters only; the layout's zero bytes terminate it.
inline ByteVec chars(std::string_view s) {
    return ByteVec(s.begin(), s.end());
}
inline ByteVec pattern(size_t n, uint8_t first = 1) {
    ByteVec out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(first + i);
    return out;
}
// year u16, then month, day, hour, minute, second and a spare byte.
inline ByteVec datetime(uint16_t y, uint8_t mo, uint8_t d, uint8_t h, uint8_t mi, uint8_t s) {
    return {static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), mo, d, h, mi, s, 0};
}

template <class T>
T zeroed() {
    T t;
    std::memset(&t, 0, sizeof t);
    return t;
}

}  // namespace halvex_test
