// CCtpChannelSession: one live channel of a direct CTP device, shown in up
// to five pane windows, with its sound and its recording.
//
// The library's session (ZKS_) receives the frames on its own thread; video
// frames go into a frame ring that a decode-and-render thread, made when
// the first window is attached, draws into the panes. Audio frames go to a
// sound player made by Vocalize. The alarm recording's countdown lives
// here too.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <QWidget>

#include "common/runtime/frame_ring.h"
#include "veltro/media/audio/dsound_player.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"
#include "zandor/zandor_session.h"

namespace veltro {

// Video media of a session: 3 main, 4 sub, 5 the third stream.
inline constexpr int32_t kVideoMediumMain = 3;
inline constexpr int32_t kVideoMediumSub = 4;
inline constexpr int32_t kVideoMediumThird = 5;
// Session flags in the high half of GetSessionState.
inline constexpr uint32_t kSessionRenders = 1;
inline constexpr uint32_t kSessionSounds = 2;
inline constexpr uint32_t kSessionRecords = 8;
// Live sound: 8000 Hz, 16 bits, mono, G.711 A-law.
inline constexpr uint32_t kLiveSoundRate = 8000;
inline constexpr uint32_t kLiveSoundCodec = 2;

class CCtpChannelSession {
public:
    // Null session when the connection is not the library's.
    CCtpChannelSession(CtpConnection* conn, int32_t channel, int32_t video_medium);
    ~CCtpChannelSession();
    CCtpChannelSession(const CCtpChannelSession&) = delete;
    CCtpChannelSession& operator=(const CCtpChannelSession&) = delete;

    bool valid() const { return session_ != nullptr; }
    int32_t channel() const { return channel_; }
    ZksSession* handle() const { return session_; }

    // 0 or the library's code.
    int32_t Start();
    void Stop();
    bool started() const;
    // kSessionRecords when recording, plus kSessionRenders / kSessionSounds.
    uint32_t Flags() const;

    // Video medium of the next start.
    void SelectVideoMedium(int32_t medium);

    // GUI thread. Renders into `window` too (at most five); 1 or 0.
    int AttachWindow(QWidget* window);
    // A render thread runs (none before the first window, nor when the
    // system refused its thread).
    bool Rendering() const;
    void DetachWindows();
    uint32_t AttachedCount() const;
    void SetDisplayMode(uint32_t mode);
    // decoder::kFlip* of the picture.
    void SetFlip(uint32_t flip);
    uint32_t flip() const { return flip_.load(); }
    // The next decoded picture goes to `path` as JPEG; 1, or 0 without a
    // render thread or with a snapshot pending.
    int RequestSnapshot(const std::string& path);
    // Pictures drawn so far (for the owner's diagnostics and tests).
    uint64_t PicturesDrawn() const;

    // Sound: the player is made when missing, then the audio medium is
    // asked for. Mute drops the medium and the player.
    // `backend`: the sound device (the process's when null).
    bool StartSound(platform::sound::SoundBackend* backend = nullptr);
    void StopSound();
    bool sounding() const;

    // Recording through the control's recording writer.
    bool StartRecord(const std::string& file_name);
    void StopRecord();
    bool recording() const;
    std::string recording_file() const;
    // Adds a tag to the running recording; false when none runs.
    bool WriteTag(uint32_t tag, const char* name, const void* data, uint32_t length);
    // The next "EVENT%d" number.
    int32_t NextEventNumber() { return event_count_++; }

    // Seconds left of an alarm recording (timer 1001).
    int32_t remaining_seconds = 0;
    int32_t alarm_word = 0;

private:
    static void OnFrame(ZksSession* session, uint32_t kind, const uint8_t* data, uint32_t length,
                        uint32_t timestamp_ms, int key, void* user);
    void PushVideo(const uint8_t* data, uint32_t length, uint32_t timestamp_ms, bool key);

    const int32_t channel_;
    ZksSession* session_ = nullptr;
    runtime::CFrameRing ring_;
    std::mutex render_lock_;  // the render thread's life against attach and detach
    std::unique_ptr<CVideoDecDDrawThread> render_;
    std::atomic<uint32_t> display_mode_{0};
    std::atomic<uint32_t> flip_{0};
    mutable std::mutex sound_mutex_;  // the sound player against the receiver thread
    std::unique_ptr<CDSoundPlayer> sound_;
    int32_t event_count_ = 0;
};

}  // namespace veltro
