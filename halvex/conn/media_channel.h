// A media channel: its queue of frames and the reassembly state that turns
// the channel's media packets into frames built in place in that queue. A
// frame that finds the queue full (its reader has fallen behind) is dropped
// whole, so the receive thread never waits on media.
#pragma once

#include <cstddef>
#include <span>

#include "halvex/conn/channel_queue.h"
#include "halvex/wire/media_header.h"
#include "halvex/wire/media_reassembler.h"

namespace halvex::conn {

// Record header of a frame entry: frame type, info, start flag.
struct FrameRecord {
    int32_t frame_type = 0;
    int32_t info = 0;
    int32_t start = 0;
};
RecordHeader to_record(const FrameRecord& frame);
FrameRecord frame_record_of(const RecordHeader& record);

class MediaChannel final : private wire::FrameWriter {
public:
    MediaChannel(size_t ring_bytes, size_t max_record) : queue_(ring_bytes, max_record) {}

    ChannelQueue& queue() { return queue_; }
    // Receive thread only.
    wire::PacketOutcome on_packet(const wire::MediaHeader& header, std::span<const uint8_t> data) {
        return reassembler_.on_packet(header, data, *this);
    }
    const wire::ReassemblyCounters& reassembly_counters() const { return reassembler_.counters(); }

private:
    wire::WriteStatus begin_frame(const wire::FrameStart& start) override;
    wire::WriteStatus append(std::span<const uint8_t> data) override { return queue_.append(data); }
    void commit_frame() override { queue_.commit(); }
    void abort_frame() override { queue_.abort(); }

    ChannelQueue queue_;
    wire::MediaReassembler reassembler_;
};

}  // namespace halvex::conn
