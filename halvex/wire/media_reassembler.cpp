/*
 * Turns a channel's packets into frames built inside the FrameWriter. Each packet passes the
 * sequence check, then the start bit, then the dropping test, before it may open, extend or commit
 * a frame. frame_open_ mirrors the writer's state, so both must change together.
 */
#include "halvex/wire/media_reassembler.h"

namespace halvex::wire {

void MediaReassembler::discard_partial(FrameWriter& writer) {
    if (!frame_open_) return;
    writer.abort_frame();
    frame_open_ = false;
    ++counters_.frames_discarded;
}

PacketOutcome MediaReassembler::on_packet(const MediaHeader& header, std::span<const uint8_t> data,
                                          FrameWriter& writer) {
    const uint16_t seq = header.sequence;
    // After 7, a 9 is a gap. A 0 passes unchecked and, once stored as the last number, lets the
    // next packet pass too.
    const bool gap =
        seq != 0 && last_sequence_ != 0 && seq != static_cast<uint16_t>(last_sequence_ + 1);
    last_sequence_ = seq;
    if (gap) {
        discard_partial(writer);
        dropping_ = true;
    }
    // Runs after the gap check so that a start packet arriving right after a loss is kept.
    if (header.is_start()) {
        dropping_ = false;
        discard_partial(writer);
    }
    if (dropping_) {
        ++counters_.packets_dropped;
        return PacketOutcome::kDropped;
    }
    // A packet without the start bit can also open a frame, for instance the first one after
    // reset; `started` tells the writer so.
    if (!frame_open_) {
        const FrameStart start{header.frame_type, header.info, header.is_start()};
        if (writer.begin_frame(start) != WriteStatus::kOk) {
            // The rest of a frame that could not begin would be a torn one.
            dropping_ = true;
            ++counters_.packets_dropped;
            return PacketOutcome::kDropped;
        }
        frame_open_ = true;
    }
    const WriteStatus appended = writer.append(data);
    if (appended != WriteStatus::kOk) {
        discard_partial(writer);
        // The rest of an oversized frame is useless; wait for the next start.
        dropping_ = appended == WriteStatus::kTooLarge;
        ++counters_.packets_dropped;
        return PacketOutcome::kDropped;
    }
    if (header.is_end()) {
        writer.commit_frame();
        frame_open_ = false;
        ++counters_.frames_committed;
        return PacketOutcome::kCommitted;
    }
    return PacketOutcome::kAppended;
}

// The counters keep their totals.
void MediaReassembler::reset() {
    last_sequence_ = 0;
    dropping_ = false;
    frame_open_ = false;
}

}  // namespace halvex::wire
