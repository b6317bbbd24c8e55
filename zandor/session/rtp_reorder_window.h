// Puts received RTP datagrams back into sequence order.
//
// A protocol core without I/O, with ten places of at most 4096 bytes each
// (no allocation after construction). It starts at the first packet; a packet
// 1 to 9 places ahead of the expected number waits in its place; the packet
// at the expected number leaves together with every directly following
// waiting packet; duplicates and older packets are dropped. A packet 10 or
// more places ahead gives up on the gap: the waiting packets leave (the holes
// count as lost) and the new packet is placed again; when none wait, the
// window restarts at it. Sequence numbers compare across the wrap at 65535.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zandor {

inline constexpr size_t kReorderPlaces = 10;
inline constexpr size_t kDatagramBytes = 4096;

class RtpReorderWindow {
public:
    // Contract: called from inside Push with each packet in sequence order,
    // valid during the call only.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void OnOrderedPacket(const uint8_t* packet, size_t length) = 0;
    };

    struct Counters {
        uint64_t packets = 0;  // handed out
        uint64_t bytes = 0;
        uint64_t lost = 0;     // holes given up on
        uint64_t dropped = 0;  // duplicates and late packets
    };

    explicit RtpReorderWindow(Handler& handler) : handler_(handler) {}

    // One datagram (an RTP packet: the sequence number is at offset 2).
    // Datagrams shorter than 12 bytes or longer than a place are dropped.
    void Push(const uint8_t* datagram, size_t length);
    void Reset();

    const Counters& counters() const { return counters_; }

private:
    struct Place {
        bool full = false;
        uint16_t length = 0;
        std::array<uint8_t, kDatagramBytes> bytes;
    };

    void Emit(const uint8_t* packet, size_t length);
    void ReleaseInOrder();
    void GiveUpGap();
    Place& PlaceOf(uint16_t sequence) { return places_[sequence % kReorderPlaces]; }

    Handler& handler_;
    bool started_ = false;
    uint16_t expected_ = 0;
    size_t waiting_ = 0;
    std::array<Place, kReorderPlaces> places_;
    Counters counters_;
};

}  // namespace zandor
