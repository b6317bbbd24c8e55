// The process-wide present thread: one per process however many windows,
// drawing threads and libraries use the renderer.
//
// Each drawn picture (and each zoom change) wakes the thread. A pass waits
// for one vertical blank from its source when at least one enabled target
// has a picture, then presents every such target: the new picture moves to
// the front, the draw callback (if any) sees the target rectangle and may
// change it, and kPresentedEvent with that rectangle is posted to the
// target's window. The callback and the observer never run under the list
// lock, so they may add, remove or destroy targets. Pictures drawn twice between two blanks are
// presented once. The thread never waits for the GUI thread; the list lock is not held during the
// blank wait, so drawing threads joining or leaving the list never wait for a refresh.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>
#include <QRect>

#include "platform/base/sync.h"
#include "platform/media/render/render_target.h"
#include "platform/media/render/vertical_blank.h"

namespace platform::render {

// Called on the present thread for each presented target, before its
// window gets kPresentedEvent; a change to `target_rect` is what the window
// receives.
using DrawCallback = void (*)(QObject* window, QRect* target_rect);
// Sees every present with the picture's tag and draw time (benchmarks,
// diagnostics); called on the present thread.
using PresentObserver = std::function<void(const PresentRecord& record)>;

class PresentMachinery {
public:
    PresentMachinery();
    ~PresentMachinery();  // stops the thread
    PresentMachinery(const PresentMachinery&) = delete;
    PresentMachinery& operator=(const PresentMachinery&) = delete;

    // Starts the thread on `source` (null: a clock at the screen's refresh
    // rate). True when the thread runs; when it already runs, it keeps its
    // source. False when the system refused the thread: the next wake (a
    // picture drawn) tries again, on the same source, until a start or a
    // Stop.
    bool Start(std::shared_ptr<VerticalBlankSource> source = nullptr);
    // Ends the thread and joins it; targets stay listed.
    void Stop();
    bool IsRunning() const;

    void Add(CDDrawRenderTarget* target);
    void Remove(CDDrawRenderTarget* target);
    void Wake();

    // Null removes the callback; returns the callback given.
    DrawCallback SetDrawCallback(DrawCallback callback);
    void SetPresentObserver(PresentObserver observer);

    // Passes that waited for a blank and presented.
    uint64_t PassCount() const { return passes_.load(std::memory_order_acquire); }

private:
    void ThreadMain();
    void Pass();
    // Under start_mutex_: the thread on source_; false when refused.
    bool StartThreadLocked();

    std::mutex start_mutex_;  // Start and Stop
    std::shared_ptr<VerticalBlankSource> source_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    // The last start was refused and no Stop came since.
    std::atomic<bool> start_refused_{false};
    platform::Event wake_{platform::ResetMode::kAuto};

    std::mutex list_mutex_;  // the list
    std::vector<CDDrawRenderTarget*> targets_;
    // The callback and the observer, held while they run: after a setter
    // returns, the old one runs no more. Recursive, so a callback may set
    // them.
    std::recursive_mutex callback_mutex_;
    DrawCallback callback_ = nullptr;
    PresentObserver observer_;
    std::atomic<uint64_t> passes_{0};
};

// The process's present machinery.
PresentMachinery& present_machinery();

}  // namespace platform::render
