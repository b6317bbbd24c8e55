/*
 * Cuts a byte stream arriving in pieces of any size into fixed-size blocks, which a reader takes
 * oldest first, waiting up to a timeout. One mutex guards the positions, counts and failure flag,
 * and a condition variable wakes the reader. Appending never waits for room: a full ring gives up
 * its oldest block.
 */
#include "platform/media/sound/capture_ring.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::sound {

CaptureRing::CaptureRing(uint32_t block_bytes, uint32_t blocks)
    : block_bytes_(std::max<uint32_t>(block_bytes, 1)),
      capacity_blocks_(std::max<uint32_t>(blocks, 1)),
      // One spare block is the one being filled.
      storage_(size_t{block_bytes_} * (capacity_blocks_ + 1)) {}

void CaptureRing::append(const uint8_t* data, size_t bytes) {
    std::lock_guard lock(mutex_);
    const uint32_t slots = capacity_blocks_ + 1;
    bool completed = false;
    while (bytes > 0) {
        // The slot after the last complete block; as count_ stays within capacity_blocks_, it is
        // never one still waiting to be read.
        const uint32_t fill_slot = (head_ + count_) % slots;
        uint8_t* dst = storage_.data() + size_t{fill_slot} * block_bytes_ + partial_bytes_;
        const size_t n = std::min<size_t>(bytes, block_bytes_ - partial_bytes_);
        // Null data appends zero bytes, keeping the stream's length.
        if (data != nullptr) {
            std::memcpy(dst, data, n);
            data += n;
        } else {
            std::memset(dst, 0, n);
        }
        bytes -= n;
        partial_bytes_ += static_cast<uint32_t>(n);
        if (partial_bytes_ == block_bytes_) {
            partial_bytes_ = 0;
            completed = true;
            // With capacity 2, head_ 0 and count_ 2, completing slot 2 moves head_ to 1, so
            // filling continues in slot 0.
            if (count_ == capacity_blocks_) {
                // The reader is behind: the oldest block goes.
                head_ = (head_ + 1) % slots;
                ++dropped_;
            } else {
                ++count_;
            }
        }
    }
    if (completed) ready_.notify_one();
}

void CaptureRing::fail() {
    {
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
    ready_.notify_all();
}

ReadResult CaptureRing::take(uint8_t* block, uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    const bool ready = ready_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                       [&] { return failed_ || count_ > 0; });
    // Tested before the count, so failure hides blocks still waiting.
    if (failed_) return ReadResult::kFailed;
    if (!ready) return ReadResult::kTimeout;
    std::memcpy(block, storage_.data() + size_t{head_} * block_bytes_, block_bytes_);
    head_ = (head_ + 1) % (capacity_blocks_ + 1);
    --count_;
    return ReadResult::kBlock;
}

void CaptureRing::clear() {
    std::lock_guard lock(mutex_);
    // An unfinished block is discarded too, but dropped_ keeps its total.
    head_ = count_ = partial_bytes_ = 0;
    failed_ = false;
}

uint64_t CaptureRing::dropped_blocks() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace platform::sound
