/*
 * Wraps the platform player for the client's browsers: the constructor gives it translated texts
 * and turns a failure it reports into a message shown on the player itself. The two play calls
 * pass on a path or an open file, while the loading and failure calls close the player before they
 * show their text. The pointer kept here is plain, because the player is a child of the parent
 * widget and is deleted with it.
 */
#include "corvane/live/media_player_control.h"

#include "corvane/lang/lang_table.h"
#include "platform/base/unique_fd.h"
#include "platform/media/player/player.h"

namespace corvane::live {

namespace {

using platform::media::PlayerFailure;

platform::media::PlayerTexts Texts(std::string_view name_key) {
    platform::media::PlayerTexts texts;
    texts.picture = lang::GetLangText(name_key);
    texts.play = lang::GetLangText("MediaPlayer.Play");
    texts.pause = lang::GetLangText("MediaPlayer.Pause");
    texts.stop = lang::GetLangText("MediaPlayer.Stop");
    texts.position = lang::GetLangText("MediaPlayer.Position");
    texts.time = lang::GetLangText("MediaPlayer.Time");
    texts.volume = lang::GetLangText("MediaPlayer.Volume");
    texts.mute = lang::GetLangText("MediaPlayer.Mute");
    texts.unmute = lang::GetLangText("MediaPlayer.Unmute");
    return texts;
}

// The open and play failures put the detail into the place marker of their translated text; kNone
// leaves the switch and gives an empty text.
QString FailureText(PlayerFailure failure, const QString& detail) {
    switch (failure) {
        case PlayerFailure::kNotARecording:
            return lang::GetLangText("MediaPlayer.NotARecording");
        case PlayerFailure::kCannotOpen:
            return lang::GetLangText("MediaPlayer.CannotOpen").arg(detail);
        case PlayerFailure::kCannotPlay:
            return lang::GetLangText("MediaPlayer.CannotPlay").arg(detail);
        case PlayerFailure::kNone:
            break;
    }
    return {};
}

}  // namespace

MediaPlayerControl::MediaPlayerControl(QWidget* parent, std::string_view name_key)
    : player_(new platform::media::Player(parent)) {
    player_->SetTexts(Texts(name_key));
    player_->setAccessibleName(lang::GetLangText(name_key));
    // The player is also the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards. The wrapper itself is not captured.
    QObject::connect(player_, &platform::media::Player::failed, player_,
                     [player = player_](PlayerFailure failure, const QString& detail) {
                         player->ShowMessage(FailureText(failure, detail));
                     });
}

QWidget* MediaPlayerControl::widget() const {
    return player_;
}

void MediaPlayerControl::PlayLocalRecording(const std::filesystem::path& file) {
    player_->PlayLocalFile(QString::fromStdString(file.string()));
}

void MediaPlayerControl::PlayFetchedRecording(std::shared_ptr<platform::UniqueFd> file) {
    player_->PlayOpenedFile(std::move(file));
}

void MediaPlayerControl::ShowLoading() {
    player_->Close();
    player_->ShowMessage(lang::GetLangText("MediaPlayer.Loading"));
}

void MediaPlayerControl::ShowFailure(const QString& text) {
    player_->Close();
    player_->ShowMessage(text);
}

void MediaPlayerControl::SetEnabled(bool enabled) {
    player_->setEnabled(enabled);
}

void MediaPlayerControl::Close() {
    player_->Close();
}

}  // namespace corvane::live
