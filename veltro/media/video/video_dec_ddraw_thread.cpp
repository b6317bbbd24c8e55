#include "veltro/media/video/video_dec_ddraw_thread.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QScreen>
#include <QWidget>

#include "platform/base/debug.h"
#include "platform/media/render/window_binding.h"
#include "platform/media/render/yuv_convert.h"
#include "veltro/media/snapshot/jpeg_snapshot.h"

namespace veltro {

using platform::render::CDDrawRenderTarget;

namespace {

// Thread priority above normal, in the thread class's relative terms.
constexpr int kAboveNormalPriority = 1;
constexpr uint32_t kCommandWaitMs = 1;
constexpr uint32_t kPausedIdleSleepMs = 40;
constexpr uint32_t kPauseSleepMs = 50;
// The longest wait on an empty ring: a commit ends it at once; the limit
// keeps commands (pause, stop) answered within it.
constexpr uint32_t kNoFrameWaitMs = 20;

// The pending snapshot goes out as JPEG through libjpeg.
int EncodeSnapshotJpeg(FILE* file, const uint8_t* base, uint32_t width, uint32_t height,
                       int quality) {
    return SaveYuv420AsJpeg(file, base, static_cast<int32_t>(width), static_cast<int32_t>(height),
                            quality);
}

platform::render::YuvRange range_of(const decoder::DecodedPicture& picture) {
    return picture.full_range ? platform::render::YuvRange::kFull
                              : platform::render::YuvRange::kLimited;
}

}  // namespace

QEvent::Type stream_unsupported_event_type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CVideoDecDDrawThread::CVideoDecDDrawThread(runtime::CFrameRing* ring, QWidget* window,
                                           uint32_t max_width, uint32_t max_height)
    : ring_(ring),
      work_(new uint8_t[kWorkBufferBytes]),
      max_width_(max_width),
      max_height_(max_height),
      sleep_([](uint32_t ms) { platform::sleep_ms(ms); }) {
    snapshot_encoder_ = EncodeSnapshotJpeg;
    EnableCommandQueue();
    EnableNamedLock();
    SetName("CVideoDecDDrawThread");
    if (window) AttachWindow(window);
}

CVideoDecDDrawThread::~CVideoDecDDrawThread() {
    // The run loop uses this object's members: stop it before they go.
    Terminate(0, true);
    DetachAll();
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    if (snapshot_state_ == kSnapshotPending) FailSnapshotLocked();
}

int CVideoDecDDrawThread::AttachWindow(QWidget* window) {
    if (!window) return 0;
    std::lock_guard<std::mutex> lock(targets_mutex_);
    if (targets_.size() >= kMaxRenderTargets) return 0;
    for (const auto& target : targets_) {
        if (target->Window() == window) return 0;
    }
    auto target = std::make_shared<CDDrawRenderTarget>(window);
    platform::render::WindowHooks hooks;
    hooks.zoom_input = true;
    // The screen decides the surface mode of targets that prefer none.
    hooks.bound = [](QWidget* shown_in, CDDrawRenderTarget&) {
        if (const QScreen* screen = shown_in->screen()) {
            CDDrawRenderTarget::SetScreenSurfaceMode(screen->depth() == 16
                                                         ? platform::render::SurfaceMode::kRgb565
                                                         : platform::render::SurfaceMode::kRgb32);
        }
    };
    platform::render::WindowBinding::Bind(window, target, std::move(hooks));
    targets_.push_back(target);
    // A window attached after the stream was found unshowable (the owner
    // attaches on the GUI thread while decoding has begun) is told too.
    if (unsupported_told_.load()) target->Notify(stream_unsupported_event_type());
    return 1;
}

void CVideoDecDDrawThread::DetachAll() {
    std::vector<std::shared_ptr<CDDrawRenderTarget>> gone;
    {
        std::lock_guard<std::mutex> lock(targets_mutex_);
        gone.swap(targets_);
    }
    // A draw in progress keeps its own reference; released targets are
    // never presented again.
    for (const auto& target : gone)
        target->Release();
}

uint32_t CVideoDecDDrawThread::AttachedCount() const {
    std::lock_guard<std::mutex> lock(targets_mutex_);
    return static_cast<uint32_t>(targets_.size());
}

std::vector<std::shared_ptr<CDDrawRenderTarget>> CVideoDecDDrawThread::Targets() const {
    std::lock_guard<std::mutex> lock(targets_mutex_);
    return targets_;
}

void CVideoDecDDrawThread::SetJitterDepth(uint32_t frames) {
    if (frames == 0) {
        jitter_on_ = false;
        return;
    }
    jitter_depth_ = std::min(frames, kMaxJitterDepth);
    jitter_on_ = true;
}

void CVideoDecDDrawThread::SetFlipMode(uint32_t mode) {
    flip_mode_ = mode;
}

void CVideoDecDDrawThread::SetDisplayMode(uint32_t mode) {
    display_mode_ = mode;
}

void CVideoDecDDrawThread::SetKeyFrameSkip(bool on) {
    key_frame_skip_ = on;
}

int CVideoDecDDrawThread::RequestSnapshot(const std::string& path) {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    ExpireSnapshotLocked();
    if (snapshot_state_ == kSnapshotPending) return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    snapshot_file_ = file;
    snapshot_path_ = path;
    snapshot_asked_at_ = Now();
    snapshot_state_ = kSnapshotPending;
    return 1;
}

void CVideoDecDDrawThread::ExpireSnapshotLocked() {
    if (snapshot_state_ != kSnapshotPending) return;
    if (platform::tick_elapsed(snapshot_asked_at_, Now()) < kSnapshotPendingLimitMs) return;
    FailSnapshotLocked();
}

void CVideoDecDDrawThread::FailSnapshotLocked() {
    if (snapshot_file_) std::fclose(snapshot_file_);
    snapshot_file_ = nullptr;
    // No empty or half-written picture is left for the user to find.
    if (!snapshot_path_.empty()) std::remove(snapshot_path_.c_str());
    snapshot_path_.clear();
    snapshot_state_ = kSnapshotFailed;
}

void CVideoDecDDrawThread::SetSnapshotEncoder(SnapshotEncoder encoder) {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    snapshot_encoder_ = encoder;
}

SnapshotState CVideoDecDDrawThread::GetSnapshotState() const {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    if (snapshot_state_ == kSnapshotPending &&
        platform::tick_elapsed(snapshot_asked_at_, Now()) >= kSnapshotPendingLimitMs)
        return kSnapshotFailed;
    return snapshot_state_;
}

void CVideoDecDDrawThread::SetTiming(const platform::Clock* clock,
                                     std::function<void(uint32_t ms)> sleep) {
    clock_ = clock;
    sleep_ = std::move(sleep);
    virtual_timing_ = true;
}

CVideoDecDDrawThread::Stats CVideoDecDDrawThread::GetStats() const {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    Stats stats = stats_;
    stats.steps = steps_.load(std::memory_order_relaxed);
    return stats;
}

void CVideoDecDDrawThread::Sleep(uint32_t ms) {
    sleep_(ms);
}

void CVideoDecDDrawThread::WaitForFrames(uint32_t frames, uint32_t ms) {
    if (virtual_timing_) {
        Sleep(ms);
        return;
    }
    // A closed ring ends every wait at once: the command queue waits
    // instead, or the thread would spin.
    if (!ring_->WaitForFrames(frames, ms) && ring_->Closed()) idle_wait_ms_ = ms;
}

void CVideoDecDDrawThread::IdleFor(uint32_t ms, bool sleeps_on_virtual_time) {
    if (!virtual_timing_) {
        idle_wait_ms_ = ms;
    } else if (sleeps_on_virtual_time) {
        Sleep(ms);
    }
}

uint32_t CVideoDecDDrawThread::Now() const {
    return clock_->now_ms();
}

uint32_t CVideoDecDDrawThread::Run() {
    SetPriority(kAboveNormalPriority);
    for (;;) {
        uint32_t code = runtime::kCmdNone;
        // A step with nothing to do waited on the ring itself (a commit
        // wakes it) or left how long nothing is due: the command queue is
        // only looked at, or waited on for that long. Under virtual time the
        // steps poll.
        const uint32_t wait_ms =
            ring_ && !virtual_timing_ ? std::exchange(idle_wait_ms_, 0) : kCommandWaitMs;
        WaitCommand(&code, wait_ms);
        const bool paused = GetState() == runtime::kStatePaused;
        switch (code) {
            case runtime::kCmdIdle:
                if (paused) {
                    platform::sleep_ms(kPausedIdleSleepMs);
                } else {
                    DecodeStep();
                }
                break;
            case runtime::kCmdStart:
                PostCommand(runtime::kCmdPlayStep);
                break;
            case runtime::kCmdPlayStep:
                if (!paused) {
                    SetState(runtime::kStatePlaying);
                    DecodeStep();
                }
                break;
            case runtime::kCmdPause:
                if (!paused) {
                    SetState(runtime::kStatePaused);
                    platform::sleep_ms(kPauseSleepMs);
                }
                break;
            case runtime::kCmdContinue:
                if (paused) {
                    SetState(runtime::kStateResumed);
                    PostCommand(runtime::kCmdPlayStep);
                }
                break;
            case runtime::kCmdStop:
            case runtime::kCmdNone:
                return 0;
            default:
                break;
        }
    }
}

void CVideoDecDDrawThread::DecodeStep() {
    steps_.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(snapshot_mutex_);
        ExpireSnapshotLocked();
    }
    if (!ring_) return;
    if (jitter_on_.load()) {
        StepWithJitter();
    } else {
        StepWithoutJitter();
    }
}

