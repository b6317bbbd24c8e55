#include "common/runtime/frame_ring.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace runtime {

CFrameRing::CFrameRing(uint32_t max_frame_bytes, uint32_t frame_count, uint32_t desc_count) {
    Init(max_frame_bytes, frame_count, desc_count);
}

bool CFrameRing::Init(uint32_t max_frame_bytes, uint32_t frame_count, uint32_t desc_count) {
    Free();
    if (frame_count < 3) frame_count = 3;
    const uint64_t min_descs = 3ull * frame_count;
    const uint64_t ring_bytes = uint64_t{max_frame_bytes} * frame_count;
    if (max_frame_bytes == 0 || ring_bytes > 0xFFFFFFFFull || min_descs > 0xFFFFFFFFull)
        return false;
    if (desc_count < min_descs) desc_count = static_cast<uint32_t>(min_descs);
    ring_ = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[ring_bytes]);
    descs_ = std::unique_ptr<FrameDesc[]>(new (std::nothrow) FrameDesc[desc_count]());
    if (!ring_ || !descs_) {
        Free();
        return false;
    }
    ring_bytes_ = static_cast<uint32_t>(ring_bytes);
    max_frame_bytes_ = max_frame_bytes;
    desc_count_ = desc_count;
    descs_[0].data = ring_.get();
    closed_ = false;
    return true;
}

void CFrameRing::Free() {
    descs_.reset();
    ring_.reset();
    last_committed_ = nullptr;
    desc_count_ = 0;
    ring_bytes_ = 0;
    max_frame_bytes_ = 0;
    read_ = 0;
    write_ = 0;
    pre_record_start_ = 0;
    newest_key_ = 0;
    overflow_ = 0;
    awaiting_key_ = false;
    write_refused_ = false;
}

void CFrameRing::Flush() {
    read_ = 0;
    write_ = 0;
    pre_record_start_ = 0;
    newest_key_ = 0;
    last_committed_ = nullptr;
    overflow_ = 0;
    awaiting_key_ = false;
    write_refused_ = false;
    if (descs_) ClearForWriting(descs_[0], ring_.get());
}

uint32_t CFrameRing::IndexOf(const FrameDesc* desc) const {
    if (!descs_ || desc < descs_.get() || desc >= descs_.get() + desc_count_) return desc_count_;
    return static_cast<uint32_t>(desc - descs_.get());
}

void CFrameRing::ClearForWriting(FrameDesc& desc, uint8_t* data) {
    desc = FrameDesc{};
    desc.data = data;
}

FrameDesc* CFrameRing::GetWriteSlot() {
    if (!descs_) return nullptr;
    const uint32_t w = write_.load(std::memory_order_relaxed);
    const uint32_t r = read_.load(std::memory_order_acquire);
    if ((w + 1) % desc_count_ == r) {
        overflow_ = 1;
        return nullptr;
    }
    const uint8_t* rd = descs_[r].data;
    const uint8_t* wd = descs_[w].data;
    const bool usable = (rd != wd || w == r) && (wd >= rd || rd >= wd + max_frame_bytes_);
    overflow_ = usable ? 0 : 1;
    return usable ? &descs_[w] : nullptr;
}

bool CFrameRing::Reserve(uint32_t total_bytes) {
    if (!descs_) return false;
    const uint32_t w = write_.load(std::memory_order_relaxed);
    if (total_bytes > max_frame_bytes_) {
        // The frame would run past the end of the ring.
        write_refused_ = true;
        awaiting_key_ = true;
        return false;
    }
    const uint32_t r = read_.load(std::memory_order_acquire);
    const uint8_t* wd = descs_[w].data;
    const uint8_t* rd = descs_[r].data;
    if (wd < rd && wd + total_bytes >= rd) {
        overflow_ = 1;
        return false;
    }
    overflow_ = 0;
    // Bytes of the pre-record window about to be overwritten leave it: its
    // start moves on to the next key frame (or to the write slot, leaving the
    // window empty).
    while (pre_record_start_ != w) {
        const uint8_t* pd = descs_[pre_record_start_].data;
        if (!(wd <= pd && wd + total_bytes >= pd)) break;
        do {
            pre_record_start_ = (pre_record_start_ + 1) % desc_count_;
        } while (pre_record_start_ != w && !descs_[pre_record_start_].key);
        if (pre_record_start_ == w) newest_key_ = w;
    }
    return true;
}

void CFrameRing::DropFrameBeingWritten() {
    FrameDesc& desc = descs_[write_.load(std::memory_order_relaxed)];
    ClearForWriting(desc, desc.data);
    write_refused_ = false;
}

