// Rebuilds H.264 frames from media packets into a frame ring.
//
// A protocol core without I/O: packets (stream or RTP layout) go in, whole
// frames come out in the ring and through the sink. A frame is a run of NAL
// units of one type (all slices of one picture, or one parameter set or SEI
// unit), each preceded by a 4-byte start code; a key frame is one that begins
// with a sequence parameter set. Single NAL units and FU-A fragments
// (RFC 6184) are taken; other packet kinds are dropped.
//
// After a sequence gap, a full ring or a frame the ring cannot hold, the
// frame in progress is dropped and nothing is taken until the next sequence
// parameter set.
//
// Threads: one producer; the owner serialises Push with every other user of
// the ring's write side (the media session holds its session mutex).
#pragma once

#include <cstdint>

#include "common/runtime/frame_ring.h"
#include "zandor/common_names.h"
#include "zandor/session/media_packet.h"

namespace zandor {

inline constexpr uint8_t kNalSlice = 1;
inline constexpr uint8_t kNalIdrSlice = 5;
inline constexpr uint8_t kNalSps = 7;
inline constexpr uint8_t kNalFuA = 28;

class CRtpH264Depacketizer {
public:
    // Contract: called on the producer's thread from inside Push.
    class Sink {
    public:
        virtual ~Sink() = default;
        // Every packet that is about to be taken (after the sequence check
        // and the key-frame wait), before a frame it completes is handed out.
        virtual void OnPacketTaken(CFrameRing& ring) { (void)ring; }
        // `frame` is complete and committed to the ring. `next_unit_type` and
        // `next_timestamp_ms` belong to the packet that begins the next
        // frame. True: the frame is released from the ring at once.
        virtual bool OnFrameComplete(FrameDesc* frame, uint8_t next_unit_type,
                                     uint32_t next_timestamp_ms) = 0;
    };

    enum class Result {
        kTaken,           // appended to the frame being built
        kDroppedKind,     // not a NAL unit type that is taken, or empty
        kDroppedWaiting,  // waiting for a sequence parameter set
        kDroppedNoRoom,   // the ring has no room (frame dropped, now waiting)
        kDroppedNoRing,   // the ring is not set up
    };

    CRtpH264Depacketizer(CFrameRing& ring, Sink& sink) : ring_(ring), sink_(sink) {}

    // Time stamps count at 90 kHz and are divided by 90 into milliseconds.
    void SetTimestamps90kHz(bool on) { ts_90khz_ = on; }
    // Forgets the last sequence number and the key-frame wait.
    void Reset();

    // One packet; `wall_time_s` stamps key frames. `*lost` (when not null)
    // receives the number of packets missing before this one.
    Result Push(const MediaPacket& packet, uint32_t wall_time_s, uint32_t* lost = nullptr);

    bool WaitingForKeyFrame() const { return waiting_for_key_; }
    uint64_t LostPackets() const { return lost_total_; }

private:
    FrameDesc* TakeWriteSlot();
    void DropFrameInProgress(FrameDesc* slot);

    CFrameRing& ring_;
    Sink& sink_;
    bool ts_90khz_ = false;
    bool have_sequence_ = false;
    uint16_t last_sequence_ = 0;
    bool waiting_for_key_ = false;
    uint64_t lost_total_ = 0;
};

}  // namespace zandor
