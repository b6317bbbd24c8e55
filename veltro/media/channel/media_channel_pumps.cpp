// The channel's pump threads: start, stop, and the threads a pump leaves
// behind when it starts its own successor.
#include "platform/base/thread_start.h"
#include "veltro/media/channel/media_channel.h"

namespace veltro {

CMediaChannel::Pump& CMediaChannel::PumpOf(PumpId id) {
    switch (id) {
        case PumpId::kLive:
            return live_;
        case PumpId::kSecond:
            return second_;
        case PumpId::kPlayback:
            return playback_;
        case PumpId::kSpare:
            break;
    }
    return spare_;
}

const CMediaChannel::Pump& CMediaChannel::PumpOf(PumpId id) const {
    return const_cast<CMediaChannel*>(this)->PumpOf(id);
}

bool CMediaChannel::PumpRun(PumpId id) const {
    // The flag belongs to the pump's present thread: one that was stopped
    // while another thread started a successor must not go on under the
    // successor's flag (the stop would wait for it for ever, and two threads
    // would read one media channel).
    std::lock_guard<std::mutex> lock(pumps_mutex_);
    const Pump& pump = PumpOf(id);
    return pump.run.load() && pump.worker.thread.get_id() == std::this_thread::get_id();
}

void CMediaChannel::ClearPumpRun(PumpId id) {
    std::lock_guard<std::mutex> lock(pumps_mutex_);
    Pump& pump = PumpOf(id);
    if (pump.worker.thread.get_id() == std::this_thread::get_id()) pump.run = false;
}

void CMediaChannel::ReapRetiredLocked() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->ended->load(std::memory_order_acquire) &&
            it->thread.get_id() != std::this_thread::get_id()) {
            // It raised the flag as its last act: the join is immediate.
            it->thread.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

bool CMediaChannel::StartPump(PumpId id) {
    // An empty procedure gets no thread.
    if (id == PumpId::kSecond && !HasSecondPump()) return true;
    std::lock_guard<std::mutex> lock(pumps_mutex_);
    ReapRetiredLocked();
    Pump& pump = PumpOf(id);
    if (pump.run.load()) return true;
    // The previous thread of this pump cleared its flag and may still be
    // running (it may be the caller, restarting from inside its loop): it is
    // kept aside, never overwritten.
    if (pump.worker.thread.joinable()) retired_.push_back(std::move(pump.worker));
    pump.worker = PumpThread{};
    pump.run = true;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    if (!platform::TryStartThread(pump.worker.thread, [this, id, ended] { RunPump(id, ended); })) {
        pump.run = false;
        return false;
    }
    pump.worker.ended = std::move(ended);
    return true;
}

void CMediaChannel::RunPump(PumpId id, std::shared_ptr<std::atomic<bool>> ended) {
    switch (id) {
        case PumpId::kLive:
            LivePumpProc();
            break;
        case PumpId::kSecond:
            SecondPumpProc();
            break;
        case PumpId::kPlayback:
            PlaybackPumpProc();
            break;
        case PumpId::kSpare:
            SparePumpProc();
            break;
    }
    ended->store(true, std::memory_order_release);
}

void CMediaChannel::StopPump(PumpId id) {
    std::vector<PumpThread> to_join;
    {
        std::lock_guard<std::mutex> lock(pumps_mutex_);
        Pump& pump = PumpOf(id);
        pump.run = false;
        const auto self = std::this_thread::get_id();
        if (pump.worker.thread.joinable()) {
            // From inside the pump only the flag can be cleared; whoever
            // stops or starts next joins the thread.
            if (pump.worker.thread.get_id() == self) {
                retired_.push_back(std::move(pump.worker));
            } else {
                to_join.push_back(std::move(pump.worker));
            }
            pump.worker = PumpThread{};
        }
        for (auto it = retired_.begin(); it != retired_.end();) {
            if (it->thread.get_id() != self) {
                to_join.push_back(std::move(*it));
                it = retired_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: a pump that is ending may still start or stop pumps.
    for (auto& worker : to_join)
        worker.thread.join();
}

bool CMediaChannel::StartLivePump() {
    return StartPump(PumpId::kLive);
}
bool CMediaChannel::StartSecondPump() {
    return StartPump(PumpId::kSecond);
}
bool CMediaChannel::StartPlaybackPump() {
    return StartPump(PumpId::kPlayback);
}
void CMediaChannel::StopLivePump() {
    StopPump(PumpId::kLive);
}
void CMediaChannel::StopSecondPump() {
    StopPump(PumpId::kSecond);
}
void CMediaChannel::StopPlaybackPump() {
    StopPump(PumpId::kPlayback);
}
void CMediaChannel::StopSparePump() {
    StopPump(PumpId::kSpare);
}

void CMediaChannel::StopAllPumps() {
    StopLivePump();
    StopSecondPump();
    StopPlaybackPump();
    StopSparePump();
}

uint32_t CMediaChannel::PumpThreadCount() const {
    std::lock_guard<std::mutex> lock(pumps_mutex_);
    uint32_t count = static_cast<uint32_t>(retired_.size());
    for (const Pump* pump : {&live_, &second_, &playback_, &spare_})
        if (pump->worker.thread.joinable()) ++count;
    return count;
}

}  // namespace veltro
