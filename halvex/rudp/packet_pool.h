// Packet buffers and their free list.
//
// A buffer holds one whole datagram (header and payload back to back), so a
// datagram is received straight into the buffer that then waits in the
// receive window, and a queued packet is sent from its buffer as it stands.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "halvex/rudp/packet_header.h"

namespace halvex::rudp {

struct Packet {
    uint32_t sequence = 0;
    uint32_t send_tick = 0;
    uint32_t transmissions = 0;
    uint16_t payload_length = 0;
    uint16_t read_position = 0;   // bytes of the payload the reader has taken
    uint32_t recovery_epoch = 0;  // the fast recovery that last sent it again
    std::array<uint8_t, kMaxDatagram> bytes;

    uint8_t* payload() { return bytes.data() + kHeaderSize; }
    const uint8_t* payload() const { return bytes.data() + kHeaderSize; }
    size_t datagram_length() const { return kHeaderSize + payload_length; }
};
static_assert(sizeof(Packet) <= 1472);

using PacketPtr = std::unique_ptr<Packet>;

// Keeps up to kFreeListLimit spare buffers; beyond that they go back to the
// heap. Safe from any thread (its mutex is innermost).
class PacketPool {
public:
    static constexpr size_t kFreeListLimit = 257;

    PacketPtr take();
    void give(PacketPtr packet);
    size_t free_count() const;

private:
    mutable std::mutex mutex_;
    std::vector<PacketPtr> free_;
};

}  // namespace halvex::rudp
