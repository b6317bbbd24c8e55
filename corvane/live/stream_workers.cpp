/*
 * Runs one facade call per stream item on a thread of its own. A flag per item, claimed before the
 * thread starts and cleared as the thread's last act, decides whether another start is accepted.
 */
#include "corvane/live/stream_workers.h"

#include "corvane/app/thread_start.h"

namespace corvane::live {

StreamWorkers::~StreamWorkers() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

bool StreamWorkers::Start(int item) {
    if (item < 0 || item >= kStreamItems) return false;
    const auto slot = static_cast<size_t>(item);
    bool idle = false;
    if (!running_[slot].compare_exchange_strong(idle, true)) return false;
    // The previous worker of this item has ended: joining it is instant.
    if (threads_[slot].joinable()) threads_[slot].join();
    if (!app::StartThread(threads_[slot], [this, slot, item] {
            facade_.Lock().SetFBL(item);
            running_[slot] = false;
        })) {
        // No thread exists to clear the flag, so it is given back here; otherwise the item would
        // stay refused.
        running_[slot] = false;
        return false;
    }
    return true;
}

bool StreamWorkers::AllDone() const {
    for (const std::atomic<bool>& r : running_)
        if (r.load()) return false;
    return true;
}

}  // namespace corvane::live
