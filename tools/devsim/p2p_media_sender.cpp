/*
 * Cuts a frame into packets for the link's sink, numbers them from the caller's counter and
 * applies the configured faults. The first send that fails ends the frame. Nothing is locked here,
 * so a channel's counter must be used by one thread at a time.
 */
#include "tools/devsim/p2p_media_sender.h"

#include <algorithm>
#include <array>

#include "tools/devsim/p2p_answer_config.h"

namespace devsim {

namespace {

using halvex::wire::FramePosition;

// Neither AA 55 nor the control magic can start inside these.
constexpr std::array<uint8_t, 7> kGarbage = {0x5A, 0x5A, 0x00, 0x13, 0x5A, 0x37, 0x5A};

FramePosition position_of(bool first, bool last) {
    if (first && last) return FramePosition::kWhole;
    if (first) return FramePosition::kStart;
    if (last) return FramePosition::kEnd;
    return FramePosition::kMiddle;
}

}  // namespace

P2pMediaSender::P2pMediaSender(P2pLinkSink& sink, uint8_t channel, uint16_t* sequence,
                               size_t payload, uint32_t faults, uint32_t fault_every)
    : sink_(sink),
      channel_(channel),
      sequence_(sequence),
      payload_(std::clamp<size_t>(payload, 1, 65535)),
      faults_(faults),
      fault_every_(std::max<uint32_t>(fault_every, 1)) {}

bool P2pMediaSender::send_frame(uint8_t frame_type, uint32_t info, std::span<const uint8_t> data) {
    size_t at = 0;
    // The body runs once even for an empty frame, which goes out as one kWhole packet without
    // data. With a payload of 1000, 2500 bytes become 1000 (start), 1000 (middle) and 500 (end).
    do {
        const size_t n = std::min(payload_, data.size() - at);
        const bool first = at == 0;
        const bool last = at + n == data.size();
        // Counted before the faults, so a packet left out shows as a gap. After 65535 comes 0.
        ++*sequence_;
        const bool hit = ++packets_ % fault_every_ == 0;
        if (hit && (faults_ & kMediaFaultGarbage) && !sink_.send_raw(kGarbage)) return false;
        if (hit && (faults_ & kMediaFaultGaps)) {
            ++packets_left_out_;
        } else {
            if (!sink_.send_media(channel_, position_of(first, last), frame_type, *sequence_, info,
                                  data.subspan(at, n))) {
                return false;
            }
            ++packets_sent_;
        }
        at += n;
    } while (at < data.size());
    return true;
}

}  // namespace devsim