uint32_t CVideoDecDDrawThread::CopyToWork(const runtime::FrameDesc& frame) {
    if (frame.length >= kWorkBufferBytes || frame.length == 0 || !frame.data) {
        std::lock_guard<std::mutex> lock(stats_mutex_);
        ++stats_.skipped_large;
        return 0;
    }
    std::memcpy(work_.get(), frame.data, frame.length);
    return frame.length;
}

bool CVideoDecDDrawThread::DecodeWork(uint32_t length, uint32_t timestamp) {
    if (!decoder_.IsOpen()) decoder_.Open(max_width_, max_height_);
    decoder_.SetFlipMode(flip_mode_.load());
    picture_.present = 0;
    // The decoder's own planes: the render targets convert from them
    // directly, without the wrapper's packed copy (and, where they are held,
    // without one of their own).
    const int rc = decoder_.DecodeDirect(work_.get(), length, &picture_);
    picture_tag_ = timestamp;
    {
        std::lock_guard<std::mutex> lock(stats_mutex_);
        ++stats_.decoded;
        if (rc == 0) ++stats_.decode_errors;
    }
    if (rc == 0 && decoder_.LastError() == HI264DEC_UNSUPPORTED_FORMAT) TellUnsupported();
    return picture_.present != 0;
}

void CVideoDecDDrawThread::TellUnsupported() {
    if (unsupported_told_.exchange(true)) return;
    platform::debug_log("video: the stream's pictures are not 8-bit 4:2:0 and cannot be shown");
    NotifyWindows(stream_unsupported_event_type());
    std::lock_guard<std::mutex> lock(stats_mutex_);
    ++stats_.unsupported_streams;
}

