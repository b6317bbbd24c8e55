// Media frames as packets on one media channel of a link: a frame is cut
// into packets of at most `payload` bytes (start bit on the first, end bit
// on the last) with a running sequence per channel. The media faults hit
// every Nth packet: left out (the sequence still counts it) or preceded by
// bytes that begin no packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/devsim/p2p_command_handler.h"

namespace devsim {

class P2pMediaSender {
public:
    // `sequence` holds the channel's last sequence number (0 before the
    // first packet); it outlives the sender, so that a stream started again
    // on the channel goes on counting.
    P2pMediaSender(P2pLinkSink& sink, uint8_t channel, uint16_t* sequence, size_t payload,
                   uint32_t faults, uint32_t fault_every);

    // False once the link has ended.
    bool send_frame(uint8_t frame_type, uint32_t info, std::span<const uint8_t> data);

    uint64_t packets_sent() const { return packets_sent_; }
    uint64_t packets_left_out() const { return packets_left_out_; }

private:
    P2pLinkSink& sink_;
    const uint8_t channel_;
    uint16_t* sequence_;
    const size_t payload_;
    const uint32_t faults_;
    const uint32_t fault_every_;
    uint64_t packets_ = 0;
    uint64_t packets_sent_ = 0;
    uint64_t packets_left_out_ = 0;
};

}  // namespace devsim
