// CVideoDecDDrawThread: H.264 frames of a frame ring into the render targets
// of up to five pane widgets.
//
// The thread takes complete frames from the ring (it is the ring's only
// consumer; with nothing to read it waits for the ring's signal of a new
// frame), copies each into its work buffer and decodes it, behind a gate
// that opens at the first key frame; with the jitter buffer on it paces the
// frames by their timestamps at an adaptive depth of 1, 2, 5 or 10 frames,
// waiting for the ring's signal of the frame that fills the buffer and, while
// playing, on its command queue until the next frame is due. Only a frame
// that completes without a commit (the file player's) is looked at again
// after a while.
// Each picture is drawn into every attached target (the present thread
// shows it), and a requested snapshot is written from the next picture.
//
// Threads: the owner constructs, attaches windows (GUI thread), starts and
// stops it; the setters and RequestSnapshot may come from any thread. The
// thread never waits for the GUI thread: its notices are posted events.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QEvent>
#include <QWidget>

#include "common/decoder/h264_decoder.h"
#include "common/runtime/frame_ring.h"
#include "common/runtime/thread.h"
#include "platform/base/clock.h"
#include "platform/media/render/render_target.h"

namespace veltro {

// A frame is copied here before decoding; larger frames are skipped.
inline constexpr uint32_t kWorkBufferBytes = 409600;
inline constexpr uint32_t kMaxRenderTargets = 5;
inline constexpr uint32_t kMaxJitterDepth = 100;
// A buffering stream whose queue stops growing for this long plays at the
// depth it was aiming for.
inline constexpr uint32_t kJitterStallMs = 2000;
// The largest live picture the decoder is opened for (it re-opens for
// larger streams, see CH264Decoder).
inline constexpr uint32_t kLiveMaxWidth = 1920;
inline constexpr uint32_t kLiveMaxHeight = 1200;
inline constexpr int kSnapshotQuality = 75;

// Message 1027: posted with no values to every attached window when the
// thread starts jitter buffering.
inline constexpr QEvent::Type kJitterBufferingEvent =
    static_cast<QEvent::Type>(QEvent::User + 1027);

// Posted with no values to every attached window when the decoder finds the
// stream's pictures of a kind it cannot show (4:4:4, more than 8 bits):
// once per such stream, not per frame. A picture shown later ends it.
QEvent::Type stream_unsupported_event_type();
// Language key of what a window says then.
inline constexpr char kVideoUnsupportedTextKey[] = "VeltCtrl.VideoUnsupported";

// Jitter states.
enum JitterState : uint32_t {
    kJitterStartBuffering = 1,
    kJitterBuffering = 2,
    kJitterReady = 3,
    kJitterPlaying = 4,
};

// Snapshot states. A snapshot fails when no picture came within the limit
// below (the decoder refuses the stream, or none arrives) or its file could
// not be written; its file is removed then.
enum SnapshotState : uint32_t {
    kSnapshotNone = 0,
    kSnapshotPending = 1,
    kSnapshotWritten = 2,
    kSnapshotFailed = 3,
};
// How long a requested snapshot waits for a picture.
inline constexpr uint32_t kSnapshotPendingLimitMs = 10000;

// Writes one packed YUV 4:2:0 picture (Y, then U, then V, no padding) into an
// open file as JPEG at `quality`; 0 on success. The caller closes the file.
using SnapshotEncoder = int (*)(FILE* file, const uint8_t* base, uint32_t width, uint32_t height,
                                int quality);

class CVideoDecDDrawThread : public runtime::CThread {
public:
    CVideoDecDDrawThread(runtime::CFrameRing* ring, QWidget* window, uint32_t max_width,
                         uint32_t max_height);
    ~CVideoDecDDrawThread() override;

    // GUI thread. 1, or 0 when `window` is null, five are attached or it is
    // attached already.
    int AttachWindow(QWidget* window);
    // Lets go of every render target.
    void DetachAll();
    uint32_t AttachedCount() const;
    // The targets (for the owner's diagnostics and tests).
    std::vector<std::shared_ptr<platform::render::CDDrawRenderTarget>> Targets() const;

    // 0 turns the jitter buffer off; otherwise its depth (at most 100).
    void SetJitterDepth(uint32_t frames);
    void SetFlipMode(uint32_t mode);
    void SetDisplayMode(uint32_t mode);
    // Frames whose first unit is an IDR slice without parameter sets close
    // the gate after being decoded.
    void SetKeyFrameSkip(bool on);
    // 1, or 0 when a snapshot is pending or the file cannot be opened for
    // writing. The next picture is written into it as JPEG. A pending
    // snapshot older than kSnapshotPendingLimitMs has failed and no longer
    // stands in the way.
    int RequestSnapshot(const std::string& path);
    void SetSnapshotEncoder(SnapshotEncoder encoder);
    SnapshotState GetSnapshotState() const;

