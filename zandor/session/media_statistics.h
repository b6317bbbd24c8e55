// Receive statistics of a media session: bytes and lost packets per second
// over the last five one-second slots.
//
// The receiver thread adds packets and losses; owners read the means. All
// members may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace zandor {

inline constexpr uint32_t kStatisticsSlots = 5;
inline constexpr uint32_t kStatisticsSlotMs = 1000;

class MediaStatistics {
public:
    // A packet with `payload_bytes` arrived at `now_ms`; a second that has
    // run out moves into the current slot first.
    void AddPacket(uint32_t payload_bytes, uint32_t now_ms);
    void AddLost(uint32_t packets);
    // Means over the five slots.
    void Means(uint32_t* bytes_per_second, uint32_t* lost_per_second) const;
    // Empties every slot; the running second starts at `now_ms`.
    void Clear(uint32_t now_ms);

    uint64_t TotalPackets() const;

private:
    mutable std::mutex mutex_;
    std::array<uint32_t, kStatisticsSlots> bytes_{};
    std::array<uint32_t, kStatisticsSlots> lost_{};
    uint32_t slot_ = 0;
    uint32_t slot_changed_ms_ = 0;
    uint32_t running_packets_ = 0;
    uint32_t running_bytes_ = 0;
    uint32_t running_lost_ = 0;
    uint64_t total_packets_ = 0;
};

}  // namespace zandor
