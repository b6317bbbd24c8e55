// CMediaSink: the display and sound end of a media channel.
//
// It makes the decode-and-render thread (CVideoDecDDrawThread) on the
// channel's frame ring, binds up to five pane widgets to it, plays the
// device's live sound through a CDSoundPlayer and forwards snapshot
// requests to the decoder.
//
// Threads: every member may be called from any thread. Widgets are only
// touched on the GUI thread: a window bound from another thread is attached
// to the decoder by an event posted to the GUI thread (the caller does not
// wait for it). The decoder lock and the sound lock are separate, so sound
// starts and stops while decoding runs; neither is held while a decode
// thread is joined. StopDecoding and DetachAll wait for the decode thread to
// finish its step (at most about a second); the decode thread never waits
// for the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "common/runtime/frame_ring.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"

namespace platform::sound {
class SoundBackend;
}

namespace veltro {

class CDSoundPlayer;

// At most this many windows show one channel.
inline constexpr uint32_t kMaxSinkWindows = 5;
// The sound codec of a new sink (G.711 A-law).
inline constexpr uint32_t kSinkDefaultSoundCodec = 2;
// Sound the sink plays: 8000 Hz, 16 bits, mono.
inline constexpr uint32_t kSinkSoundRateHz = 8000;
inline constexpr uint32_t kSinkSoundBits = 16;
inline constexpr uint32_t kSinkSoundChannels = 1;
// StopDecoding waits this many 100-ms rounds for the decode thread.
inline constexpr int kSinkStopWaits = 10;

class CMediaSink {
public:
    CMediaSink(runtime::CFrameRing* ring, uint32_t sound_codec, uint32_t prebuffer_frames);
    ~CMediaSink();
    CMediaSink(const CMediaSink&) = delete;
    CMediaSink& operator=(const CMediaSink&) = delete;

    // Starts a decode thread (largest picture 1920 x 1200) with the display
    // mode, jitter depth and flip mode, and binds the bound windows to it;
    // nothing when one runs. False when no decoder runs afterwards (the
    // system refused its thread): what needs one fails as a failed start.
    [[nodiscard]] bool AttachDecoder();
    // Stops the decode thread (ten 100-ms waits, then a cooperative stop)
    // and destroys it.
    void StopDecoding();
    bool IsDecoding() const;

    // 1: bound (or bound already); 0: null window or five bound, or the
    // running decoder refused it. With autostart and no decoder, decoding
    // restarts at the newest key frame (IsDecoding tells whether it could).
    int BindWindow(QWidget* window, bool autostart);
    // Lets go of one window (the decoder, if any, goes on for the others).
    void UnbindWindow(QWidget* window);
    // Makes `window` the only bound one (null: nothing).
    void ReplaceWindow(QWidget* window, bool autostart);
    // Lets go of every window and stops decoding.
    void DetachAll();
    uint32_t WindowCount() const;

    void SetDisplayMode(uint32_t mode);
    void SetFlipMode(uint32_t mode);
    void SetJitterDepth(uint32_t frames);

    // Sound output: opened for 8000 Hz, 16-bit mono; stays silent when the
    // sound device cannot be opened.
    void StartSound();
    void PlaySound(const uint8_t* data, uint32_t length);
    void StopSound();
    bool IsSoundOn() const;
    void SetSoundCodec(uint32_t codec_id);
    uint32_t SoundCodec() const;
    // The sound backend of new players (null: the system's); for tests.
    void SetSoundBackend(platform::sound::SoundBackend* backend);

    // 1 when the decoder will save its next picture as a JPEG file at
    // `path`; 0 without a decoder or when a snapshot is pending.
    int RequestSnapshot(const std::string& path);

    // The running decoder's counters (zero without one).
    CVideoDecDDrawThread::Stats DecoderStats() const;
    // Windows the running decoder draws into.
    uint32_t DecoderWindowCount() const;

private:
    struct Shared;  // what a posted attach needs, alive as long as the sink

    // Attaches the bound windows to the decoder on the GUI thread (directly
    // when called there, else posted).
    void AttachWindowsOnGuiThread();
    // A decoder that autostarts begins at the newest key frame.
    void SkipToLatestKeyFrame();
    // Starts the decoder for the bound windows, or attaches them to the
    // running one.
    void StartOrAttach(bool start);

    runtime::CFrameRing* ring_;
    std::shared_ptr<Shared> shared_;

    mutable std::mutex sound_mutex_;
    std::unique_ptr<CDSoundPlayer> player_;
    platform::sound::SoundBackend* sound_backend_ = nullptr;
    const uint32_t prebuffer_frames_;
    std::atomic<uint32_t> sound_codec_;
};

}  // namespace veltro
