// Cuts the byte stream of a TCP media connection into packets.
//
// A protocol core without I/O. Packets start with 0xAA 0x55 and carry their
// payload length at offset 6 (see media_packet.h). Bytes before a packet
// start are skipped up to the next 0xAA 0x55. A packet larger than the
// receive buffer is skipped whole, by its length, so the stream stays in
// step and the next packet is found where it begins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zandor/session/media_packet.h"

namespace zandor {

inline constexpr size_t kStreamBufferBytes = 4096;

class MediaStreamParser {
public:
    // Contract: called from inside Feed with one whole packet (header and
    // payload), valid during the call only.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void OnStreamPacket(const uint8_t* packet, size_t length) = 0;
    };

    explicit MediaStreamParser(Handler& handler) : handler_(handler) {}

    // Takes `length` received bytes and hands out every packet they complete.
    void Feed(const uint8_t* data, size_t length);
    void Reset();

    uint64_t SkippedBytes() const { return skipped_bytes_; }
    uint64_t OversizePackets() const { return oversize_packets_; }

private:
    void Parse();
    void Consume(size_t count);

    Handler& handler_;
    std::array<uint8_t, kStreamBufferBytes> buffer_{};
    size_t begin_ = 0;             // first unparsed byte
    size_t used_ = 0;              // end of the bytes held
    uint64_t skip_remaining_ = 0;  // bytes of an oversize packet still to drop
    uint64_t skipped_bytes_ = 0;
    uint64_t oversize_packets_ = 0;
};

}  // namespace zandor
