// The reconnect loop: a live stream that went silent closes the link and
// brings it back, on the live pump's thread. Every pause and the wait for the
// operation lock end at once when the loop is cancelled (StopLiveVideo,
// Close, the destructor), so whoever joins the pump waits at most for a
// connect already under way, which the link library bounds.
#include <chrono>

#include "veltro/device/p2p/p2p_device.h"
#include "veltro/media/channel/p2p_media_channel.h"

namespace veltro {

namespace {

// Connect results below this are the device's or the server's refusals.
constexpr int32_t kShortFailureBelow = 20;
// How often a wait for the operation lock looks at the cancel flag.
constexpr auto kLockPoll = std::chrono::milliseconds(10);

}  // namespace

void CP2pDeviceBase::CancelReconnect() {
    {
        std::lock_guard lock(reconnect_mutex_);
        reconnect_cancel_ = true;
    }
    reconnect_wake_.notify_all();
}

bool CP2pDeviceBase::LockUnlessCancelled() {
    for (;;) {
        if (reconnect_cancel_.load()) return false;
        if (op_lock_.try_lock()) {
            if (!reconnect_cancel_.load()) return true;
            op_lock_.unlock();
            return false;
        }
        std::unique_lock lock(reconnect_mutex_);
        reconnect_wake_.wait_for(lock, kLockPoll, [this] { return reconnect_cancel_.load(); });
    }
}

bool CP2pDeviceBase::PauseUnlessCancelled(uint32_t ms) {
    std::unique_lock lock(reconnect_mutex_);
    return !reconnect_wake_.wait_for(lock, std::chrono::milliseconds(ms),
                                     [this] { return reconnect_cancel_.load(); });
}

void CP2pDeviceBase::ReconnectLoop() {
    P2pDeviceOwner* owner = owner_.load();
    if (owner == nullptr || !owner->ReconnectAllowed()) return;
    reconnecting_ = true;
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{reconnecting_};

    if (!LockUnlessCancelled()) return;
    CloseLocked(CloseMode::kFromLivePump);
    op_lock_.unlock();
    owner->RefreshAfterLinkLoss(this);
    if (!PauseUnlessCancelled(timings_.after_loss_ms)) return;

    const LinkChoice choice = ChooseLinkType(device_id_);
    uint32_t short_failures = 0;
    uint32_t long_failures = 0;
    for (;;) {
        if (!LockUnlessCancelled()) return;
        int32_t r = ConnectLocked(choice);
        if (r == 0) {
            // A cancel that came during the connect leaves the device
            // connected without live video; the canceller decides the rest.
            if (reconnect_cancel_.load() || StartLiveVideoLocked() != kLiveThreadRefused) {
                op_lock_.unlock();
                return;
            }
            // The stream's threads were refused: the link goes again and the
            // round counts as a failed one, so a later round starts anew.
            CloseLocked(CloseMode::kFromLivePump);
            awaiting_frames_ = true;
            r = kLiveThreadRefused;
        }
        op_lock_.unlock();
        bool give_up = false;
        if (r >= 0 && r < kShortFailureBelow) {
            give_up = ++short_failures > timings_.failures_to_give_up;
        } else {
            // Mapped results (2002..2024) and those such as 105, which come
            // after the link library's own time-outs, count and pause alike,
            // so the loop ends even with a device that is never found.
            give_up = ++long_failures > timings_.failures_to_give_up;
        }
        if (give_up) break;
        if (!PauseUnlessCancelled(timings_.retry_pause_ms)) return;
    }

    owner->DisallowReconnect();
    awaiting_frames_ = false;
    given_up_ = true;
    if (!LockUnlessCancelled()) return;
    CloseLocked(CloseMode::kFromLivePump);
    op_lock_.unlock();
    PauseUnlessCancelled(timings_.after_give_up_ms);
}

}  // namespace veltro