    // The clock and the sleep of the decode steps; tests put virtual time
    // here before the thread starts.
    void SetTiming(const platform::Clock* clock, std::function<void(uint32_t ms)> sleep);
    // One decode step, as the thread runs it (tests drive it directly).
    void DecodeStep();

    struct Stats {
        uint64_t decoded = 0;        // frames given to the decoder
        uint64_t pictures = 0;       // pictures drawn
        uint64_t skipped_large = 0;  // frames of kWorkBufferBytes or more
        uint64_t gated = 0;          // frames before the first key frame
        uint64_t decode_errors = 0;
        uint64_t unsupported_streams = 0;  // told to the windows (and the log)
        uint64_t steps = 0;                // decode steps run, idle ones included
    };
    Stats GetStats() const;
    struct JitterView {
        bool on;
        uint32_t state, depth, target;
    };
    JitterView GetJitter() const;

protected:
    uint32_t Run() override;

private:
    // A frame at the front that is not complete yet completes without a
    // commit (the file player marks its frames when they are due): no
    // signal comes for it, so the thread looks again after this.
    static constexpr uint32_t kIncompleteFrameWaitMs = 10;

    void StepWithoutJitter();
    void StepWithJitter();
    // The frame's bytes into the work buffer: their length, or 0 when the
    // frame is empty or too large (counted as skipped).
    uint32_t CopyToWork(const runtime::FrameDesc& frame);
    // Decodes the work buffer; true when it gave a picture.
    bool DecodeWork(uint32_t length, uint32_t timestamp);
    // The decoder cannot show the stream: tell the windows, once.
    void TellUnsupported();
    void ShowPicture(bool store_mode_only);
    void WriteSnapshot();
    // A pending snapshot past its limit fails (snapshot_mutex_ held).
    void ExpireSnapshotLocked();
    // Closes and removes the pending snapshot's file; the snapshot failed
    // (snapshot_mutex_ held).
    void FailSnapshotLocked();
    void NotifyWindows(QEvent::Type type);
    void Sleep(uint32_t ms);
    // Waits up to `ms` for `frames` queued frames: on the ring's signal, or
    // on the sleep under virtual time.
    void WaitForFrames(uint32_t frames, uint32_t ms);
    // Nothing is due for `ms`: the run loop waits that long on its command
    // queue before the next step (a command ends the wait at once). Virtual
    // time sleeps instead when `sleeps_on_virtual_time`.
    void IdleFor(uint32_t ms, bool sleeps_on_virtual_time);
    uint32_t Now() const;

    runtime::CFrameRing* ring_;
    // Jitter buffer.
    std::atomic<bool> jitter_on_{false};
    std::atomic<bool> key_frame_skip_{false};
    bool gate_open_ = false;
    uint32_t jitter_tick_ = 0;
    uint32_t jitter_base_ts_ = 0;
    std::atomic<uint32_t> jitter_depth_{0};
    std::atomic<uint32_t> jitter_target_{0};
    uint32_t jitter_last_count_ = 0;
    std::atomic<uint32_t> jitter_state_{kJitterStartBuffering};

    std::unique_ptr<uint8_t[]> work_;
    // Pictures keep their shape unless an owner asks for another mode.
    std::atomic<uint32_t> display_mode_{platform::render::kDisplayKeepAspect};
    uint32_t applied_display_mode_ = platform::render::kDisplayKeepAspect;
    std::atomic<uint32_t> flip_mode_{decoder::kFlipNone};
    const uint32_t max_width_;
    const uint32_t max_height_;
    decoder::CH264Decoder decoder_;
    decoder::DecodedPicture picture_{};
    uint32_t picture_tag_ = 0;  // timestamp of the frame that gave the picture
    // The windows were told since the last picture shown (read by
    // AttachWindow on the GUI thread).
    std::atomic<bool> unsupported_told_{false};

    mutable std::mutex snapshot_mutex_;
    FILE* snapshot_file_ = nullptr;
    SnapshotState snapshot_state_ = kSnapshotNone;
    std::string snapshot_path_;
    uint32_t snapshot_asked_at_ = 0;
    SnapshotEncoder snapshot_encoder_ = nullptr;
    std::vector<uint8_t> snapshot_packed_;

    // The renderer lock: short, never held while drawing.
    mutable std::mutex targets_mutex_;
    std::vector<std::shared_ptr<platform::render::CDDrawRenderTarget>> targets_;

    const platform::Clock* clock_ = &platform::SystemClock::instance();
    std::function<void(uint32_t)> sleep_;
    // SetTiming was called: idle steps sleep on the given sleep, not on the
    // ring's signal (set before the thread starts).
    bool virtual_timing_ = false;
    // How long the run loop may wait on its command queue before the next
    // step; set by the step that found nothing to do until then.
    uint32_t idle_wait_ms_ = 0;
    std::atomic<uint64_t> steps_{0};
    mutable std::mutex stats_mutex_;
    Stats stats_;
};

}  // namespace veltro
