#include "platform/media/player/player_engine.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

#include "platform/base/unique_fd.h"
#include "platform/media/player/picture_maker.h"
#include "platform/media/player/playable_file.h"
#include "platform/media/player/player.h"

namespace platform::media {

PlayerEngine::PlayerEngine(PictureMaker* maker) : maker_(maker) {}

PlayerEngine::~PlayerEngine() {
    if (player_) player_->stop();
    // After the pictures already asked of it.
    maker_->deleteLater();
}

void PlayerEngine::EnsurePlayer() {
    if (player_) return;
    // Unless the program loaded the media framework at its start
    // (media_framework.h), the first player of the process loads it here.
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    audio_->setVolume(volume_);
    audio_->setMuted(muted_);
    sink_ = new QVideoSink(this);
    // Without a sound device (no sound server) the picture still plays: the
    // framework's sink for a missing device can fail the whole playback.
    if (!audio_->device().isNull()) player_->setAudioOutput(audio_);
    player_->setVideoOutput(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, &PlayerEngine::TakeFrame);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &PlayerEngine::ReportState);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &PlayerEngine::ReportState);
    // The framework's reports of a source let go may come after it.
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (file_) emit positionChanged(source_, ms);
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (file_) emit durationChanged(source_, ms);
    });
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& text) {
                if (error == QMediaPlayer::NoError) return;
                Fail(static_cast<int>(PlayerFailure::kCannotPlay), text);
            });
}

void PlayerEngine::OpenPath(const QString& path, uint64_t source) {
    Release(source);
    OpenedFile opened = OpenPlayableFile(path);
    if (opened.fault == FileFault::kNone) {
        Start(std::move(opened.file));
    } else {
        Fail(static_cast<int>(opened.fault == FileFault::kNotARecording
                                  ? PlayerFailure::kNotARecording
                                  : PlayerFailure::kCannotOpen),
             opened.detail);
    }
}

void PlayerEngine::OpenFile(const std::shared_ptr<platform::UniqueFd>& file, uint64_t source) {
    Release(source);
    const FileFault fault = file ? CheckPlayableFile(file->get()) : FileFault::kCannotOpen;
    if (fault == FileFault::kNone) {
        Start(file);
    } else {
        Fail(static_cast<int>(fault == FileFault::kNotARecording ? PlayerFailure::kNotARecording
                                                                 : PlayerFailure::kCannotOpen),
             {});
    }
}

void PlayerEngine::Start(std::shared_ptr<platform::UniqueFd> file) {
    EnsurePlayer();
    colours_ = ProbeStreamColours(file->get());
    // The framework reads the file through a name of the open descriptor:
    // the file checked is the file played, even when its path changes.
    file_ = std::move(file);
    player_->setSource(QUrl::fromLocalFile(DescriptorPath(file_->get())));
    player_->play();
    ReportState();
}

void PlayerEngine::Play() {
    if (player_ && file_ && !failed_) player_->play();
}

void PlayerEngine::Pause() {
    if (player_ && file_ && !failed_) player_->pause();
}

void PlayerEngine::Stop() {
    if (player_ && file_) player_->stop();
}

void PlayerEngine::Release(uint64_t source) {
    source_ = source;
    if (player_ && file_) {
        player_->stop();
        player_->setSource(QUrl());
    }
    file_.reset();
    failed_ = false;
    reported_state_ = -1;
    frame_ = QVideoFrame();
    maker_->Clear(source_);
}

void PlayerEngine::Close(uint64_t source) {
    Release(source);
    ReportState();
}

void PlayerEngine::Seek(qint64 position_ms) {
    if (player_ && file_ && !failed_) player_->setPosition(std::max<qint64>(position_ms, 0));
}

void PlayerEngine::SetVolume(float linear) {
    volume_ = linear;
    if (audio_) audio_->setVolume(linear);
}

void PlayerEngine::SetMuted(bool muted) {
    muted_ = muted;
    if (audio_) audio_->setMuted(muted);
}

void PlayerEngine::SetPictureArea(QSize pixels) {
    if (pixels == area_) return;
    area_ = pixels;
    // A paused picture is made again at the new size.
    if (frame_.isValid()) Publish();
}

void PlayerEngine::Fail(int failure, const QString& detail) {
    failed_ = true;
    emit failed(source_, failure, detail);
    ReportState();
}

void PlayerEngine::ReportState() {
    if (!failed_ && player_ && file_ && player_->mediaStatus() == QMediaPlayer::InvalidMedia) {
        Fail(static_cast<int>(PlayerFailure::kCannotPlay), player_->errorString());
        return;
    }
    PlayerState state = PlayerState::kEmpty;
    if (failed_) {
        state = PlayerState::kFailed;
    } else if (player_ && file_) {
        const QMediaPlayer::MediaStatus status = player_->mediaStatus();
        switch (player_->playbackState()) {
            case QMediaPlayer::PlayingState:
                state = status == QMediaPlayer::LoadingMedia ? PlayerState::kLoading
                                                             : PlayerState::kPlaying;
                break;
            case QMediaPlayer::PausedState:
                state = PlayerState::kPaused;
                break;
            case QMediaPlayer::StoppedState:
                state = status == QMediaPlayer::EndOfMedia     ? PlayerState::kEnded
                        : status == QMediaPlayer::LoadingMedia ? PlayerState::kLoading
                                                               : PlayerState::kStopped;
                break;
        }
    }
    const int value = static_cast<int>(state);
    if (value == reported_state_) return;
    reported_state_ = value;
    emit stateChanged(source_, value);
}

void PlayerEngine::TakeFrame(const QVideoFrame& frame) {
    // Frames of a source that has gone, or the framework's empty frame at a
    // stop, leave the last picture up.
    if (!file_ || !frame.isValid()) return;
    frame_ = frame;
    Publish();
}

void PlayerEngine::Publish() {
    if (area_.isEmpty()) return;
    // Handed on, not made here: the framework waits for this call.
    maker_->Offer(frame_, colours_, frame_.size().scaled(area_, Qt::KeepAspectRatio), source_);
}

}  // namespace platform::media
