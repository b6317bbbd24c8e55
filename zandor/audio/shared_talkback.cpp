/*
 * Shares one capture and its sender among the talking connections, each known by an opaque key.
 * Start points the connection's target along its route, creates the talkback if there is none, and
 * adds the target; Stop takes it off again. One mutex guards the talkback pointer and the target
 * map.
 */
#include "zandor/audio/shared_talkback.h"

namespace zandor {

namespace {

constexpr uint32_t kTalkRateHz = 8000;
constexpr uint16_t kTalkBits = 16;
constexpr uint16_t kTalkChannels = 1;

}  // namespace

SharedTalkback::SharedTalkback(platform::sound::SoundBackend* backend) : backend_(backend) {}

SharedTalkback::~SharedTalkback() {
    // Members are destroyed in reverse order, targets before the talkback, so the talkback has to
    // be stopped before that begins.
    Shutdown();
}

int32_t SharedTalkback::Start(const void* key, const TalkRoute& route) {
    std::lock_guard lock(mutex_);
    std::unique_ptr<CtpTalkTarget>& slot = targets_[key];
    if (!slot) slot = std::make_unique<CtpTalkTarget>();
    CtpTalkTarget& target = *slot;
    // The route is set before the target is added; a repeated Start re-points the existing target
    // even though it then returns 0.
    if (route.attached) {
        target.PointAtStream(route.alarm_fd);
    } else {
        target.PointAtPeer(route.peer);
    }
    bool made = false;
    if (!talkback_) {
        auto talkback =
            std::make_unique<CTalkback>(backend_ ? *backend_ : platform::sound::system_backend());
        if (!talkback->Capture(kTalkRateHz, kTalkBits, kTalkChannels) ||
            !talkback->StartSending()) {
            // This frees the slot, so `slot` and `target` must not be used after it.
            targets_.erase(key);
            return 0;
        }
        talkback_ = std::move(talkback);
        made = true;
    }
    return (talkback_->AddTarget(&target) || made) ? 1 : 0;
}

int32_t SharedTalkback::Stop(const void* key) {
    std::lock_guard lock(mutex_);
    const auto found = targets_.find(key);
    if (found == targets_.end()) return 0;
    const bool removed = talkback_ && talkback_->RemoveTarget(*found->second);
    targets_.erase(found);
    return removed ? 1 : 0;
}

std::optional<CtpTalkTarget::Address> SharedTalkback::route_of(const void* key) const {
    std::lock_guard lock(mutex_);
    const auto found = targets_.find(key);
    if (found == targets_.end()) return std::nullopt;
    return found->second->address();
}

void SharedTalkback::Shutdown() {
    std::unique_ptr<CTalkback> talkback;
    {
        std::lock_guard lock(mutex_);
        talkback = std::move(talkback_);
    }
    // Joined outside the lock, so Start and Stop never wait for the sender.
    if (talkback) talkback->CloseCapture();
}

bool SharedTalkback::active() const {
    std::lock_guard lock(mutex_);
    return talkback_ != nullptr;
}

}  // namespace zandor
