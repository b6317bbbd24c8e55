// The bounded block ring between a capture device's thread and the stream's
// reader: bytes in, whole blocks out, oldest blocks dropped when full.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/media/sound/sound.h"

namespace platform::sound {

class CaptureRing {
public:
    CaptureRing(uint32_t block_bytes, uint32_t blocks);

    // Device side. `data` null appends silence (a hole in the recording).
    void append(const uint8_t* data, size_t bytes);
    // Device side: the device failed; readers get kFailed until `clear`.
    void fail();

    // Reader side: kBlock, kTimeout or kFailed (never kStopped).
    ReadResult take(uint8_t* block, uint32_t timeout_ms);

    // Empties the ring and forgets a failure.
    void clear();

    uint32_t block_bytes() const { return block_bytes_; }
    uint64_t dropped_blocks() const;

private:
    const uint32_t block_bytes_;
    const uint32_t capacity_blocks_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<uint8_t> storage_;  // capacity_blocks_ blocks
    uint32_t head_ = 0;             // oldest complete block
    uint32_t count_ = 0;            // complete blocks
    uint32_t partial_bytes_ = 0;    // bytes of the block being filled
    bool failed_ = false;
    uint64_t dropped_ = 0;
};

}  // namespace platform::sound
