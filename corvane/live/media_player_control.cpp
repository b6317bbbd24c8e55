#include "corvane/live/media_player_control.h"

#include "platform/media/player/player.h"

namespace corvane::live {

MediaPlayerControl::MediaPlayerControl(QWidget* parent)
    : player_(new platform::media::Player(parent)) {}

QWidget* MediaPlayerControl::widget() const {
    return player_;
}

void MediaPlayerControl::SetURL(const std::string& url) {
    player_->SetUrl(QString::fromStdString(url));
}

void MediaPlayerControl::SetEnabled(bool enabled) {
    player_->SetEnabled(enabled);
}

void MediaPlayerControl::Close() {
    player_->Close();
}

}  // namespace corvane::live
