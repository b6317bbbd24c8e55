/*
 * Passes a live session's frames to a file writer, from a key frame up to a stop, a limit or a
 * failed write. Start creates the file, but started_ stays false until a beginning is found,
 * either by OnPacketTaken among the ring's frames or by OnVideoFrame in the frame that comes next.
 * From then on OnVideoFrame writes each frame and checks the limits. A nonzero mode_ marks a
 * recording as running, and Stop clears it.
 */
#include "zandor/session/session_recorder.h"

#include "zandor/session/h264_depacketizer.h"

namespace zandor {

namespace {

constexpr uint32_t kRecordModeMask = 3;  // bit 0 or 1 asks for a recording
constexpr uint32_t kRotationShift = 30;

}  // namespace

void CSessionRecorder::SetWriter(const FileWriterOps* writer) {
    writer_next_ = writer;
    // During a recording the old writer stays in use, because handle_ came from its create and has
    // to go back to its write and close operations.
    if (!Recording()) writer_in_use_ = writer;
}

// A running recording has to be stopped first, since handle_ is replaced without closing the old
// file. On failure the file name is left empty.
bool CSessionRecorder::Start(const std::string& file_name, uint32_t mode_flags, bool pre_record) {
    file_name_.clear();
    writer_in_use_ = writer_next_;
    if (!(mode_flags & kRecordModeMask) || !writer_in_use_ || !writer_in_use_->create) return false;
    void* handle = nullptr;
    if (writer_in_use_->create(file_name.c_str(), mode_flags, &handle) != 1 || !handle)
        return false;
    handle_ = handle;
    mode_ = mode_flags;
    file_name_ = file_name;
    recorded_bytes_ = 0;
    start_timestamp_ = 0;
    last_timestamp_ = 0;
    started_ = false;
    pre_record_ = pre_record;
    write_failed_ = false;
    return true;
}

bool CSessionRecorder::Stop() {
    bool complete = true;
    if (Recording() && handle_) {
        complete = !writer_in_use_->close || writer_in_use_->close(handle_) == 1;
        if (!complete) write_failed_ = true;
    }
    // Name, byte count and time stamps are kept, so they can still be read after the end; the next
    // Start resets them.
    handle_ = nullptr;
    mode_ = 0;
    started_ = false;
    return complete;
}

bool CSessionRecorder::WriteVideo(const FrameDesc& frame, uint32_t rotation) {
    // Bit 0 marks a frame that begins with a sequence parameter set, and the top two bits hold the
    // rotation: such a frame with rotation 1 gets 0x40000001.
    const uint32_t flags =
        (frame.first_unit_type == kNalSps ? 1u : 0u) | (rotation << kRotationShift);
    if (!writer_in_use_->write_frame ||
        writer_in_use_->write_frame(1, frame.timestamp, frame.data, frame.length, flags, handle_) !=
            1) {
        // A video frame the writer refuses is a full disk, a file at its
        // format's size limit or a clock that ran backwards: the recording
        // cannot go on as a whole.
        write_failed_ = true;
        return false;
    }
    recorded_bytes_ += frame.length;
    return true;
}

CSessionRecorder::Outcome CSessionRecorder::OnPacketTaken(CFrameRing& ring,
                                                          const RecordLimits& limits,
                                                          uint32_t rotation) {
    (void)limits;
    if (!Recording() || started_ || !pre_record_ || !handle_) return Outcome::kContinue;
    FrameDesc* last = ring.LastCommitted();
    FrameDesc* frame = ring.OldestKeyFrame();
    // Nothing is lost by returning here; the search runs again with the next packet until started_
    // is set.
    if (!last || !frame) return Outcome::kContinue;
    // The first retained frame that begins with a sequence parameter set.
    while (frame->first_unit_type != kNalSps) {
        if (frame == last) return Outcome::kContinue;
        frame = ring.Next(frame);
        if (!frame) return Outcome::kContinue;
    }
    // On to later ones while they still lie more than 20 s back.
    for (FrameDesc* f = frame; f != last;) {
        f = ring.Next(f);
        if (!f) break;
        if (f->first_unit_type == kNalSps) {
            // With parameter sets at 0, 10, 20 and 30 s and the last frame at 45 s, 20 s is still
            // 25 s back and is taken, while 30 s is only 15 s back and ends the search.
            if (last->timestamp - f->timestamp > kPreRecordReachMs)
                frame = f;
            else
                break;
        }
    }
    uint32_t wall_time = frame->wall_time;
    if (writer_in_use_->write_tag)
        writer_in_use_->write_tag(ZKF_TAG_START_TIME, nullptr, &wall_time, 4, handle_);
    start_timestamp_ = frame->timestamp;
    started_ = true;
    for (FrameDesc* f = frame; f; f = ring.Next(f)) {
        if (!WriteVideo(*f, rotation)) {
            Stop();
            return Outcome::kWriteFailed;
        }
        last_timestamp_ = f->timestamp;
        // The frame that was last when the search began is written too; limits are not checked
        // until OnVideoFrame.
        if (f == last) break;
    }
    return Outcome::kContinue;
}

CSessionRecorder::Outcome CSessionRecorder::OnVideoFrame(const FrameDesc& frame,
                                                         uint8_t next_unit_type,
                                                         uint32_t next_timestamp_ms,
                                                         const RecordLimits& limits,
                                                         uint32_t rotation) {
    if (!Recording() || !handle_) return Outcome::kContinue;
    // The current frame is not written: the recording begins with the next one, which arrives as
    // `frame` in a later call. This also applies when pre-record was asked for but has not begun,
    // and OnPacketTaken then leaves the ring's frames alone.
    if (!started_) {
        if (next_unit_type == kNalSps) {
            started_ = true;
            start_timestamp_ = next_timestamp_ms;
        }
        return Outcome::kContinue;
    }
    if (!WriteVideo(frame, rotation)) {
        Stop();
        return Outcome::kWriteFailed;
    }
    last_timestamp_ = frame.timestamp;
    // Checked after the write, so the frame that passes a limit is still in the file. Both sides
    // are whole KiB: a limit of 1 MB trips at 1025 KiB, which is 1049600 bytes.
    const bool size_passed =
        limits.size_mb != 0 && uint64_t{limits.size_mb} * 1024 < recorded_bytes_ / 1024;
    // Whole seconds are compared, so a limit of 10 s trips once the span reaches 11000 ms.
    const bool duration_passed =
        limits.duration_s != 0 && limits.duration_s < (frame.timestamp - start_timestamp_) / 1000;
    if (size_passed || duration_passed) {
        Stop();
        return Outcome::kLimitReached;
    }
    return Outcome::kContinue;
}

// Audio is passed on even before started_ is set, and its bytes are not added to recorded_bytes_,
// so the size limit counts video alone.
void CSessionRecorder::OnAudioFrame(uint32_t timestamp_ms, const uint8_t* data, uint32_t length) {
    if (!Recording() || !handle_ || !writer_in_use_->write_frame) return;
    // A refusal here may be audio from before the first video frame; a real
    // write failure shows on the next video frame.
    writer_in_use_->write_frame(2, timestamp_ms, data, length, 1, handle_);
}

}  // namespace zandor
