// CMediaChannel: the media path behind one device object (or one device-side
// playback session).
//
// Pump threads take frames from the device's link and queue the video frames
// in the channel's frame ring (8 frames of at most 409600 bytes, 1000
// descriptors), from which the media sink's decode thread reads them. An open
// MP4 recording is fed from the same frames, and with the device's sound
// turned into AAC.
//
// Key mark: a video frame carries the key mark (descriptor `flags` bit 0)
// when it holds a sequence parameter set or an IDR slice (NAL unit 7 or 5);
// `key` is set when it holds a sequence parameter set. The ring's room-making
// resumes at a frame with the key mark, and a recording starts at one.
//
// Pumps: each of the four procedures runs on a thread of its own, started
// when its run flag was clear (the flag is set before the thread starts) and
// stopped by clearing the flag and joining the thread. A pump may start its
// own successor from inside its loop (the live pump's reconnect does): the
// ended thread is kept aside and joined later by Stop*, the next Start or
// the destructor; it is never overwritten while it runs and never detached.
// A thread loops only while it is its pump's present thread: one stopped
// while another thread starts the pump again ends, whatever the new flag.
// A derived class whose second procedure does nothing says so
// (`HasSecondPump`), and no thread is made for it.
//
// Recording: MediaChannelStartRecord opens an MP4 file; the recording
// closes itself after more than 100 MiB of video data or more than 1200 s
// of video time (or when a write fails), fires event 504 and tells the
// owner (RecordingEnded); no new file is opened.
//
// Threads: Start/Stop of pumps, the recording calls and the ring accessors
// may come from any thread. Stop*Pump and the destructor join pump threads:
// never call them while holding the device lock (a pump takes it for every
// frame), cancel the owner's reconnect loop first (it runs on the live
// pump's thread), and never destroy a channel on one of its own pumps. The channel lock guards the
// recording; the ring's own mutex guards every ring operation, so room-making never frees a frame
// the decode thread is copying.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/runtime/frame_ring.h"
#include "zandor/zandor_files.h"

namespace veltro {

class AacEncoder;
class CMediaChannel;
class CMediaSink;

// The channel's frame ring: 8 frames of at most 409600 bytes, 1000
// descriptors.
inline constexpr runtime::FrameRingSize kMediaChannelRing{409600, 8, 1000};
// A recording closes itself beyond these.
inline constexpr uint64_t kRecordLimitKiB = 100 * 1024;  // 100 MiB of video data
inline constexpr uint32_t kRecordLimitSeconds = 1200;    // 20 minutes
// The event a recording that closed itself reports.
inline constexpr int32_t kEventRecordLimit = 504;
// The tag written before the first frame: the frame's wall time.
inline constexpr uint32_t kRecordWallTimeTag = 5;
// A video frame shorter than this (start code + unit header) is dropped.
inline constexpr uint32_t kMinVideoFrameBytes = 5;
// Frame kinds of the recording (codec ids of the MP4 writer).
inline constexpr uint32_t kKindH264 = 1;
inline constexpr uint32_t kKindAac = 59;

// What the channel needs of the device object that owns it. The device
// implements it; a channel without an owner (a playback session's) uses a
// lock of its own, has no sound and never reconnects.
class MediaChannelOwner {
public:
    // Serialises the pumps' frame hand-off against the device's dispatch
    // calls; a pump holds it for one frame at a time.
    virtual std::recursive_mutex& DeviceLock() = 0;
    // "Awaiting frames": set when the link was lost, cleared by every frame.
    virtual void SetAwaitingFrames(bool awaiting) = 0;
    // Whether live sound is on (the live pump then takes media channel 1).
    virtual bool AudioOn() const = 0;
    // Runs on the live pump's thread after its run flag was cleared: tries
    // to bring the link back (and restarts live video, which starts a new
    // live pump). Must return promptly once the owner cancels it.
    virtual void ReconnectLoop() = 0;
    // A recording closed by itself (limit or write failure): on the thread
    // that fed the frame (a pump, holding the device lock), no channel lock
    // held.
    virtual void RecordingEnded() {}

protected:
    ~MediaChannelOwner() = default;
};

// Process-wide receiver of the channels' events (504); null: none. The
// callback runs on the thread that fed the frame (a pump, holding the
// device lock) with no channel lock held.
using MediaChannelEventCallback = void (*)(int32_t code, CMediaChannel* channel, void* user);
void SetMediaChannelEventCallback(MediaChannelEventCallback callback, void* user);

class CMediaChannel {
public:
    explicit CMediaChannel(MediaChannelOwner* owner = nullptr);
    // Stops every pump (the derived destructor must have called StopAllPumps
    // already), closes the recording.
    virtual ~CMediaChannel();
    CMediaChannel(const CMediaChannel&) = delete;
    CMediaChannel& operator=(const CMediaChannel&) = delete;

    virtual CMediaSink* GetMediaSink() { return nullptr; }

    void SetOwner(MediaChannelOwner* owner) { owner_ = owner; }
    MediaChannelOwner* Owner() const { return owner_; }

