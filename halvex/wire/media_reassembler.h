// Joins the media packets of one channel into frames.
//
// A frame is carried by one or more packets: the first has the start bit, the
// last the end bit (one packet may have both); its type and info come from
// the first packet kept. The reassembler keeps the channel's last sequence
// number and a dropping flag: a packet whose sequence is neither 0 nor one
// above the last (when the last is not 0; 65535 is followed by 0) means a
// packet was lost, so the frame being built is discarded and packets are
// dropped until the next start bit. A start bit while a frame is half built
// discards the partial frame too, and a frame that outgrows what the writer
// accepts, or finds no room in it, is dropped whole. No I/O: frames go to a
// `FrameWriter`.
#pragma once

#include <cstdint>
#include <span>

#include "halvex/wire/media_header.h"

namespace halvex::wire {

struct FrameStart {
    uint8_t frame_type = 0;
    uint32_t info = 0;
    bool started = false;  // the frame began with a start packet
};

enum class WriteStatus : uint8_t {
    kOk,
    kTooLarge,  // the frame would exceed the writer's record limit
    kClosed,    // the writer takes nothing any more
    kFull,      // no room now (the reader has fallen behind)
};

// Where frames are built in place. Called on the reassembler's thread only.
// Between `begin_frame` and `commit_frame` or `abort_frame` exactly one frame
// is open.
class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    virtual WriteStatus begin_frame(const FrameStart& start) = 0;
    virtual WriteStatus append(std::span<const uint8_t> data) = 0;
    // The open frame becomes visible to the reader.
    virtual void commit_frame() = 0;
    // The open frame is forgotten; nothing of it becomes visible.
    virtual void abort_frame() = 0;
};

struct ReassemblyCounters {
    uint64_t frames_committed = 0;
    uint64_t frames_discarded = 0;  // partial frames thrown away
    uint64_t packets_dropped = 0;   // packets not kept
};

enum class PacketOutcome : uint8_t {
    kAppended,   // kept; the frame is still open
    kCommitted,  // kept; it completed a frame
    kDropped,    // not kept
};

class MediaReassembler {
public:
    PacketOutcome on_packet(const MediaHeader& header, std::span<const uint8_t> data,
                            FrameWriter& writer);

    // Forgets the frame being built (the writer must forget it too).
    void reset();
    const ReassemblyCounters& counters() const { return counters_; }

private:
    void discard_partial(FrameWriter& writer);

    uint16_t last_sequence_ = 0;
    bool dropping_ = false;
    bool frame_open_ = false;
    ReassemblyCounters counters_;
};

}  // namespace halvex::wire
