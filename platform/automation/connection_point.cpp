// Events to many sinks, fired on the calling thread.
#include <algorithm>
#include <mutex>

#include "platform/automation/automation.h"

namespace platform::automation {

// Holds a list of event sinks and calls them one after another on the thread that fires. advise
// hands out a cookie, which unadvise takes to drop the sink. fire works on a copy of the list made
// under the mutex and checks each cookie again before its call, so the list may change during
// delivery.
struct ConnectionPoint::State {
    struct Entry {
        uint32_t cookie;
        std::shared_ptr<const Sink> sink;
    };
    mutable std::mutex mutex;
    std::vector<Entry> sinks;
    uint32_t next_cookie = 1;

    bool has(uint32_t cookie) const {
        std::lock_guard lock(mutex);
        return std::any_of(sinks.begin(), sinks.end(),
                           [cookie](const Entry& e) { return e.cookie == cookie; });
    }
};

ConnectionPoint::ConnectionPoint(std::vector<EventInfo> events)
    : events_(std::move(events)), state_(std::make_shared<State>()) {}

ConnectionPoint::~ConnectionPoint() = default;

uint32_t ConnectionPoint::advise(Sink sink) {
    std::lock_guard lock(state_->mutex);
    uint32_t cookie = state_->next_cookie++;
    // Zero is never handed out: after 4294967295 the counter wraps to 0, and the next advise moves
    // on to 1.
    if (cookie == 0) cookie = state_->next_cookie++;
    state_->sinks.push_back({cookie, std::make_shared<const Sink>(std::move(sink))});
    return cookie;
}

bool ConnectionPoint::unadvise(uint32_t cookie) {
    std::shared_ptr<const Sink> gone;  // destroyed outside the lock
    std::lock_guard lock(state_->mutex);
    auto it = std::find_if(state_->sinks.begin(), state_->sinks.end(),
                           [cookie](const State::Entry& e) { return e.cookie == cookie; });
    if (it == state_->sinks.end()) return false;
    gone = std::move(it->sink);
    state_->sinks.erase(it);
    return true;
}

size_t ConnectionPoint::sink_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->sinks.size();
}

// False means the dispid is not among the declared events; a declared event with no sinks still
// returns true.
bool ConnectionPoint::fire(DispId dispid, std::vector<Variant> args) const {
    const auto event = std::find_if(events_.begin(), events_.end(),
                                    [dispid](const EventInfo& e) { return e.dispid == dispid; });
    if (event == events_.end()) return false;
    std::vector<State::Entry> sinks;
    {
        std::lock_guard lock(state_->mutex);
        sinks = state_->sinks;
    }
    // Sinks run without the lock held, so a sink may advise, unadvise or
    // fire again.
    const Args view(args.data(), args.size());
    for (const State::Entry& entry : sinks) {
        // A sink removed by an earlier one in this round is skipped, and one added during the
        // round is not in the copy. The copied entry keeps a sink alive while it unadvises itself.
        if (!state_->has(entry.cookie)) continue;
        (*entry.sink)(*event, view);
    }
    return true;
}

}  // namespace platform::automation
