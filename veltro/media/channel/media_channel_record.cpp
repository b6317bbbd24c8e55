// The channel's MP4 recording: start with or without the pre-record window,
// video and AAC sound, the size and duration limits.
#include <span>

#include "platform/media/voice/voice_frame.h"
#include "veltro/media/audio/aac_encoder.h"
#include "veltro/media/channel/media_channel.h"
#include "veltro/media/mp4/mp4_file.h"

namespace veltro {
namespace {

// The sound track's encoder: 8000 Hz mono, raw AAC frames.
constexpr uint32_t kAacRateHz = 8000;
constexpr uint32_t kAacChannels = 1;
constexpr uint32_t kAacRawFrames = 0;

}  // namespace

int CMediaChannel::MediaChannelStartRecord(const std::string& path, bool pre_record) {
    // No recording without live video.
    if (!LivePumpRunning()) return 0;
    std::lock_guard<std::mutex> lock(record_mutex_);
    if (recording_) CloseRecordingLocked();
    const FileWriterOps* writer = &mp4::GetMp4FileOps()->writer;
    void* handle = nullptr;  // null: a plain file
    if (writer->create(path.c_str(), 0, &handle) != mp4::kMp4Ok || !handle) return 0;
    writer_ = writer;
    writer_handle_ = handle;
    recording_ = true;
    started_ = false;
    write_failed_ = false;
    pre_record_ = pre_record;
    record_path_ = path;
    bytes_written_ = 0;
    first_timestamp_ = 0;
    last_timestamp_ = 0;
    elapsed_ms_ = 0;
    return 1;
}

void CMediaChannel::StopRecord() {
    std::lock_guard<std::mutex> lock(record_mutex_);
    CloseRecordingLocked();
}

bool CMediaChannel::IsRecording() const {
    std::lock_guard<std::mutex> lock(record_mutex_);
    return recording_;
}

uint64_t CMediaChannel::RecordedBytes() const {
    std::lock_guard<std::mutex> lock(record_mutex_);
    return bytes_written_;
}

void CMediaChannel::CloseRecordingLocked() {
    if (!recording_) return;
    writer_->close(writer_handle_);
    writer_handle_ = nullptr;
    aac_.reset();
    recording_ = false;
    started_ = false;
}

void CMediaChannel::WriteWallTimeTagLocked(uint32_t wall_time) {
    // The MP4 writer keeps no tags; other writers of the table do.
    writer_->write_tag(kRecordWallTimeTag, nullptr, &wall_time, sizeof wall_time, writer_handle_);
}

bool CMediaChannel::WriteFrameLocked(const runtime::FrameDesc& frame) {
    const int rc = writer_->write_frame(kKindH264, frame.timestamp, frame.data, frame.length,
                                        frame.flags & ZKF_FLAG_KEY, writer_handle_);
    if (rc == mp4::kMp4CannotOpen) write_failed_ = true;
    bytes_written_ += frame.length;
    // Video time counts forward steps only: a device clock that jumps back
    // neither ends the recording nor stretches it.
    const int32_t step = static_cast<int32_t>(frame.timestamp - last_timestamp_);
    if (step > 0) elapsed_ms_ += static_cast<uint32_t>(step);
    last_timestamp_ = frame.timestamp;
    return rc == mp4::kMp4Ok;
}

bool CMediaChannel::WriteAudioLocked(uint32_t kind, uint32_t timestamp, const uint8_t* data,
                                     uint32_t length) {
    const int rc =
        writer_->write_frame(kind, timestamp, data, length, ZKF_FLAG_KEY, writer_handle_);
    if (rc == mp4::kMp4CannotOpen) write_failed_ = true;
    return rc == mp4::kMp4Ok;
}

bool CMediaChannel::StartFromPreRecordLocked() {
    std::lock_guard<std::mutex> lock(ring_.Mutex());
    runtime::FrameDesc* frame = ring_.OldestKeyFrame();
    while (frame && !(frame->flags & ZKF_FLAG_KEY))
        frame = ring_.Next(frame);
    if (!frame) return false;
    WriteWallTimeTagLocked(frame->wall_time);
    started_ = true;
    first_timestamp_ = frame->timestamp;
    last_timestamp_ = frame->timestamp;
    for (; frame; frame = ring_.Next(frame))
        WriteFrameLocked(*frame);
    return true;
}

bool CMediaChannel::CheckLimitsLocked() {
    const bool over = write_failed_ || bytes_written_ / 1024 > kRecordLimitKiB ||
                      elapsed_ms_ / 1000 > kRecordLimitSeconds;
    if (over) CloseRecordingLocked();
    return over;
}

void CMediaChannel::MediaChannelPutFrame(runtime::FrameDesc* desc) {
    if (!desc) return;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(record_mutex_);
        if (!recording_) return;
        if (!started_) {
            if (pre_record_) {
                // The frames before this one (it is not committed yet).
                StartFromPreRecordLocked();
            } else if (desc->flags & ZKF_FLAG_KEY) {
                WriteWallTimeTagLocked(desc->wall_time);
                started_ = true;
                first_timestamp_ = desc->timestamp;
                last_timestamp_ = desc->timestamp;
            }
        }
        if (started_) {
            WriteFrameLocked(*desc);
            ended = CheckLimitsLocked();
        }
    }
    if (ended) ReportRecordingEnded();
}

void CMediaChannel::PutAudio(uint32_t codec, const uint8_t* data, uint32_t length,
                             uint32_t timestamp) {
    if (!data || length == 0) return;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(record_mutex_);
        // Sound before the first video frame of a recording is not kept.
        if (!recording_ || !started_) return;
        if (codec == kKindAac) {
            WriteAudioLocked(kKindAac, timestamp, data, length);
        } else {
            if (!aac_) aac_ = AacEncoder::Open(kAacRateHz, kAacChannels, kAacRawFrames);
            if (!aac_) return;
            // The voice kit's 4-byte frame header is not sound: the live
            // player skips it, and so does the recording.
            const auto payload =
                platform::voice::device_frame_payload(std::span<const uint8_t>(data, length));
            if (aac_->Feed(codec, payload.data(), static_cast<uint32_t>(payload.size()),
                           timestamp) < 0)
                return;
            uint32_t aac_timestamp = 0;
            const uint8_t* aac_frame = nullptr;
            int32_t bytes;
            while ((bytes = aac_->Encode(&aac_timestamp, &aac_frame, false)) > 0)
                WriteAudioLocked(kKindAac, aac_timestamp, aac_frame, static_cast<uint32_t>(bytes));
        }
        ended = write_failed_ && CheckLimitsLocked();
    }
    if (ended) ReportRecordingEnded();
}

}  // namespace veltro
