// The media player window the client's browsers play recordings in: the
// picture, and under it the controls a person plays with (play and pause,
// stop, a position bar that seeks, the elapsed and whole time, volume and
// mute). The media framework (Qt Multimedia over GStreamer) works on the
// process's media thread: nothing here makes the GUI thread wait, whatever
// the file or the framework does.
//
// A player plays files only: a local recording by its path, or a file its
// caller opened (a fetched cloud recording). Either must be a regular file
// with something in it; a FIFO, a device or an empty file is refused
// without being read. Pictures are converted with the colours their stream
// declares.
//
// The texts of the controls (accessible names, tooltips) and the messages
// shown over the picture are the caller's, in its language. GUI thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace platform {
class UniqueFd;
}

namespace platform::media {

class PictureSlot;
class PictureView;
class PlayerControls;
class PlayerEngine;

enum class PlayerState {
    kEmpty,    // nothing to play
    kLoading,  // opening the file, setting the pipeline up
    kPlaying,
    kPaused,
    kStopped,  // stopped by the person; play starts again from the beginning
    kEnded,    // played to the end
    kFailed,   // see failure()
};

enum class PlayerFailure {
    kNone,
    kNotARecording,  // not a regular file, or empty
    kCannotOpen,     // the system refused to open it
    kCannotPlay,     // the media framework could not play it
};

struct PlayerTexts {
    QString picture = QStringLiteral("Video");
    QString play = QStringLiteral("Play");
    QString pause = QStringLiteral("Pause");
    QString stop = QStringLiteral("Stop");
    QString position = QStringLiteral("Position");
    QString time = QStringLiteral("Playing time");
    QString volume = QStringLiteral("Volume");
    QString mute = QStringLiteral("Mute");
    QString unmute = QStringLiteral("Sound on");
};

class Player : public QWidget {
    Q_OBJECT
public:
    explicit Player(QWidget* parent = nullptr);
    ~Player() override;

    // Plays the local file `path` from its beginning.
    void PlayLocalFile(const QString& path);
    // Plays a file its caller opened (read from its beginning; kept open
    // until another source or Close).
    void PlayOpenedFile(std::shared_ptr<platform::UniqueFd> file);

    void Play();
    void Pause();
    void Stop();
    // Stops and lets the file go; the picture and message are cleared.
    void Close();
    void Seek(qint64 position_ms);
    // 0 to 100, as the volume control shows it.
    void SetVolume(int percent);
    void SetMuted(bool muted);

    // A line over the picture ("loading", why it does not play); an empty
    // text removes it. The next source removes it too.
    void ShowMessage(const QString& text);
    void SetTexts(const PlayerTexts& texts);

    PlayerState state() const { return state_; }
    PlayerFailure failure() const { return failure_; }
    // The system's or the media framework's words for the failure.
    const QString& failure_detail() const { return failure_detail_; }
    qint64 position() const { return position_ms_; }
    qint64 duration() const { return duration_ms_; }
    int volume() const { return volume_; }
    bool muted() const { return muted_; }
    QString message() const;
    // The picture shown now (null when none).
    QImage picture() const;
    PlayerControls* controls() const { return controls_; }

signals:
    void stateChanged(platform::media::PlayerState state);
    void positionChanged(qint64 position_ms);
    void durationChanged(qint64 duration_ms);
    void failed(platform::media::PlayerFailure failure, const QString& detail);
    // A new picture is on screen.
    void pictureShown();

private:
    template <typename Call>
    void Post(Call call);
    // A new source to play: posted to the engine, or failed at once while
    // the system refuses the media or the picture thread.
    template <typename Call>
    void Open(Call call);
    // A new request (a source, or none): what the last one left goes.
    uint64_t NewRequest(PlayerState state);
    void SetState(PlayerState state);
    void SetPosition(qint64 position_ms);
    void SetDuration(qint64 duration_ms);
    void OnState(uint64_t source, int state);
    void OnFailure(uint64_t source, int failure, const QString& detail);
    void TakePicture();

    uint64_t source_ = 0;  // the request whose reports count
    PlayerState state_ = PlayerState::kEmpty;
    PlayerFailure failure_ = PlayerFailure::kNone;
    QString failure_detail_;
    qint64 position_ms_ = 0;
    qint64 duration_ms_ = 0;
    int volume_ = 100;
    bool muted_ = false;

    std::shared_ptr<PictureSlot> slot_;
    PictureView* view_ = nullptr;
    PlayerControls* controls_ = nullptr;
    PlayerEngine* engine_ = nullptr;  // lives on the media thread
};

}  // namespace platform::media