    // True when the pump runs (or now started); false when no thread could
    // be made.
    bool StartLivePump();
    bool StartSecondPump();
    bool StartPlaybackPump();
    // Clear the run flag and join the thread (never from the pump itself:
    // there the flag is only cleared).
    void StopLivePump();
    void StopSecondPump();
    void StopPlaybackPump();
    void StopSparePump();
    void StopAllPumps();
    bool LivePumpRunning() const { return live_.run.load(); }
    bool PlaybackPumpRunning() const { return playback_.run.load(); }
    // Threads that exist (running, or ended and not joined yet); for tests.
    uint32_t PumpThreadCount() const;

    // Opens a recording at `path`: 1, or 0 when the live pump does not run,
    // an open recording cannot be closed, or the file cannot be created.
    int MediaChannelStartRecord(const std::string& path, bool pre_record);
    void StopRecord();
    bool IsRecording() const;
    // Bytes of video and sound written to the open recording.
    uint64_t RecordedBytes() const;

    // A committed video frame for the recording (the pumps call it).
    virtual void MediaChannelPutFrame(runtime::FrameDesc* desc);
    // A sound frame of `codec` for the recording (and, in derived channels,
    // for playback).
    virtual void PutAudio(uint32_t codec, const uint8_t* data, uint32_t length, uint32_t timestamp);

    // The write slot, making room when the ring is full: the oldest unread
    // frames are dropped up to the next frame with the key mark. Null when no
    // slot could be had. Under the ring's mutex.
    runtime::FrameDesc* GetWriteSlot();
    // Commits the slot under the channel lock and the ring's mutex.
    bool CommitFrame(runtime::FrameDesc* desc);
    // One video frame from a link, as the pumps queue it: copied into a write
    // slot, marked, committed and handed to the recording. False when it was
    // dropped (too short, too large, no room).
    bool QueueVideoFrame(const uint8_t* data, uint32_t length, uint32_t timestamp);

    runtime::CFrameRing& Ring() { return ring_; }

    struct Stats {
        uint64_t queued = 0;          // video frames committed
        uint64_t dropped_unread = 0;  // unread frames dropped to make room
        uint64_t refused = 0;         // frames not queued (short, large, no room)
    };
    Stats GetStats() const;

protected:
    enum class PumpId : uint32_t { kLive, kSecond, kPlayback, kSpare };

    virtual void LivePumpProc() = 0;
    virtual void SecondPumpProc() = 0;
    virtual void PlaybackPumpProc() = 0;
    virtual void SparePumpProc() = 0;
    // False when SecondPumpProc does nothing: no thread is made for it.
    virtual bool HasSecondPump() const { return true; }

    // The run flag a procedure loops on; false on any thread but the pump's
    // present one (a stopped thread whose successor already runs).
    bool PumpRun(PumpId id) const;
    // Clears the run flag from inside the pump (its thread then ends); does
    // nothing on a thread the pump has left behind.
    void ClearPumpRun(PumpId id);

    // The owner's device lock, or the channel's own without an owner.
    std::recursive_mutex& DeviceLock();

private:
    // A pump's thread and the flag it raises as its last act, so that an
    // ended thread kept aside is joined without waiting.
    struct PumpThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    struct Pump {
        std::atomic<bool> run{false};
        PumpThread worker;
    };

    Pump& PumpOf(PumpId id);
    const Pump& PumpOf(PumpId id) const;
    bool StartPump(PumpId id);
    void StopPump(PumpId id);
    void RunPump(PumpId id, std::shared_ptr<std::atomic<bool>> ended);
    // Joins the kept-aside threads that have ended (under pumps_mutex_).
    void ReapRetiredLocked();

    // Recording, under record_mutex_.
    bool WriteFrameLocked(const runtime::FrameDesc& frame);
    bool WriteAudioLocked(uint32_t kind, uint32_t timestamp, const uint8_t* data, uint32_t length);
    void WriteWallTimeTagLocked(uint32_t wall_time);
    bool StartFromPreRecordLocked();
    void CloseRecordingLocked();
    // True when the recording went over a limit or failed: closed here, the
    // caller reports it outside the lock.
    bool CheckLimitsLocked();
    void ReportRecordingEnded();

    MediaChannelOwner* owner_;
    std::recursive_mutex own_device_lock_;
    runtime::CFrameRing ring_{kMediaChannelRing};

    mutable std::mutex record_mutex_;  // the channel lock
    bool recording_ = false;
    bool started_ = false;
    bool pre_record_ = false;
    bool write_failed_ = false;
    const FileWriterOps* writer_ = nullptr;
    void* writer_handle_ = nullptr;
    std::string record_path_;
    uint32_t first_timestamp_ = 0;
    uint32_t last_timestamp_ = 0;
    uint64_t elapsed_ms_ = 0;  // video time, forward steps only
    uint64_t bytes_written_ = 0;
    std::unique_ptr<AacEncoder> aac_;

    mutable std::mutex pumps_mutex_;
    Pump live_, second_, playback_, spare_;
    std::vector<PumpThread> retired_;  // pumps that started their successor

    mutable std::mutex stats_mutex_;
    Stats stats_;
};

}  // namespace veltro
