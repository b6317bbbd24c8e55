// The decode step with the adaptive jitter buffer: buffer to a depth of 1,
// 2, 5 or 10 frames, then play the frames at their timestamps' pace; each
// underrun buffers one level deeper, and a queue that stops growing for
// kJitterStallMs plays at the level it was aiming for.
#include <algorithm>

#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace veltro {

namespace {

// The longest wait of a buffering step: the commit that fills the buffer
// ends it at once; the queue's growth (the stall rule) is looked at this
// often.
constexpr uint32_t kBufferingWaitMs = 200;
// The longest wait for the front frame's time: it ends at that time, and
// the limit bounds how late a new front frame (the owner flushed or skipped
// the ring) is looked at. Commands end it at once.
constexpr uint32_t kNotDueWaitMs = 50;

}  // namespace

CVideoDecDDrawThread::JitterView CVideoDecDDrawThread::GetJitter() const {
    return {jitter_on_.load(), jitter_state_.load(), jitter_depth_.load(), jitter_target_.load()};
}

void CVideoDecDDrawThread::StepWithJitter() {
    const uint32_t now = Now();
    switch (jitter_state_.load()) {
        case kJitterStartBuffering: {
            jitter_last_count_ = 0;
            jitter_tick_ = now;
            const uint32_t depth = jitter_depth_.load();
            if (depth == 0) {
                jitter_target_ = 1;
                jitter_depth_ = 1;
            } else if (depth == 1) {
                jitter_target_ = 2;
                jitter_depth_ = 2;
            } else if (depth < 5) {
                jitter_target_ = 5;
                jitter_depth_ = 5;
            } else {
                jitter_depth_ = 10;
            }
            jitter_state_ = kJitterBuffering;
            NotifyWindows(kJitterBufferingEvent);
            return;
        }
        case kJitterBuffering: {
            if (ring_->Overflow()) {
                jitter_state_ = kJitterReady;
                jitter_target_ = jitter_depth_.load();
                return;
            }
            const uint32_t count = ring_->GetCount();
            if (count == jitter_last_count_) {
                if (platform::tick_elapsed(jitter_tick_, now) > kJitterStallMs)
                    jitter_depth_ = jitter_target_.load();
            } else if (count > jitter_last_count_) {
                jitter_tick_ = now;
                jitter_last_count_ = count;
            }
            if (count >= jitter_depth_.load()) {
                jitter_state_ = kJitterReady;
                jitter_target_ = jitter_depth_.load();
            } else {
                WaitForFrames(jitter_depth_.load(), kBufferingWaitMs);
            }
            return;
        }
        default:
            break;
    }
    // Ready or playing. The frame is looked at, copied and given back under
    // the ring's mutex (the producer may drop unread frames to make room),
    // then decoded from the work buffer.
    const uint32_t now_tick = now;
    uint32_t length = 0;
    uint32_t timestamp = 0;
    uint32_t due_in = 0;
    {
        std::lock_guard<std::mutex> ring_lock(ring_->Mutex());
        runtime::FrameDesc* frame = ring_->Front();
        if (!frame) {
            jitter_state_ = kJitterStartBuffering;
            return;
        }
        if (frame->done) {
            if (jitter_state_.load() == kJitterReady) {
                jitter_base_ts_ = frame->timestamp;
                jitter_tick_ = now_tick;
                jitter_state_ = kJitterPlaying;
            }
            if (now_tick < jitter_tick_ || frame->timestamp < jitter_base_ts_) {
                jitter_tick_ = now_tick;
                jitter_base_ts_ = frame->timestamp;
            }
            const uint32_t elapsed = now_tick - jitter_tick_;
            const uint32_t offset = frame->timestamp - jitter_base_ts_;
            if (elapsed < offset) {
                due_in = offset - elapsed;  // not due yet
            } else {
                // Back to the ring before decoding: the producer has its
                // room again at once.
                length = CopyToWork(*frame);
                timestamp = frame->timestamp;
                ring_->Release(frame);
            }
        } else {
            length = UINT32_MAX;  // incomplete: wait outside the lock
        }
    }
    if (length == UINT32_MAX) {
        IdleFor(kIncompleteFrameWaitMs, true);
        return;
    }
    if (due_in > 0) {
        IdleFor(std::min(due_in, kNotDueWaitMs), false);
        return;
    }
    const bool gave_picture = length > 0 && DecodeWork(length, timestamp);
    if (gave_picture) ShowPicture(true);
}

}  // namespace veltro