bool CFrameRing::Commit(FrameDesc* desc) {
    const uint32_t w = write_.load(std::memory_order_relaxed);
    if (!descs_ || IndexOf(desc) != w) return false;
    if (write_refused_ || desc->length > max_frame_bytes_) {
        awaiting_key_ = true;
        DropFrameBeingWritten();
        return false;
    }
    if (awaiting_key_) {
        if (!desc->key) {
            DropFrameBeingWritten();
            return false;
        }
        awaiting_key_ = false;
    }
    if (desc->key) {
        const uint32_t ts = desc->timestamp;
        if (ts - descs_[pre_record_start_].timestamp > kPreRecordWindowMs) {
            // The window starts at the latest key frame more than 5 s older
            // than this one.
            for (uint32_t i = pre_record_start_; i != w; i = (i + 1) % desc_count_) {
                if (descs_[i].key && ts - descs_[i].timestamp > kPreRecordWindowMs)
                    pre_record_start_ = i;
                if (i == newest_key_) break;
            }
        }
        newest_key_ = w;
    }
    last_committed_ = desc;
    const uint32_t next = (w + 1) % desc_count_;
    uint8_t* data = desc->data + desc->length;
    if (data + max_frame_bytes_ >= ring_.get() + ring_bytes_) data = ring_.get();
    ClearForWriting(descs_[next], data);
    // Sequentially consistent, as the look at wake_count_ after it and the
    // waiter's store and look in WaitForFrames: either the waiter sees this
    // frame, or this commit sees the count it waits for.
    write_.store(next, std::memory_order_seq_cst);
    WakeWaiter(next);
    return true;
}

void CFrameRing::WakeWaiter(uint32_t write) {
    const uint32_t wanted = wake_count_.load(std::memory_order_seq_cst);
    if (wanted == kNobodyWaits) return;
    // The read position only moves on while a consumer waits, so a count
    // below the wanted one here stays below it in the waiter's eyes too.
    if (Unread(read_.load(std::memory_order_acquire), write) < wanted) return;
    Signal();
}

void CFrameRing::Signal() {
    signals_.fetch_add(1, std::memory_order_relaxed);
    { std::lock_guard<std::mutex> lock(signal_mutex_); }
    signal_.notify_all();
}

bool CFrameRing::WaitForFrames(uint32_t frames, uint32_t timeout_ms) {
    frames = std::clamp<uint32_t>(frames, 1, kNobodyWaits - 1);
    std::unique_lock<std::mutex> lock(signal_mutex_);
    // Waiters beside the one consumer are not the ring's use, but they are
    // safe: a commit wakes them all at the smallest count any of them wants.
    const uint32_t wanted = waiters_.load(std::memory_order_relaxed) == 0
                                ? frames
                                : std::min(frames, wake_count_.load(std::memory_order_relaxed));
    wake_count_.store(wanted, std::memory_order_seq_cst);
    ++waiters_;
    // The look at the write position pairs with Commit's (see there).
    const auto ready = [&] {
        const uint32_t r = read_.load(std::memory_order_acquire);
        return Unread(r, write_.load(std::memory_order_seq_cst)) >= frames || Closed();
    };
    signal_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    if (--waiters_ == 0) wake_count_.store(kNobodyWaits, std::memory_order_relaxed);
    return GetCount() >= frames;
}

void CFrameRing::Close() {
    closed_.store(true, std::memory_order_release);
    Signal();
}

FrameDesc* CFrameRing::Front() {
    if (!descs_) return nullptr;
    const uint32_t r = read_.load(std::memory_order_acquire);
    return r == write_.load(std::memory_order_acquire) ? nullptr : &descs_[r];
}

void CFrameRing::Release(FrameDesc* desc) {
    uint32_t index = IndexOf(desc);
    if (index >= desc_count_ || index == write_.load(std::memory_order_acquire)) return;
    // Producer and consumer may both release the oldest frame; only one wins.
    read_.compare_exchange_strong(index, (index + 1) % desc_count_, std::memory_order_acq_rel);
}

FrameDesc* CFrameRing::Next(FrameDesc* desc) {
    const uint32_t index = IndexOf(desc);
    const uint32_t w = write_.load(std::memory_order_acquire);
    if (index >= desc_count_ || index == w) return nullptr;
    const uint32_t next = (index + 1) % desc_count_;
    // The write slot holds no frame yet.
    return next == w ? nullptr : &descs_[next];
}

FrameDesc* CFrameRing::OldestKeyFrame() {
    if (!descs_ || pre_record_start_ == write_.load(std::memory_order_acquire)) return nullptr;
    return &descs_[pre_record_start_];
}

void CFrameRing::SkipToLatestKeyFrame() {
    if (!descs_) return;
    const uint32_t w = write_.load(std::memory_order_acquire);
    // A slot reused since it held the newest key frame holds none now.
    read_.store(descs_[newest_key_].key ? newest_key_ : w, std::memory_order_release);
}

uint32_t CFrameRing::GetCount() const {
    const uint32_t r = read_.load(std::memory_order_acquire);
    return Unread(r, write_.load(std::memory_order_acquire));
}

uint32_t CFrameRing::Unread(uint32_t read, uint32_t write) const {
    // The read position is looked at first: it never passes the write
    // position, so a later look at that keeps the count sane.
    return descs_ ? (write + desc_count_ - read) % desc_count_ : 0;
}

}  // namespace runtime
