// CFilePlayerCtl: the video control's player window. A bitmap-button
// container with a video area, a seek bar, a file-name label, a time label
// and eight buttons (play, pause, stop, picture turn-over, four speeds).
// It plays local recordings (the registered readers), "PLAY" streams, and
// recordings a device plays back over the P2P link (driven by timer 568).
//
// Threads: everything runs on the GUI thread. The file player and the
// download thread only post their progress here; duplicates are dropped on
// arrival and the newest value is used.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QEvent>
#include <QString>
#include <QTimer>

#include "platform/media/sound/sound.h"
#include "veltro/ui/player/file_play_reader.h"
#include "veltro/ui/player/play_stream_source.h"
#include "veltro/ui/player/player_video_area.h"
#include "veltro/ui/toolbar/bmpbtn_container.h"
#include "veltro/ui/toolbar/slider_ctl.h"

namespace veltro {

// Button ids.
enum PlayerButton : uint32_t {
    kButtonSpeed1 = 0,
    kButtonSpeed2 = 1,
    kButtonSpeed4 = 2,
    kButtonSpeed8 = 3,
    kButtonTurnOver = 4,
    kButtonPlay = 5,
    kButtonPause = 6,
    kButtonStop = 7,
};
// Child-control element ids.
enum PlayerChild : uint32_t {
    kChildSeekBar = 8,
    kChildVideo = 10,
    kChildNameLabel = 11,
    kChildTimeLabel = 12,
};

// The size the layout is drawn for.
inline constexpr int kPlayerDesignWidth = 512;
inline constexpr int kPlayerDesignHeight = 390;
// The seek bar of a file runs over per mille.
inline constexpr int32_t kSeekBarFileRange = 1000;
// Files this short or shorter cannot be sought.
inline constexpr uint32_t kSeekableAfterMs = 1000;
// The time label is redrawn after the position moved this far.
inline constexpr uint32_t kTimeLabelStepMs = 1000;
inline constexpr int kDeviceTickMs = 1000;  // timer 568
inline constexpr uint32_t kFlipTurnOver = 3;
// Messages of the window's own.
inline constexpr uint32_t kMessageReaderProgress = 1025;    // WM_USER+1
inline constexpr uint32_t kMessageDownloadProgress = 1027;  // WM_USER+3

// Texts of the error shown when a file cannot be played.
inline constexpr const char* kOpenErrorText = "Unsupported file format or File doesn't existed.";
inline constexpr const char* kOpenErrorCaption = "Error";

// Play states.
enum PlayState : int { kStopped = 0, kPlaying = 1, kPaused = 2 };

// What the window needs of a device playback session (the control adapts
// its P2P playback session to it). Results: 0 success.
class DevicePlaybackControl {
public:
    virtual ~DevicePlaybackControl() = default;
    virtual int32_t Pause() = 0;
    virtual int32_t Resume() = 0;
    // The speed index 0..3 (1x, 2x, 4x, 8x).
    virtual int32_t SetRate(int32_t speed_index) = 0;
    virtual int32_t LocateTime(int64_t seconds) = 0;
    virtual void Stop() = 0;
};

// Shows a message to the user (by default the program's message box,
// platform/ui/notify.h); tests put a recorder here. `icon_error` marks an
// error box. The text is always shown as plain text.
using PlayerNotifier =
    std::function<void(const QString& caption, const QString& text, bool icon_error)>;

class CFilePlayerCtl : public toolbar::CBmpbtnContainer, public recfile::RemoteProgressTarget {
    Q_OBJECT
public:
    explicit CFilePlayerCtl(QWidget* parent = nullptr);
    ~CFilePlayerCtl() override;

    // A local file. The same name again keeps the running playback.
    void OpenFile(const std::string& file_name);
    // A "PLAY" stream; the window fills in its own progress target and
    // message and the display of the server's reply.
    void OpenServerStream(const std::string& file_name, PlayOpenParam param);
    // A recording the device plays back: date and time words of the
    // request, its duration in seconds.
    void OpenDevicePlayback(std::weak_ptr<DevicePlaybackControl> device, uint32_t date_word,
                            uint32_t time_word, int32_t duration_s);
    void StopPlayback();
    // Leaves device playback and forgets the device.
    void ClearDevicePlayback();

    void SetNotifier(PlayerNotifier notifier) { notifier_ = std::move(notifier); }
    // The sound backend of the file player (null: the process's).
    void SetSoundBackend(platform::sound::SoundBackend* backend) { sound_backend_ = backend; }

    // State, for the control and tests.
    int GetPlayState() const { return play_state_; }
    const std::string& FileName() const { return name_; }
    QString TimeText() const { return time_text_; }
    bool InDevicePlayback() const { return device_mode_; }
    int SpeedIndex() const { return speed_index_; }
    uint32_t DurationMs() const { return duration_ms_; }
    int32_t DeviceSeconds() const { return device_seconds_; }
    bool DeviceTimerActive() const { return device_timer_.isActive(); }
    toolbar::CBarSliderCtl* SeekBar() const { return seek_bar_; }
    PlayerVideoArea* VideoWindow() const { return video_; }
    CFilePlayReader* Reader() const { return reader_.get(); }
    // The rectangle of a button (by id), for clicks.
    QRect ButtonRect(uint32_t id) const;

    // Download progress from the remote sources' download threads.
    void Notify(uint32_t message, uint32_t value, uint32_t timestamp_ms) override;

protected:
    bool event(QEvent* event) override;
    void PaintContents(QImage& canvas, const QRect& update_area) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildTables();
    void OnButton(uint32_t id);
    void OnSeekBar(int code, int position);
    void OnReaderProgress();
    void OnDownloadProgress();
    void OnDeviceTick();
    void FinishEnd();
    int Open(const FileReaderOps* table, void* open_param);
    void StartDeviceTimer() { device_timer_.start(kDeviceTickMs); }
    void UpdateButtons();
    void ResetBar();
    void SetTimeText(const QString& text);
    void ShowFileTime(uint32_t position_ms);
    void ShowDeviceTime();
    void SetName(const std::string& name);
    int ButtonIndex(uint32_t id) const { return IndexFromId(id); }
    std::shared_ptr<DevicePlaybackControl> Device() const { return device_.lock(); }

    PlayerVideoArea* video_ = nullptr;
    toolbar::CBarSliderCtl* seek_bar_ = nullptr;
    toolbar::CThumbSliderCtl* second_slider_ = nullptr;  // never placed

    std::string name_;
    std::unique_ptr<CFilePlayReader> reader_;
    std::weak_ptr<DevicePlaybackControl> device_;
    bool device_mode_ = false;
    int speed_index_ = 0;
    uint32_t last_per_mille_ = 0;
    uint32_t last_shown_ms_ = 0;
    uint32_t duration_ms_ = 0;
    int play_state_ = kStopped;
    bool seeking_ = false;
    bool ending_ = false;
    int32_t device_seconds_ = 0;
    QTimer device_timer_;  // 568
    QTimer end_timer_;     // looks for the paused player at the end
    QString time_text_;
    PlayerNotifier notifier_;
    platform::sound::SoundBackend* sound_backend_ = nullptr;
    PlayOpenParam play_param_;

    // Progress handed over from other threads: the newest value, and
    // whether an event for it is queued.
    std::atomic<uint64_t> reader_progress_{0};
    std::atomic<bool> reader_progress_queued_{false};
    std::atomic<uint32_t> download_progress_{0};
    std::atomic<bool> download_progress_queued_{false};
};

}  // namespace veltro
