/*
 * Presents the render targets' finished pictures from one thread, in step with the vertical blank.
 * Wake sets the event that ThreadMain sleeps on, and each Pass waits for a blank, takes the
 * pending presents, runs the callbacks and reports back to the targets. One lock covers starting
 * and stopping, one the target list and one the callbacks. Targets are held as plain pointers, so
 * each must be removed before it is destroyed.
 */
#include "platform/media/render/present_thread.h"

#include <algorithm>

#include "platform/base/thread_start.h"

namespace platform::render {

PresentMachinery::PresentMachinery() = default;

PresentMachinery::~PresentMachinery() {
    Stop();
}

// With the thread already running, the call succeeds and `source` is ignored. A null `source`
// selects a clock at the screen's refresh rate.
bool PresentMachinery::Start(std::shared_ptr<VerticalBlankSource> source) {
    std::lock_guard<std::mutex> lock(start_mutex_);
    if (running_.load()) return true;
    source_ =
        source ? std::move(source) : std::make_shared<ClockVerticalBlank>(screen_refresh_rate_hz());
    return StartThreadLocked();
}

bool PresentMachinery::StartThreadLocked() {
    source_->Resume();
    stop_ = false;
    if (!platform::TryStartThread(thread_, [this] { ThreadMain(); })) {
        // Targets are made and drawn into all the same; the next picture
        // asks for the thread again, and is presented once one is given.
        source_->Cancel();
        // Remembered so that Wake tries again.
        start_refused_ = true;
        return false;
    }
    start_refused_ = false;
    running_ = true;
    return true;
}

// Must not be called from the present thread, which it joins.
void PresentMachinery::Stop() {
    std::lock_guard<std::mutex> lock(start_mutex_);
    // Cleared even when no thread runs, so that a later Wake does not start one after the stop.
    start_refused_ = false;
    if (!running_.load()) return;
    // Set before the wake, so that the thread sees it on leaving its wait; the cancel is for a
    // thread that is waiting for a blank instead.
    stop_ = true;
    source_->Cancel();
    wake_.set();
    thread_.join();
    running_ = false;
    stop_ = false;
    wake_.reset();
}

bool PresentMachinery::IsRunning() const {
    return running_.load();
}

void PresentMachinery::Add(CDDrawRenderTarget* target) {
    std::lock_guard<std::mutex> lock(list_mutex_);
    if (std::find(targets_.begin(), targets_.end(), target) == targets_.end())
        targets_.push_back(target);
}

// Waits while a pass holds the list. Once this returns, a pass may still compare the pointer but
// no longer follows it.
void PresentMachinery::Remove(CDDrawRenderTarget* target) {
    std::lock_guard<std::mutex> lock(list_mutex_);
    targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

void PresentMachinery::Wake() {
    if (start_refused_.load()) {
        std::lock_guard<std::mutex> lock(start_mutex_);
        // Checked again under the lock, since another caller may have started the thread, or Stop
        // cleared the flag, in between.
        if (start_refused_.load() && !running_.load()) StartThreadLocked();
    }
    wake_.set();
}

DrawCallback PresentMachinery::SetDrawCallback(DrawCallback callback) {
    std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
    callback_ = callback;
    return callback;
}

void PresentMachinery::SetPresentObserver(PresentObserver observer) {
    std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
    observer_ = std::move(observer);
}

void PresentMachinery::ThreadMain() {
    for (;;) {
        wake_.wait();
        if (stop_.load()) return;
        Pass();
    }
}

void PresentMachinery::Pass() {
    {
        // Looked at before the blank, so that a wake with nothing pending costs no wait. The lock
        // is let go before waiting, which keeps Add and Remove from being held up for a refresh.
        std::lock_guard<std::mutex> lock(list_mutex_);
        const bool any =
            std::any_of(targets_.begin(), targets_.end(),
                        [](const CDDrawRenderTarget* t) { return t->PresentPending(); });
        if (!any) return;
    }
    if (!source_->WaitForVerticalBlank()) return;
    struct Presented {
        CDDrawRenderTarget* target;
        PresentRecord record;
    };
    // Records are copied out so that the list lock can be dropped: with two targets listed and one
    // pending, this holds one entry.
    std::vector<Presented> presented;
    {
        std::lock_guard<std::mutex> lock(list_mutex_);
        presented.reserve(targets_.size());
        for (CDDrawRenderTarget* target : targets_) {
            PresentRecord record;
            if (target->TakePresent(&record)) presented.push_back({target, record});
        }
    }
    {
        // The callbacks run outside the list lock: a callback may add,
        // remove or destroy targets (which take the list) without a
        // deadlock. Setting a callback waits for a running one.
        std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
        for (Presented& p : presented) {
            if (callback_) callback_(p.record.window, &p.record.target_rect);
            if (observer_) observer_(p.record);
        }
    }
    std::lock_guard<std::mutex> lock(list_mutex_);
    for (const Presented& p : presented) {
        // A target removed meanwhile may be gone; one still listed is alive.
        if (std::find(targets_.begin(), targets_.end(), p.target) == targets_.end()) continue;
        p.target->DeliverPresented(p.record.window, p.record.target_rect);
    }
    // Counts completed passes only; the early returns above skip it.
    passes_.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace platform::render