void CVideoDecDDrawThread::StepWithoutJitter() {
    uint32_t backlog = 0;
    bool incomplete = false;
    {
        std::lock_guard<std::mutex> ring_lock(ring_->Mutex());
        const runtime::FrameDesc* frame = ring_->Front();
        // The batch is the backlog found at its start: when frames arrive
        // faster than they decode, a batch that took them too would never
        // end and never show a picture.
        if (frame && frame->done) backlog = std::max<uint32_t>(ring_->GetCount(), 1);
        incomplete = frame && !frame->done;
    }
    if (backlog == 0) {
        if (incomplete && !virtual_timing_) {
            idle_wait_ms_ = kIncompleteFrameWaitMs;
        } else {
            WaitForFrames(1, kNoFrameWaitMs);
        }
        return;
    }
    bool last_gave_picture = false;
    while (backlog-- > 0) {
        // Each frame is copied and given back under the ring's mutex (the
        // producer may drop unread frames to make room), then decoded from
        // the work buffer.
        uint32_t length = 0;
        uint32_t timestamp = 0;
        bool passes_gate = false;
        bool closes = false;
        {
            std::lock_guard<std::mutex> ring_lock(ring_->Mutex());
            runtime::FrameDesc* frame = ring_->Front();
            if (!frame || !frame->done) break;
            timestamp = frame->timestamp;
            passes_gate = gate_open_ || frame->first_unit_type == 7;
            if (passes_gate && frame->length < kWorkBufferBytes) {
                gate_open_ = true;
                // With the skip option an IDR slice without its parameter
                // sets is decoded, then waits for the next full key frame.
                closes = key_frame_skip_.load() && frame->first_unit_type == 5;
                length = CopyToWork(*frame);
            } else if (passes_gate) {
                std::lock_guard<std::mutex> lock(stats_mutex_);
                ++stats_.skipped_large;
            }
            ring_->Release(frame);
        }
        last_gave_picture = false;
        if (!passes_gate) {
            std::lock_guard<std::mutex> lock(stats_mutex_);
            ++stats_.gated;
            continue;
        }
        last_gave_picture = length > 0 && DecodeWork(length, timestamp);
        if (closes) gate_open_ = false;
    }
    if (last_gave_picture) ShowPicture(false);
}

