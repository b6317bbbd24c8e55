// The media thread's half of a player: the media framework's player, sound
// output and video sink, and the file being played. Made on the GUI thread
// and moved to the media thread at once; every member below runs there,
// reached by queued calls, and it answers with signals (queued to the GUI
// thread). Each frame the sink takes goes on to the picture maker at once
// (picture_maker.h), which makes the picture at the size it is shown at.
#pragma once

#include <QObject>
#include <QSize>
#include <QVideoFrame>
#include <cstdint>
#include <memory>

#include "platform/media/player/stream_colours.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace platform {
class UniqueFd;
}

namespace platform::media {

class PictureMaker;

class PlayerEngine : public QObject {
    Q_OBJECT
public:
    // Takes `maker` (on the picture thread) and deletes it with itself.
    explicit PlayerEngine(PictureMaker* maker);
    ~PlayerEngine() override;

    // `source` numbers the request; the state and failure reports carry it,
    // so the GUI thread can tell a late report of an older source.
    void OpenPath(const QString& path, uint64_t source);
    void OpenFile(const std::shared_ptr<platform::UniqueFd>& file, uint64_t source);
    void Play();
    void Pause();
    void Stop();
    void Close(uint64_t source);
    void Seek(qint64 position_ms);
    void SetVolume(float linear);
    void SetMuted(bool muted);
    // The picture area's size in pixels: pictures are made to fit it.
    void SetPictureArea(QSize pixels);

signals:
    // PlayerState and PlayerFailure values (player.h).
    void stateChanged(uint64_t source, int state);
    void failed(uint64_t source, int failure, const QString& detail);
    void positionChanged(uint64_t source, qint64 position_ms);
    void durationChanged(uint64_t source, qint64 duration_ms);

private:
    void EnsurePlayer();
    // Lets the current source go, for request `source`.
    void Release(uint64_t source);
    void Start(std::shared_ptr<platform::UniqueFd> file);
    void Fail(int failure, const QString& detail);
    void ReportState();
    void TakeFrame(const QVideoFrame& frame);
    void Publish();

    PictureMaker* const maker_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QVideoSink* sink_ = nullptr;
    std::shared_ptr<platform::UniqueFd> file_;
    StreamColours colours_;
    QVideoFrame frame_;
    QSize area_;
    uint64_t source_ = 0;
    bool failed_ = false;
    int reported_state_ = -1;
    float volume_ = 1.0f;
    bool muted_ = false;
};

}  // namespace platform::media
