// The client's wrapper of the media player window (platform/media/player):
// what its browsers do with it (play a recording, enable it, close it), and
// the player's texts in the client's language: the names and tooltips of
// its controls and the words that say why a recording does not play.
//
// The two browsers have separate ways in: the local recordings browser
// plays a file of the recording folder by its path; the cloud browser plays
// only a file it fetched itself, handed over open, so nothing a cloud
// listing says can name a file of this computer.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <string_view>

class QWidget;

namespace platform {
class UniqueFd;
}
namespace platform::media {
class Player;
}

namespace corvane::live {

class MediaPlayerControl {
public:
    // The player is made as a child of `parent` (GUI thread); the language
    // key `name_key` names its picture for assistive technology.
    MediaPlayerControl(QWidget* parent, std::string_view name_key);
    MediaPlayerControl(const MediaPlayerControl&) = delete;
    MediaPlayerControl& operator=(const MediaPlayerControl&) = delete;

    QWidget* widget() const;
    platform::media::Player* player() const { return player_; }

    // A recording of the recording folder.
    void PlayLocalRecording(const std::filesystem::path& file);
    // A recording fetched into a file the caller made (read from its start).
    void PlayFetchedRecording(std::shared_ptr<platform::UniqueFd> file);
    // While the caller fetches a recording: nothing plays, the player says
    // it is loading.
    void ShowLoading();
    // Nothing plays; `text` says why.
    void ShowFailure(const QString& text);

    void SetEnabled(bool enabled);
    void Close();

private:
    platform::media::Player* player_;
};

}  // namespace corvane::live
