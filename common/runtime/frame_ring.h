// Per-stream frame queue: one byte ring holding the frames back to back and
// a circular array of frame descriptors.
//
// A producer takes the write slot, reserves the frame's size, writes its
// bytes in place and commits it; a consumer reads the oldest unread frame and
// releases it. Besides the read position the ring keeps a pre-record window:
// from the latest key frame that lies more than 5 s before the newest key
// frame up to the newest frame, descriptors and bytes stay readable after
// they have been consumed, so that a recording started now can begin with the
// seconds before it.
//
// A frame never wraps and never grows beyond the maximum frame size: a larger
// frame is refused by Reserve and dropped at Commit, and the ring then drops
// every frame until the next key frame.
//
// Threads: one producer (GetWriteSlot, Reserve, Commit, LastCommitted) and one
// consumer (Front, Next, Release, GetCount, WaitForFrames) may work at the
// same time without a lock; Release may also come from the producer (to make
// room), Close from anyone. Everything else (Init, Free, Flush,
// OldestKeyFrame, SkipToLatestKeyFrame) needs the owner's lock (`Mutex()` is
// there for owners that have none).
//
// A consumer with too little to read waits in WaitForFrames for the count it
// needs: the commit that brings the ring to that count wakes it at once, so
// it neither polls nor lags a poll's interval behind. Commits wake nobody
// while nobody waits or the count is still short, so a stream's frames cost
// the producer no wake-up of their own.
//
// No allocation after Init.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/runtime/frame_desc.h"

namespace runtime {

struct FrameRingSize {
    uint32_t max_frame_bytes;
    uint32_t frame_count;
    uint32_t desc_count;
};

// Sizes used in the system.
inline constexpr FrameRingSize kLiveVideoRing{307200, 12, 1000};
inline constexpr FrameRingSize kFileVideoRing{204800, 5, 1000};
inline constexpr FrameRingSize kFileAudioRing{4096, 10, 1000};

// A key frame more than this before the newest one opens the window.
inline constexpr uint32_t kPreRecordWindowMs = 5000;

class CFrameRing {
public:
    CFrameRing() = default;
    CFrameRing(uint32_t max_frame_bytes, uint32_t frame_count, uint32_t desc_count);
    explicit CFrameRing(FrameRingSize size)
        : CFrameRing(size.max_frame_bytes, size.frame_count, size.desc_count) {}
    CFrameRing(const CFrameRing&) = delete;
    CFrameRing& operator=(const CFrameRing&) = delete;
    ~CFrameRing() = default;

    // Frees any previous buffers and allocates new ones: at least 3 frames and
    // at least 3 descriptors per frame. False (and no buffers) when the sizes
    // are 0 or the byte ring would exceed 4 GiB, or allocation fails.
    bool Init(uint32_t max_frame_bytes, uint32_t frame_count, uint32_t desc_count);
    void Free();

    // The descriptor for a new frame, or null when the ring is full (overflow
    // flag set); a producer that gets null releases the oldest unread frame
    // and asks again.
    FrameDesc* GetWriteSlot();
    // Whether the frame being written may grow to `total_bytes`. Refused when
    // that would reach unread bytes (overflow flag set) or exceed the maximum
    // frame size (the frame will be dropped, see above).
    bool Reserve(uint32_t total_bytes);
    // Ends the frame being written; false when `desc` is not the write slot
    // or the frame was dropped (too large, or no key frame since one was).
    bool Commit(FrameDesc* desc);

    FrameDesc* Front();
    // Consumes `desc` when it is the oldest unread frame; ignores any other.
    void Release(FrameDesc* desc);
    // The committed frame after `desc`, or null.
    FrameDesc* Next(FrameDesc* desc);
    FrameDesc* OldestKeyFrame();
    FrameDesc* LastCommitted() { return last_committed_; }
    void Flush();

    // Makes the newest key frame the next unread one, so decoding restarts
    // there.
    void SkipToLatestKeyFrame();
    // Number of unread frames.
    uint32_t GetCount() const;
    // Waits up to `timeout_ms` until at least `frames` (1 or more) unread
    // frames are there; true when they are. The commit that brings the
    // count there ends the wait at once, and so does Close (then false
    // unless they are there); a commit that leaves it short does not.
    bool WaitForFrames(uint32_t frames, uint32_t timeout_ms);
    bool WaitForFrame(uint32_t timeout_ms) { return WaitForFrames(1, timeout_ms); }
    // The producer is done: a waiting consumer wakes, and later waits return
    // at once, until Init.
    void Close();
    bool Closed() const { return closed_.load(std::memory_order_acquire); }
    // Consumers inside WaitForFrames now (diagnostics and tests).
    uint32_t Waiters() const { return waiters_.load(std::memory_order_acquire); }
    // Wake-ups sent to waiting consumers so far (diagnostics and tests).
    uint64_t Signals() const { return signals_.load(std::memory_order_relaxed); }
    std::mutex& Mutex() { return mutex_; }

    bool Overflow() const { return overflow_.load(std::memory_order_relaxed) != 0; }
    bool AwaitingKeyFrame() const { return awaiting_key_; }
    uint32_t MaxFrameBytes() const { return max_frame_bytes_; }
    uint32_t RingBytes() const { return ring_bytes_; }
    uint32_t DescCount() const { return desc_count_; }
    const uint8_t* RingStart() const { return ring_.get(); }

private:
    uint32_t IndexOf(const FrameDesc* desc) const;
    // Unread frames between the two positions.
    uint32_t Unread(uint32_t read, uint32_t write) const;
    void ClearForWriting(FrameDesc& desc, uint8_t* data);
    void DropFrameBeingWritten();
    // After a commit that moved the write position to `write`: wakes a
    // consumer waiting for no more frames than are there now.
    void WakeWaiter(uint32_t write);
    void Signal();

    static constexpr uint32_t kNobodyWaits = UINT32_MAX;

    std::unique_ptr<FrameDesc[]> descs_;
    FrameDesc* last_committed_ = nullptr;
    uint32_t desc_count_ = 0;
    uint32_t pre_record_start_ = 0;
    uint32_t newest_key_ = 0;
    std::atomic<uint32_t> read_{0};
    std::atomic<uint32_t> write_{0};
    std::unique_ptr<uint8_t[]> ring_;
    uint32_t ring_bytes_ = 0;
    uint32_t max_frame_bytes_ = 0;
    std::atomic<uint32_t> overflow_{0};
    bool awaiting_key_ = false;   // a frame was dropped; wait for a key frame
    bool write_refused_ = false;  // the frame being written was too large
    std::mutex mutex_;
    // The consumer's wait: a commit or Close changes the state first, then
    // passes through signal_mutex_ and notifies, so no wake-up is lost. A
    // commit looks at wake_count_ first (the commit's store and look and the
    // waiter's are sequentially consistent, so one sees the other) and skips
    // the signal while the count is below it.
    std::mutex signal_mutex_;
    std::condition_variable signal_;
    std::atomic<bool> closed_{false};
    std::atomic<uint32_t> waiters_{0};  // changed under signal_mutex_
    // The smallest count a waiter waits for; kNobodyWaits when none waits.
    std::atomic<uint32_t> wake_count_{kNobodyWaits};
    std::atomic<uint64_t> signals_{0};
};

}  // namespace runtime
