// Hand-made files for the media tests: a little-endian byte builder and the
// .v264 layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media_test {

class Bytes {
public:
    // Each append returns the object itself, so a layout can be written as one chain.
    Bytes& U8(uint8_t v) {
        data_.push_back(v);
        return *this;
    }
    Bytes& U32(uint32_t v) {
        // Lowest byte first: 259 (0x103) is stored as 03 01 00 00.
        for (int i = 0; i < 4; ++i)
            data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Takes exactly `field` bytes: longer text is cut, shorter text is padded with zeros, and text
    // that fills the field has no terminator.
    Bytes& Text(const std::string& s, size_t field) {
        for (size_t i = 0; i < field; ++i)
            data_.push_back(i < s.size() ? s[i] : 0);
        return *this;
    }
    Bytes& Raw(const std::vector<uint8_t>& v) {
        data_.insert(data_.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& Fill(uint8_t v, size_t n) {
        data_.insert(data_.end(), n, v);
        return *this;
    }
    size_t Size() const { return data_.size(); }
    const std::vector<uint8_t>& Data() const { return data_; }
    // Overwrites four bytes already appended, for values known only later; at + 4 must not exceed
    // Size().
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    std::vector<uint8_t> data_;
};

// A .v264 header as the file layout gives it.
inline Bytes V264Header(uint32_t version = 259, uint32_t extension_size = 64,
                        uint32_t start = 1700000000, uint32_t end = 0) {
    Bytes b;
    // The fields add up to the 144 written after the tag: 16 bytes here, 100 on the next line and
    // 28 on the last.
    b.U8('v').U8('2').U8('6').U8('4').U32(144).U32(version).U32(0);
    b.Text("", 32).Text("", 32).U32(0).Text("", 32);
    b.U32(start).U32(end).U32(0).U32(8000).U32(16).U32(1).U32(extension_size);
    return b;
}

// The size field also counts ts and flags: 10 data bytes give 18, and the record takes 26 bytes in
// all.
inline Bytes& V264Record(Bytes& b, uint32_t kind, uint32_t ts, uint32_t flags,
                         const std::vector<uint8_t>& data) {
    return b.U32(kind).U32(static_cast<uint32_t>(data.size()) + 8).U32(ts).U32(flags).Raw(data);
}

}  // namespace media_test
