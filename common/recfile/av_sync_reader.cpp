/*
 * Plays a recording by reading its frames into one ring for video and one for audio, and handing
 * each frame to OnFrame when its timestamp falls due against the clock. Open picks the file
 * reader, builds the rings and reads a first frame to set the starting time. Run then turns queued
 * commands into steps: PlayStep releases what is due, reports progress and refills the rings,
 * while Locate jumps and reads forward to the target. Reader, rings and clocks are shared between
 * the thread and its callers, so the steps work under play_mutex_.
 */
#include "common/recfile/av_sync_reader.h"

#include <algorithm>
#include <new>

#include "common/recfile/file_readers.h"
#include "common/recfile/v264_format.h"

namespace recfile {

using namespace ::runtime;

namespace {

constexpr uint32_t kCommandWaitMs = 1;
// Pause used while locating, when the ring has no room until a frame kept by OnFrame is released.
constexpr uint32_t kRingFullPauseMs = 100;
constexpr uint32_t kWaitingForFramePauseMs = 10;

bool IsVideo(uint32_t kind) {
    return v264::IsVideoKind(kind);
}
bool IsAudio(uint32_t kind) {
    return v264::IsAudioKind(kind);
}

// NAL unit type of the first unit after an Annex B start code, or 0.
uint8_t FirstUnitType(const uint8_t* data, uint32_t length) {
    // Accepts two or more zero bytes before the 1, so both three- and four-byte start codes work.
    // For 00 00 00 01 65 the loop stops at i = 3, and 0x65 & 0x1F gives 5. A buffer that ends
    // right after the 1 gives 0.
    uint32_t i = 0;
    while (i < length && data[i] == 0)
        ++i;
    if (i < 2 || i >= length || data[i] != 1 || i + 1 >= length) return 0;
    return data[i + 1] & 0x1F;
}

}  // namespace

CFileAVSyncReader::CFileAVSyncReader(platform::Clock& clock) : clock_(clock) {
    SetName("CFileAVSyncReader");
    EnableCommandQueue();
    EnableNamedLock();
}

CFileAVSyncReader::~CFileAVSyncReader() {
    // Comes before Close because Run works on the reader and the rings that Close gives up.
    Terminate(0, true);
    Close();
}

void CFileAVSyncReader::SetNotification(ZkfProgressProc proc, uint32_t message, void* user) {
    notify_proc_ = proc;
    notify_message_ = message;
    notify_user_ = user;
}

int CFileAVSyncReader::Open(const char* file_name, const FileReaderOps* reader, void* open_param,
                            bool stop_at_end) {
    // Close takes this mutex again while it is held here, and PlayOneFrame does the same through
    // PlayStep, so it has to be a recursive one.
    std::lock_guard lock(play_mutex_);
    Close();
    info_valid_ = false;
    info_ = FileInfo{};
    stop_at_end_ = stop_at_end;
    if (!reader) reader = FindFileReader(file_name, &info_);
    if (!reader || !reader->open || !reader->read_frame_header || !reader->read_frame)
        return ZKF_ERR_BAD_FORMAT;
    // Goes in as the caller's open parameter and comes out as the reader's handle, which every
    // later reader call gets.
    void* handle = open_param;
    if (const int rc = reader->open(file_name, &handle)) return rc;
    if (reader->get_info) {
        if (const int rc = reader->get_info(&info_, handle)) {
            if (reader->close) reader->close(handle);
            return rc;
        }
    }
    // Built in locals, so that a failed Init leaves the members empty, as Close left them, and
    // only the handle has to be closed by hand.
    auto video = std::make_unique<CFrameRing>();
    auto audio = std::make_unique<CFrameRing>();
    if (!video->Init(kFileVideoRing.max_frame_bytes, kFileVideoRing.frame_count,
                     kFileVideoRing.desc_count) ||
        !audio->Init(kFileAudioRing.max_frame_bytes, kFileAudioRing.frame_count,
                     kFileAudioRing.desc_count)) {
        if (reader->close) reader->close(handle);
        return ZKF_ERR_CANNOT_OPEN;
    }
    // From here on Close owns the handle; the error paths above had to close it themselves.
    reader_ = reader;
    reader_handle_ = handle;
    video_ring_ = std::move(video);
    audio_ring_ = std::move(audio);
    info_valid_ = true;
    speed_ = 0;
    ResetBaseTicks();
    video_clock_ = 0;
    audio_clock_ = 0;
    first_timestamp_ = 0;
    last_per_mille_ = 0;
    last_progress_position_ = 0;
    end_reported_ = false;
    last_read_result_ = 0;

    // Repeats only while the source says the frame has not arrived yet. A file without any frame
    // still opens: both rings stay empty, first_timestamp_ stays 0, and PlayStep reports the end.
    int rc;
    while ((rc = ReadOne(false)) == ZKF_ERR_WAITING_FOR_FRAME && !StopRequested())
        platform::sleep_ms(kWaitingForFramePauseMs);
    if (const runtime::FrameDesc* front = video_ring_->Front())
        first_timestamp_ = front->timestamp;
    else if (const runtime::FrameDesc* front_audio = audio_ring_->Front())
        first_timestamp_ = front_audio->timestamp;
    // With the clocks on the first frame's timestamp, that frame has no distance left to wait and
    // is due at the first step.
    video_clock_ = first_timestamp_;
    audio_clock_ = first_timestamp_;
    return 0;
}

// Leaves info_ and info_valid_ alone, so GetFileInfo still answers after closing and PlayStep can
// still report the duration as the final position.
void CFileAVSyncReader::Close() {
    std::lock_guard lock(play_mutex_);
    if (reader_ && reader_->close) reader_->close(reader_handle_);
    reader_ = nullptr;
    reader_handle_ = nullptr;
    video_ring_.reset();
    audio_ring_.reset();
}

// The return value decides who holds the frame: true lets the ring release it, false keeps it in
// the ring, marked done so that it is not played twice. An override runs with play_mutex_ held.
bool CFileAVSyncReader::OnFrame(int, runtime::FrameDesc*, bool) {
    return true;
}

void CFileAVSyncReader::OnProgress(uint32_t per_mille, uint32_t position_ms) {
    if (notify_proc_) notify_proc_(notify_message_, per_mille, position_ms, notify_user_);
}

int CFileAVSyncReader::SetXRate(int exponent) {
    // The value is a power of two, so 2 plays four times as fast and -1 at half speed. The clamp
    // also bounds the shift in ReleaseDue, and the caller gets back the value really set.
    const int clamped = std::clamp(exponent, kMinSpeedExponent, kMaxSpeedExponent);
    speed_.store(clamped, std::memory_order_relaxed);
    return clamped;
}

void CFileAVSyncReader::ResetBaseTicks() {
    const uint32_t now = clock_.now_ms();
    video_base_tick_ = now;
    audio_base_tick_ = now;
}

bool CFileAVSyncReader::GetFileInfo(FileInfo* info) const {
    if (!info || !info_valid_) return false;
    *info = info_;
    return true;
}

uint32_t CFileAVSyncReader::GetProgress() const {
    if (info_.duration_ms == 0) return 0;
    // Widened to 64 bits because the product with 1000 would overflow 32 bits after about 71
    // minutes. With 30000 ms played of 120000 the result is 250.
    const uint64_t played = VideoClock() - first_timestamp_;
    return static_cast<uint32_t>(played * 1000 / info_.duration_ms);
}

uint32_t CFileAVSyncReader::PerMille() const {
    if (info_.duration_ms == 0) return 0;
    const uint64_t played = VideoClock() - first_timestamp_;
    // Stops at 999, unlike GetProgress, because 1000 is what PlayStep sends to say that playing
    // has ended.
    return static_cast<uint32_t>(std::min<uint64_t>(played * 1000 / info_.duration_ms, 999));
}

int CFileAVSyncReader::SkipFrameData(uint32_t length) {
    // The length comes from the file, so an absurd one ends the reading instead of forcing a huge
    // allocation. A failed allocation is treated the same way.
    if (length > kMaxSkippedFrameBytes) return ZKF_ERR_END_OF_FILE;
    try {
        if (scratch_.size() < length) scratch_.resize(length);
    } catch (const std::bad_alloc&) {
        return ZKF_ERR_END_OF_FILE;
    }
    // The data is read only to bring the reader to the next header. The buffer grows but never
    // shrinks, so got may offer more room than this frame needs.
    uint32_t kind, timestamp, flags, got = static_cast<uint32_t>(scratch_.size());
    return reader_->read_frame(&kind, &timestamp, scratch_.data(), &got, &flags, reader_handle_);
}

int CFileAVSyncReader::ReadOne(bool locating) {
    // Every way out stores its result in last_read_result_, which PlayStep checks after its read
    // loop to tell the end of the file from a full ring.
    if (!reader_ || !video_ring_ || !audio_ring_) return last_read_result_ = ZKF_ERR_END_OF_FILE;
    for (;;) {
        uint32_t kind = 0, timestamp = 0, flags = 0, length = 0;
        int rc = reader_->read_frame_header(&kind, &timestamp, &flags, &length, reader_handle_);
        if (rc != 0) return last_read_result_ = rc;
        const bool video = IsVideo(kind);
        if (!video && !IsAudio(kind)) {
            // Kind 0 or unknown: skipped.
            if ((rc = SkipFrameData(length)) != 0) return last_read_result_ = rc;
            continue;
        }
        CFrameRing& ring = video ? *video_ring_ : *audio_ring_;
        runtime::FrameDesc* slot = ring.GetWriteSlot();
        // The header has been read but not the data, so the reader has to give the same frame
        // again at the next call, or it would be lost.
        if (!slot) return last_read_result_ = kReadRingFull;
        if (!ring.Reserve(length)) {
            if (length <= ring.MaxFrameBytes()) return last_read_result_ = kReadRingFull;
            // Larger than the ring takes: dropped, and the ring waits for the
            // next key frame.
            if ((rc = SkipFrameData(length)) != 0) return last_read_result_ = rc;
            ring.Commit(slot);
            continue;
        }
        // Passes the room in and comes back as the number of bytes really read, which is what the
        // slot records.
        uint32_t got = length;
        rc = reader_->read_frame(&kind, &timestamp, slot->data, &got, &flags, reader_handle_);
        if (rc != 0) return last_read_result_ = rc;
        slot->kind = static_cast<int32_t>(kind);
        slot->timestamp = timestamp;
        slot->length = got;
        slot->flags = flags;
        // Audio frames stand alone.
        slot->key = video ? static_cast<uint8_t>(flags & ZKF_FLAG_KEY) : 1;
        slot->first_unit_type = kind == ZKF_KIND_H264 ? FirstUnitType(slot->data, got) : 0;
        // Locate hands its frames out itself, so they are marked here to keep ReleaseDue from
        // playing them again.
        slot->done = locating ? 1 : 0;
        if (!ring.Commit(slot)) continue;  // dropped while waiting for a key frame
        if (video && locating) {
            video_clock_ = timestamp;
            audio_clock_ = timestamp;
        }
        return last_read_result_ = 0;
    }
}

void CFileAVSyncReader::ReleaseDue(CFrameRing& ring, uint32_t& base_tick,
                                   std::atomic<uint32_t>& clock, uint32_t now) {
    const int speed = speed_.load(std::memory_order_relaxed);
    runtime::FrameDesc* frame = ring.Front();
    while (frame) {
        if (frame->done) {
            // Handed out already (kept by OnFrame, or shown while locating).
            frame = ring.Next(frame);
            continue;
        }
        const uint32_t current = clock.load(std::memory_order_relaxed);
        // Unsigned subtraction stays right when the millisecond tick wraps around.
        const uint64_t elapsed = now - base_tick;
        // Time is scaled rather than timestamps: at exponent 1, 20 ms of real time cover 40 ms of
        // the file. The 64-bit type keeps the left shift from losing bits.
        const uint64_t scaled = speed >= 0 ? elapsed << speed : elapsed >> -speed;
        const bool due = frame->timestamp < current || scaled >= frame->timestamp - current;
        if (!due) break;
        frame->done = 1;
        // At normal speed the base moves by the timestamp step, not to now, so lateness does not
        // add up. With base 1000, clock 5000 and a frame at 5040 handled at tick 1045, the base
        // becomes 1040 and the 5 ms count towards the next frame. At other speeds pacing starts
        // afresh from now.
        if (speed != 0)
            base_tick = now;
        else
            base_tick += frame->timestamp - current;
        clock.store(frame->timestamp, std::memory_order_relaxed);
        if (OnFrame(frame->kind, frame, false)) {
            ring.Release(frame);
            // Starting from the front again is fine even when older frames were kept, as those are
            // marked done and passed over.
            frame = ring.Front();
        } else {
            frame = ring.Next(frame);
        }
    }
}

void CFileAVSyncReader::ReportProgress() {
    const uint32_t per_mille = PerMille();
    const uint32_t position = VideoClock() - first_timestamp_;
    // Long files move slowly in per mille, so a full second of progress also triggers a report. A
    // position that moved backwards wraps to a large difference and is reported too.
    if (per_mille != last_per_mille_ || position - last_progress_position_ >= 1000) {
        OnProgress(per_mille, position);
        last_per_mille_ = per_mille;
        // Rounded down to keep reports on whole seconds: after one at 2350 the next is due at
        // 3000, not at 3350.
        last_progress_position_ = position / 1000 * 1000;
    }
}

int CFileAVSyncReader::PlayStep() {
    std::lock_guard lock(play_mutex_);
    if (!video_ring_ || !audio_ring_) {
        // No file (not opened, or closed): played out.
        if (!end_reported_) {
            end_reported_ = true;
            OnProgress(1000, info_.duration_ms);
        }
        return 0;
    }
    const uint32_t now = clock_.now_ms();
    // Releasing comes before reading because it frees the slots that the read loop below fills.
    ReleaseDue(*video_ring_, video_base_tick_, video_clock_, now);
    ReleaseDue(*audio_ring_, audio_base_tick_, audio_clock_, now);
    ReportProgress();
    while (ReadOne(false) == 0) {
    }
    // The end of the file is not yet the end of playing: frames still in the rings have to come
    // out first, including those OnFrame kept. Returns 0 once played out, otherwise 1.
    if (last_read_result_ == ZKF_ERR_END_OF_FILE && !video_ring_->Front() &&
        !audio_ring_->Front()) {
        if (!end_reported_) {
            end_reported_ = true;
            OnProgress(1000, info_.duration_ms);
        }
        return 0;
    }
    return 1;
}

void CFileAVSyncReader::LocateTimestamp(uint32_t time, bool wall_time) {
    uint32_t target = time;
    if (wall_time) {
        // Wall time and start_time are in seconds, the target in milliseconds: start 1000 and time
        // 1090 give 90000. A time before the start becomes 0, and a result too large for 32 bits
        // is capped.
        const uint64_t ms = time > info_.start_time ? uint64_t{time - info_.start_time} * 1000 : 0;
        target = static_cast<uint32_t>(std::min<uint64_t>(ms, 0xFFFFFFFFu));
    }
    // The command itself carries no target, so if another call stores a new one before Locate
    // loads it, the newer one is used.
    locate_target_.store(target, std::memory_order_relaxed);
    SendCommand(kCmdLocate);
}

void CFileAVSyncReader::Locate() {
    if (!reader_ || !video_ring_ || !audio_ring_) return;
    const uint32_t target = locate_target_.load(std::memory_order_relaxed);
    const uint32_t reached = reader_->seek ? reader_->seek(target, reader_handle_) : 0;
    // The clocks take the place the seek really reached, which may differ from the target. The
    // loop below then reads on from there.
    video_clock_ = reached;
    audio_clock_ = reached;
    video_ring_->Flush();
    audio_ring_->Flush();
    // Lets the end be reported again when playing resumes from an earlier place.
    end_reported_ = false;
    last_read_result_ = 0;
    while (!StopPending()) {
        const int rc = ReadOne(true);
        if (rc == ZKF_ERR_END_OF_FILE || rc == ZKF_ERR_WAITING_FOR_FRAME) break;
        // Audio passed on the way to the target is thrown away; only video goes to OnFrame, with
        // locating set so that the receiver can tell it from normal play.
        audio_ring_->Flush();
        if (runtime::FrameDesc* front = video_ring_->Front()) {
            if (OnFrame(front->kind, front, true)) video_ring_->Release(front);
        }
        // A frame exactly at the target does not stop the loop. For target 5000 and frames at
        // 4960, 5000 and 5040, it ends after the one at 5040.
        if (VideoClock() > target) break;
        // For a source still being filled, stops at the edge of what is buffered instead of
        // waiting for data up to the target.
        if (reader_->buffered_range) {
            uint32_t buffered_ts = 0, bytes = 0;
            if (reader_->buffered_range(&buffered_ts, &bytes, reader_handle_) == 0 &&
                VideoClock() >= buffered_ts)
                break;
        }
        if (rc == kReadRingFull)
            platform::sleep_ms(kRingFullPauseMs);
        else if (rc != 0)
            break;
    }
    // Pacing goes on from here, not from before the jump.
    ResetBaseTicks();
    const uint32_t per_mille = PerMille();
    if (per_mille != last_per_mille_) {
        const uint32_t position = VideoClock() - first_timestamp_;
        OnProgress(per_mille, position);
        last_per_mille_ = per_mille;
        last_progress_position_ = position / 1000 * 1000;
    }
}

const runtime::FrameDesc* CFileAVSyncReader::PlayOneFrame() {
    std::lock_guard lock(play_mutex_);
    if (!video_ring_ || !audio_ring_) return nullptr;
    ReadOne(false);
    // The next video frame not handed out yet is due now: the clocks move to
    // it, so exactly that frame (and the audio up to it) comes out.
    runtime::FrameDesc* next = video_ring_->Front();
    while (next && next->done)
        next = video_ring_->Next(next);
    if (next && next->timestamp > VideoClock()) {
        video_clock_ = next->timestamp;
        audio_clock_ = next->timestamp;
    }
    PlayStep();
    // The front after the step is the frame OnFrame kept or, if it was released, the next one
    // waiting; null when the ring is empty. The ring still owns it. The ring pointer is tested
    // again because OnFrame may have closed the file.
    return video_ring_ ? video_ring_->Front() : nullptr;
}

uint32_t CFileAVSyncReader::Run() {
    for (;;) {
        uint32_t command = kCmdNone;
        // Waits before taking the mutex, so that other threads can get at the reader between two
        // commands.
        WaitCommand(&command, kCommandWaitMs);
        std::lock_guard lock(play_mutex_);
        switch (command) {
            case kCmdIdle:
                // This is what keeps playing going: a play step does not queue the next one, the
                // idle command does, and not while paused.
                if (GetState() != kStatePaused) PostCommand(kCmdPlayStep);
                break;
            case kCmdStart:
                ResetBaseTicks();
                PostCommand(kCmdPlayStep);
                break;
            case kCmdPlayStep:
                // Drops a step that was queued before the pause took effect.
                if (GetState() == kStatePaused) break;
                SetState(kStatePlaying);
                // Without stop_at_end_ the loop stays alive after the end, so a later locate can
                // start playing again.
                if (PlayStep() == 0 && stop_at_end_) {
                    std::string error;
                    QueueCommand(kCmdStop, &error);
                }
                break;
            case kCmdPause:
                if (GetState() != kStatePaused) SetState(kStatePaused);
                break;
            case kCmdContinue:
                if (GetState() == kStatePaused) {
                    SetState(kStateResumed);
                    PostCommand(kCmdPlayStep);
                    // Keeps the time spent paused from counting as elapsed, which would release a
                    // burst of frames at once.
                    ResetBaseTicks();
                }
                break;
            case kCmdStop:
                Close();
                return 0;
            case kCmdLocate:
                Locate();
                break;
            default:
                break;
        }
    }
}

// Always lets the ring release the frame, so the data pointer given to the callback must not be
// used after the callback returns.
bool CCallbackAVSyncReader::OnFrame(int kind, runtime::FrameDesc* frame, bool locating) {
    if (on_frame_)
        on_frame_(static_cast<uint32_t>(kind), frame->data, frame->timestamp, frame->length,
                  locating ? 1 : 0, user_);
    return true;
}

}  // namespace recfile
