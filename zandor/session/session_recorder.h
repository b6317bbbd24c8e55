// Recording of a live media session through a recording-file writer.
//
// A recording is requested by Start and begins at a key frame: either at
// once from the frames the ring still holds (pre-record), or at the next
// frame that begins with a sequence parameter set. Every later video frame,
// and the audio, is written until Stop, a limit or a failed write ends it.
// No I/O of its own beyond the writer's operations; the session calls every
// member under its session mutex.
#pragma once

#include <cstdint>
#include <string>

#include "common/runtime/frame_ring.h"
#include "zandor/common_names.h"
#include "zandor/recfile/zandor_files.h"

namespace zandor {

// Pre-record reaches back no further than the key frame just over this.
inline constexpr uint32_t kPreRecordReachMs = 20000;

struct RecordLimits {
    uint32_t size_mb = 500;      // 0: no size limit
    uint32_t duration_s = 7200;  // 0: no duration limit
};

class CSessionRecorder {
public:
    enum class Outcome {
        kContinue,
        kLimitReached,  // the recording was stopped at a limit
        kWriteFailed,   // the recording was stopped: a write failed
    };

    // The writer that the next Start uses; also the one in use when not
    // recording.
    void SetWriter(const FileWriterOps* writer);
    const FileWriterOps* WriterInUse() const { return writer_in_use_; }

    // Creates the file with the next writer. False (nothing recorded) when
    // there is no writer or its create fails.
    bool Start(const std::string& file_name, uint32_t mode_flags, bool pre_record);
    // Closes the file; false when the writer could not complete it (a write
    // failed). True when nothing was recording.
    bool Stop();

    // For every packet the depacketizer takes: writes the pre-record frames
    // once they are there.
    Outcome OnPacketTaken(CFrameRing& ring, const RecordLimits& limits, uint32_t rotation);
    // A complete video frame; `next_unit_type`/`next_timestamp_ms` belong to
    // the frame after it (a recording without pre-record starts there when
    // it is a sequence parameter set).
    Outcome OnVideoFrame(const FrameDesc& frame, uint8_t next_unit_type, uint32_t next_timestamp_ms,
                         const RecordLimits& limits, uint32_t rotation);
    // An audio frame (written while recording; the writer itself holds audio
    // back until the first video frame).
    void OnAudioFrame(uint32_t timestamp_ms, const uint8_t* data, uint32_t length);

    bool Recording() const { return mode_ != 0; }
    bool Started() const { return started_; }
    uint32_t Mode() const { return mode_; }
    const std::string& FileName() const { return file_name_; }
    uint64_t RecordedBytes() const { return recorded_bytes_; }
    uint32_t StartTimestamp() const { return start_timestamp_; }
    uint32_t LastTimestamp() const { return last_timestamp_; }
    // Whether the last recording ended with a failed write.
    bool WriteFailed() const { return write_failed_; }

private:
    bool WriteVideo(const FrameDesc& frame, uint32_t rotation);

    const FileWriterOps* writer_in_use_ = nullptr;
    const FileWriterOps* writer_next_ = nullptr;
    void* handle_ = nullptr;
    std::string file_name_;
    uint32_t mode_ = 0;
    bool started_ = false;
    bool pre_record_ = false;
    bool write_failed_ = false;
    uint32_t start_timestamp_ = 0;
    uint32_t last_timestamp_ = 0;
    uint64_t recorded_bytes_ = 0;
};

}  // namespace zandor
