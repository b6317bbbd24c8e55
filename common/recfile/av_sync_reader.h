// Real-time player of a recording file.
//
// A CThread that reads a file through a FileReaderOps table into a video and
// an audio frame ring and hands each frame to OnFrame when the clock, scaled
// by a power-of-two speed, reaches the frame's time stamp; video and audio
// keep separate clocks. Owners pause, continue, step one frame, seek
// (locate), change the speed and read the progress; the player reports its
// progress through OnProgress and, with stop-at-end, stops by itself when the
// file is played out.
//
// Threads: the player's own thread reads, paces and calls OnFrame and
// OnProgress. Owners call the other members; they only queue commands or
// read values, except PlayOneFrame, which plays under the player's lock.
// A derived class that overrides OnFrame, OnProgress or Close must call
// Terminate(0, true) in its own destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/clock.h"
#include "common/runtime/frame_ring.h"
#include "common/runtime/thread.h"
#include "zandor/zandor_files.h"

namespace recfile {

using runtime::CFrameRing;
using runtime::CThread;

inline constexpr int kMinSpeedExponent = -4;
inline constexpr int kMaxSpeedExponent = 4;
// Result of a read that found the ring full.
inline constexpr int kReadRingFull = 100;
// Frames a ring cannot hold are read into a scratch buffer to skip them; a
// record larger than this ends playback instead.
inline constexpr uint32_t kMaxSkippedFrameBytes = 16u * 1024 * 1024;

class CFileAVSyncReader : public CThread {
public:
    explicit CFileAVSyncReader(platform::Clock& clock = platform::SystemClock::instance());
    ~CFileAVSyncReader() override;

    // Opens `file_name` through `reader`, or the first registered reader that
    // takes it (none: ZKF_ERR_BAD_FORMAT). `open_param` is what the reader's
    // open finds in its handle word (the remote sources' parameters). 0 or
    // the reader's result code. Not while the thread runs.
    int Open(const char* file_name, const FileReaderOps* reader, void* open_param,
             bool stop_at_end);

    // One round of playback: hands out the frames that are due, reports
    // progress and reads ahead. 0 when the file is played out, else 1.
    virtual int PlayStep();
    // Closes the file and frees the rings.
    virtual void Close();
    // A frame is due. True: it is consumed (released from the ring); false: it
    // stays in the ring (for another consumer) and is not handed out again.
    virtual bool OnFrame(int kind, runtime::FrameDesc* frame, bool locating);
    // Progress: per mille 0..999 while playing, 1000 with the duration at the
    // end. The base sends it to the notification set below.
    virtual void OnProgress(uint32_t per_mille, uint32_t position_ms);

    void SetNotification(ZkfProgressProc proc, uint32_t message, void* user);
    // Stores the speed exponent clamped to -4..4 and returns it.
    int SetXRate(int exponent);
    int GetXRate() const { return speed_.load(std::memory_order_relaxed); }
    // While paused: reads one frame ahead and hands out the next video frame
    // (the clocks move to it); the new front video frame or null.
    const runtime::FrameDesc* PlayOneFrame();
    // Goes to `time` (ms, or with `wall_time` seconds since 1970).
    void LocateTimestamp(uint32_t time, bool wall_time);
    uint32_t GetFileDuration() const { return info_.duration_ms; }
    // (video clock - first time stamp) x 1000 / duration, not capped.
    uint32_t GetProgress() const;
    // False when no file was opened.
    bool GetFileInfo(FileInfo* info) const;

    CFrameRing* VideoRing() { return video_ring_.get(); }
    CFrameRing* AudioRing() { return audio_ring_.get(); }
    uint32_t FirstTimestamp() const { return first_timestamp_; }
    uint32_t VideoClock() const { return video_clock_.load(std::memory_order_relaxed); }
    uint32_t AudioClock() const { return audio_clock_.load(std::memory_order_relaxed); }

protected:
    uint32_t Run() override;
    void OnTerminated() override { Close(); }

private:
    int ReadOne(bool locating);
    int SkipFrameData(uint32_t length);
    void ReleaseDue(CFrameRing& ring, uint32_t& base_tick, std::atomic<uint32_t>& clock,
                    uint32_t now);
    void ReportProgress();
    void Locate();
    void ResetBaseTicks();
    uint32_t PerMille() const;

    platform::Clock& clock_;
    std::recursive_mutex play_mutex_;
    std::atomic<uint32_t> locate_target_{0};
    bool stop_at_end_ = false;
    ZkfProgressProc notify_proc_ = nullptr;
    uint32_t notify_message_ = 0;
    void* notify_user_ = nullptr;
    int last_read_result_ = 0;
    uint32_t first_timestamp_ = 0;
    FileInfo info_{};
    bool info_valid_ = false;
    uint32_t last_progress_position_ = 0;
    uint32_t video_base_tick_ = 0;
    std::atomic<uint32_t> video_clock_{0};
    std::unique_ptr<CFrameRing> video_ring_;
    uint32_t audio_base_tick_ = 0;
    std::atomic<uint32_t> audio_clock_{0};
    std::unique_ptr<CFrameRing> audio_ring_;
    const FileReaderOps* reader_ = nullptr;
    void* reader_handle_ = nullptr;
    std::atomic<int> speed_{0};
    uint32_t last_per_mille_ = 0;
    bool end_reported_ = false;
    std::vector<uint8_t> scratch_;
};

// The player behind the exported functions: every frame goes to a C callback.
class CCallbackAVSyncReader final : public CFileAVSyncReader {
public:
    CCallbackAVSyncReader(ZkfFrameProc on_frame, void* user,
                          platform::Clock& clock = platform::SystemClock::instance())
        : CFileAVSyncReader(clock), on_frame_(on_frame), user_(user) {}
    ~CCallbackAVSyncReader() override { Terminate(0, true); }

    bool OnFrame(int kind, runtime::FrameDesc* frame, bool locating) override;

private:
    ZkfFrameProc on_frame_;
    void* user_;
};

}  // namespace recfile
