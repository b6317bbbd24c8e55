/*
 * Sums bytes and losses of the running second and files them into a ring of five slots that Means
 * averages. Slots advance only when a packet arrives, and every method takes mutex_.
 */
#include "zandor/session/media_statistics.h"

namespace zandor {

void MediaStatistics::AddPacket(uint32_t payload_bytes, uint32_t now_ms) {
    std::lock_guard lock(mutex_);
    ++running_packets_;
    ++total_packets_;
    running_bytes_ += payload_bytes;
    // The unsigned difference holds when the clock wraps: 5 minus 4294966796 gives 505. The packet
    // that closes a slot is already in its sums.
    if (now_ms - slot_changed_ms_ >= kStatisticsSlotMs) {
        bytes_[slot_] = running_bytes_;
        lost_[slot_] = running_lost_;
        slot_ = (slot_ + 1) % kStatisticsSlots;
        slot_changed_ms_ = now_ms;
        running_packets_ = 0;
        running_bytes_ = 0;
        running_lost_ = 0;
    }
}

void MediaStatistics::AddLost(uint32_t packets) {
    std::lock_guard lock(mutex_);
    running_lost_ += packets;
}

void MediaStatistics::Means(uint32_t* bytes_per_second, uint32_t* lost_per_second) const {
    std::lock_guard lock(mutex_);
    uint64_t bytes = 0;
    uint64_t lost = 0;
    for (uint32_t i = 0; i < kStatisticsSlots; ++i) {
        bytes += bytes_[i];
        lost += lost_[i];
    }
    // The divisor stays five while slots are still empty, so a single filled slot of 5000 bytes
    // reads as 1000.
    if (bytes_per_second) *bytes_per_second = static_cast<uint32_t>(bytes / kStatisticsSlots);
    if (lost_per_second) *lost_per_second = static_cast<uint32_t>(lost / kStatisticsSlots);
}

void MediaStatistics::Clear(uint32_t now_ms) {
    std::lock_guard lock(mutex_);
    bytes_.fill(0);
    lost_.fill(0);
    slot_ = 0;
    slot_changed_ms_ = now_ms;
    running_packets_ = 0;
    running_bytes_ = 0;
    running_lost_ = 0;
    total_packets_ = 0;
}

uint64_t MediaStatistics::TotalPackets() const {
    std::lock_guard lock(mutex_);
    return total_packets_;
}

}  // namespace zandor
