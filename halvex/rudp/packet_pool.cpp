/*
 * Recycles packet buffers through a mutex-guarded stack, last in, first out, and falls back to the
 * heap when none is spare.
 */
#include "halvex/rudp/packet_pool.h"

namespace halvex::rudp {

PacketPtr PacketPool::take() {
    {
        std::lock_guard lock(mutex_);
        if (!free_.empty()) {
            PacketPtr p = std::move(free_.back());
            free_.pop_back();
            // Only the bookkeeping is reset; bytes keeps the previous datagram's contents.
            p->sequence = 0;
            p->send_tick = 0;
            p->transmissions = 0;
            p->payload_length = 0;
            p->read_position = 0;
            p->recovery_epoch = 0;
            return p;
        }
    }
    return std::make_unique<Packet>();
}

void PacketPool::give(PacketPtr packet) {
    if (!packet) return;
    std::lock_guard lock(mutex_);
    // Over the limit the buffer stays in packet and is freed with it.
    if (free_.size() < kFreeListLimit) free_.push_back(std::move(packet));
}

size_t PacketPool::free_count() const {
    std::lock_guard lock(mutex_);
    return free_.size();
}

}  // namespace halvex::rudp
