/*
 * Turns a sequence of media packets into H.264 frames written directly into the ring's current
 * write slot. Push strips any start code, checks the sequence number, works out the NAL unit type
 * and then appends the bytes to the slot. A frame has no end mark of its own: it is committed and
 * shown to the sink only when a packet of another type or a new picture arrives, so the latest
 * frame stays open until then. The slot's length carries the state between calls, with 0 meaning
 * that no frame has been started.
 */
#include "zandor/session/h264_depacketizer.h"

#include <cstring>

namespace zandor {

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// first_mb_in_slice is ue(v): it is 0 exactly when its first bit is 1.
bool FirstMbIsZero(const uint8_t* slice_header, uint32_t length) {
    return length > 0 && (slice_header[0] & 0x80) != 0;
}

}  // namespace

// Leaves the loss total, the time stamp mode and the ring's contents alone. The next packet is
// accepted with any sequence number.
void CRtpH264Depacketizer::Reset() {
    have_sequence_ = false;
    last_sequence_ = 0;
    waiting_for_key_ = false;
}

FrameDesc* CRtpH264Depacketizer::TakeWriteSlot() {
    FrameDesc* slot = ring_.GetWriteSlot();
    while (!slot) {
        // The consumer is behind: the oldest unread frame makes room.
        FrameDesc* oldest = ring_.Front();
        // Nothing left to release and still no slot: the ring cannot supply one, so the loop must
        // end here.
        if (!oldest) return nullptr;
        ring_.Release(oldest);
        slot = ring_.GetWriteSlot();
    }
    return slot;
}

// Keeps the slot but empties it, so the next unit taken starts a new frame in the same place.
void CRtpH264Depacketizer::DropFrameInProgress(FrameDesc* slot) {
    slot->length = 0;
    slot->key = 0;
    slot->first_unit_type = 0;
}

CRtpH264Depacketizer::Result CRtpH264Depacketizer::Push(const MediaPacket& packet,
                                                        uint32_t wall_time_s, uint32_t* lost) {
    if (lost) *lost = 0;
    const uint32_t timestamp = ts_90khz_ ? packet.timestamp / 90 : packet.timestamp;

    // An Annex B start code in front of the unit is not part of it.
    const uint8_t* payload = packet.payload;
    uint32_t length = packet.payload_length;
    {
        uint32_t zeros = 0;
        while (zeros < length && payload[zeros] == 0)
            ++zeros;
        // Needs at least two zeros and then a 1: 00 00 01 65 loses three bytes and 00 00 00 01 65
        // loses four, both leaving 65 first. Other leading zeros stay in place.
        if (zeros >= 2 && zeros < length && payload[zeros] == 1) {
            payload += zeros + 1;
            length -= zeros + 1;
        }
    }

    FrameDesc* slot = TakeWriteSlot();
    if (!slot) return Result::kDroppedNoRing;

    if (have_sequence_) {
        // The signed 16-bit difference survives wrap-around: 65535 followed by 0 gives 1. From 10
        // to 13 it gives 3, so two packets are missing; a repeat gives 0 and a late packet a
        // negative step, neither counted as lost.
        const int16_t step = static_cast<int16_t>(packet.sequence - last_sequence_);
        if (step != 1) {
            if (step > 1) {
                const uint32_t missing = static_cast<uint32_t>(step - 1);
                lost_total_ += missing;
                if (lost) *lost = missing;
            }
            // Duplicates and late packets break the frame as surely as gaps.
            waiting_for_key_ = true;
            DropFrameInProgress(slot);
        }
    }
    have_sequence_ = true;
    last_sequence_ = packet.sequence;

    if (length == 0) return Result::kDroppedKind;
    uint8_t type = payload[0] & 0x1F;
    bool new_picture = false;
    bool start_code = true;
    uint8_t rebuilt_header = 0;
    bool has_rebuilt_header = false;
    const uint8_t* bytes = payload;
    uint32_t byte_count = length;
    if (type == kNalSlice || type == kNalIdrSlice) {
        new_picture = FirstMbIsZero(payload + 1, length - 1);
    } else if (type >= 6 && type <= 10) {
        new_picture = false;
    } else if (type == kNalFuA) {
        // A fragment needs its indicator, its header and at least one byte of data.
        if (length < 3) return Result::kDroppedKind;
        const uint8_t fu_header = payload[1];
        type = fu_header & 0x1F;
        bytes = payload + 2;
        byte_count = length - 2;
        if (fu_header & 0x80) {
            // A fragmented unit's own header is not sent, so it is put together from the
            // indicator's top three bits and the type: 0x7C and 0x85 give 0x65.
            rebuilt_header = static_cast<uint8_t>((payload[0] & 0xE0) | type);
            has_rebuilt_header = true;
            new_picture =
                (type == kNalSlice || type == kNalIdrSlice) && FirstMbIsZero(bytes, byte_count);
        } else {
            // A later fragment continues the bytes already in the slot; a start code here would
            // split the unit in two.
            start_code = false;
        }
    } else {
        return Result::kDroppedKind;
    }

    // Comes before the wait test, so the parameter set that ends the wait is itself taken.
    if (type == kNalSps) waiting_for_key_ = false;
    if (waiting_for_key_) return Result::kDroppedWaiting;

    sink_.OnPacketTaken(ring_);

    // Slices of one picture share a type and only the first has first_mb_in_slice 0, so they stay
    // together; the next picture's first slice closes the frame even when the type is the same.
    if (slot->length > 0 && (type != slot->first_unit_type || new_picture)) {
        slot->done = 1;
        if (ring_.Commit(slot) && sink_.OnFrameComplete(slot, type, timestamp)) ring_.Release(slot);
        slot = TakeWriteSlot();
        if (!slot) return Result::kDroppedNoRing;
    }

    // A first fragment of 1400 payload bytes adds 4 + 1 + 1398 = 1403 bytes, a later one of that
    // size 1398.
    const uint32_t added = (start_code ? 4u : 0u) + (has_rebuilt_header ? 1u : 0u) + byte_count;
    const uint32_t total = slot->length + added;  // both are below the ring's size
    if (!ring_.Reserve(total)) {
        waiting_for_key_ = true;
        if (total > ring_.MaxFrameBytes()) {
            // Too large for the ring: it drops the frame and waits for a key
            // frame too.
            ring_.Commit(slot);
        } else {
            DropFrameInProgress(slot);
        }
        return Result::kDroppedNoRoom;
    }

    if (slot->length == 0) {
        slot->kind = 1;
        slot->timestamp = timestamp;
        slot->first_unit_type = type;
        slot->done = 0;
        // Since a change of type closes the frame, the picture parameter set and slices after this
        // unit go into frames of their own with `key` 0.
        if (type == kNalSps) {
            slot->key = 1;
            slot->flags = 1;
            slot->wall_time = wall_time_s;
        } else {
            slot->key = 0;
            slot->flags = 0;
        }
    }
    uint8_t* out = slot->data + slot->length;
    if (start_code) {
        std::memcpy(out, kStartCode, 4);
        out += 4;
    }
    if (has_rebuilt_header) *out++ = rebuilt_header;
    std::memcpy(out, bytes, byte_count);
    slot->length += added;
    return Result::kTaken;
}

}  // namespace zandor
