// CFilePlayReader: the file player of the player window. Video frames stay
// in the player's video ring for a decode-and-render thread drawing into the
// window's video area; sound frames go to a sound player, at normal speed
// only. Progress is handed to the owner's callback (the window posts it to
// itself).
//
// Threads: the owner (GUI thread) opens, starts, pauses, seeks and stops;
// OnFrame and OnProgress run on the player's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QPointer>
#include <QWidget>

#include "platform/media/sound/sound.h"
#include "veltro/media/audio/dsound_player.h"
#include "veltro/media/video/video_dec_ddraw_thread.h"
#include "common/recfile/av_sync_reader.h"

namespace veltro {

// The largest picture the player's decoder opens for.
inline constexpr uint32_t kPlayerMaxWidth = 1920;
inline constexpr uint32_t kPlayerMaxHeight = 1200;

class CFilePlayReader : public recfile::CFileAVSyncReader {
public:
    using ProgressProc = std::function<void(uint32_t per_mille, uint32_t position_ms)>;

    // `sound` is the backend of the sound player (null: the process's).
    CFilePlayReader(QWidget* video_window, ProgressProc progress,
                    platform::sound::SoundBackend* sound = nullptr);
    ~CFilePlayReader() override;

    // Opens the file, then starts the decode-and-render thread on the video
    // ring and opens the sound player with the file's format (without a
    // sound device playback goes on silent). 0 or the open's result. The
    // player does not stop by itself at the end: the window rewinds it.
    int OpenFile(const char* file_name, const FileReaderOps* reader, void* open_param);

    bool OnFrame(int kind, runtime::FrameDesc* frame, bool locating) override;
    void OnProgress(uint32_t per_mille, uint32_t position_ms) override;
    void Close() override;

    // Pauses playback and the sound output.
    void PausePlayback();
    void ContinuePlayback();
    void SetFlipMode(uint32_t mode);

    bool HasSound() const;
    // Sound frames handed to the sound player so far.
    uint64_t SoundFramesPlayed() const { return sound_frames_.load(); }
    CVideoDecDDrawThread* DecodeThread() const { return decode_.get(); }

private:
    QPointer<QWidget> video_window_;
    ProgressProc progress_;
    platform::sound::SoundBackend* sound_backend_;
    std::unique_ptr<CVideoDecDDrawThread> decode_;
    mutable std::mutex sound_mutex_;
    std::unique_ptr<CDSoundPlayer> sound_;
    std::atomic<uint64_t> sound_frames_{0};
};

// Kinds of frames: video 1 and 3 to 12, sound 2 and 51 to 59.
bool IsVideoKind(int kind);
bool IsSoundKind(int kind);

}  // namespace veltro
