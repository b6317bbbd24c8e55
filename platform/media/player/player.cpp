#include "platform/media/player/player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace platform::media {

Player::Player(QWidget* parent) : QWidget(parent) {
    setObjectName("mediaPlayer");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    video_ = new QVideoWidget(this);
    layout->addWidget(video_);
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    player_->setAudioOutput(audio_);
    player_->setVideoOutput(video_);
}

Player::~Player() {
    player_->stop();
}

void Player::SetUrl(const QString& url) {
    url_ = url;
    if (url.isEmpty()) {
        Close();
        return;
    }
    // A plain path is a local file; anything with a scheme is taken as it is.
    const QUrl parsed(url);
    const bool local = parsed.scheme().size() <= 1 || QFileInfo(url).isAbsolute();
    player_->setSource(local ? QUrl::fromLocalFile(url) : parsed);
    player_->play();
}

void Player::SetEnabled(bool enabled) {
    setEnabled(enabled);
}

void Player::Close() {
    player_->stop();
    player_->setSource(QUrl());
}

}  // namespace platform::media
