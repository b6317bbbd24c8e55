// A zero-filled byte buffer whose data starts on a 16-byte boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace decoder {

class AlignedBuffer {
public:
    static constexpr size_t kAlignment = 16;

    AlignedBuffer() = default;
    explicit AlignedBuffer(size_t size_bytes);

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }
    void reset();

private:
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace decoder
