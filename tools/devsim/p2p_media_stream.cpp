/*
 * A thread takes a frame from the source, sends it and sleeps until the next is due, until the
 * source ends, a send fails or stop is called. The control calls set fields under the mutex and
 * wake it. The source and the send run without the mutex, so a slow link does not hold up those
 * calls.
 */
#include "tools/devsim/p2p_media_stream.h"

#include <algorithm>
#include <chrono>

#include "platform/base/thread_start.h"

namespace devsim {

P2pMediaStream::P2pMediaStream(P2pMediaSender sender, MediaSource source, uint32_t interval_ms)
    : sender_(sender), source_(std::move(source)), interval_ms_(interval_ms) {
    // Refused a thread, nothing is sent.
    (void)platform::TryStartThread(thread_, [this] { run(); });
}

P2pMediaStream::~P2pMediaStream() {
    stop();
}

void P2pMediaStream::pause(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    wake_.notify_all();
}

void P2pMediaStream::set_speed(int speed) {
    std::lock_guard lock(mutex_);
    speed_ = std::clamp(speed, 1, 16);
    wake_.notify_all();
}

void P2pMediaStream::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        wake_.notify_all();
    }
    // Joined without the mutex, which run needs in order to finish.
    if (thread_.joinable()) thread_.join();
}

bool P2pMediaStream::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

uint64_t P2pMediaStream::frames_sent() const {
    std::lock_guard lock(mutex_);
    return frames_sent_;
}

void P2pMediaStream::run() {
    using Clock = std::chrono::steady_clock;
    auto due = Clock::now();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // stop_ is part of the condition so that a paused stream can be stopped.
            wake_.wait(lock, [&] { return stop_ || !paused_; });
            if (stop_) break;
        }
        const auto frame = source_();
        if (!frame || !sender_.send_frame(frame->type, frame->info, frame->data)) break;
        std::unique_lock lock(mutex_);
        ++frames_sent_;
        if (interval_ms_ == 0) continue;
        // Added to the last due time, not to now, so the time a send takes does not slow the pace.
        // 40 ms at speed 2 gives 20000 microseconds.
        due += std::chrono::microseconds(interval_ms_ * 1000 / speed_);
        // A stream that fell behind (a slow link) does not rush to catch up.
        const auto now = Clock::now();
        if (due < now - std::chrono::milliseconds(interval_ms_)) due = now;
        // Only stop_ cuts this wait short; a pause or a new speed takes effect after it.
        wake_.wait_until(lock, due, [&] { return stop_; });
        if (stop_) break;
    }
    // The breaks above have already released the loop's lock, so the mutex can be taken again
    // here.
    std::lock_guard lock(mutex_);
    ended_ = true;
}

}  // namespace devsim