void CVideoDecDDrawThread::ShowPicture(bool store_mode_only) {
    unsupported_told_ = false;
    WriteSnapshot();
    std::vector<std::shared_ptr<CDDrawRenderTarget>> targets = Targets();
    const uint32_t mode = display_mode_.load();
    if (mode != applied_display_mode_) {
        applied_display_mode_ = mode;
        if (!store_mode_only) {
            for (const auto& target : targets)
                target->Invalidate();
        }
    }
    const decoder::DecodedPicture& p = picture_;
    // Held, the decoder's own picture is shown without a copy: the targets
    // keep a reference that outlives the next decode.
    const decoder::PictureHold& held = decoder_.HeldPicture();
    for (const auto& target : targets) {
        target->CheckForChange(p.width, p.height);
        target->RenderTargetDraw(p.y, p.y_stride, p.u, p.v, p.uv_stride, mode, picture_tag_, held,
                                 range_of(p));
    }
    std::lock_guard<std::mutex> lock(stats_mutex_);
    ++stats_.pictures;
}

void CVideoDecDDrawThread::WriteSnapshot() {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    if (snapshot_state_ != kSnapshotPending || !snapshot_file_) return;
    const decoder::DecodedPicture& p = picture_;
    const size_t luma = static_cast<size_t>(p.width) * p.height;
    const uint32_t cw = (p.width + 1) / 2;
    const uint32_t ch = (p.height + 1) / 2;
    // The encoder takes one packed block; the decoder's planes have strides.
    // JPEG (JFIF) samples are full range: a limited-range picture is
    // expanded on the way, so the file looks as the device sent it.
    snapshot_packed_.resize(luma + 2 * static_cast<size_t>(cw) * ch);
    uint8_t* y = snapshot_packed_.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    platform::render::copy_i420_to_full_range(
        {p.y, p.u, p.v, p.y_stride, p.uv_stride, p.width, p.height}, range_of(p), y, p.width, u, v,
        cw);
    const bool encoded =
        snapshot_encoder_ && snapshot_encoder_(snapshot_file_, snapshot_packed_.data(), p.width,
                                               p.height, kSnapshotQuality) == 0;
    if (!encoded) {
        FailSnapshotLocked();
        return;
    }
    const bool closed = std::fclose(snapshot_file_) == 0;
    snapshot_file_ = nullptr;
    if (!closed) {
        FailSnapshotLocked();
        return;
    }
    snapshot_path_.clear();
    snapshot_state_ = kSnapshotWritten;
}

void CVideoDecDDrawThread::NotifyWindows(QEvent::Type type) {
    for (const auto& target : Targets())
        target->Notify(type);
}

}  // namespace veltro
