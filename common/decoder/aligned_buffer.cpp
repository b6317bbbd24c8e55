/*
 * Allocates kAlignment spare bytes so that the data can start on a boundary; a failed allocation
 * leaves the buffer null with size 0.
 */
#include "common/decoder/aligned_buffer.h"

#include <new>

namespace decoder {

AlignedBuffer::AlignedBuffer(size_t size_bytes) {
    storage_.reset(new (std::nothrow) uint8_t[size_bytes + kAlignment]());
    if (!storage_) return;
    const auto address = reinterpret_cast<uintptr_t>(storage_.get());
    // An address ending in hex 5 moves up 11 bytes, an aligned one 0.
    data_ = storage_.get() + (kAlignment - address % kAlignment) % kAlignment;
    size_ = size_bytes;
}

void AlignedBuffer::reset() {
    storage_.reset();
    data_ = nullptr;
    size_ = 0;
}

}  // namespace decoder
