// The client's wrapper of the media player window (platform/media/player):
// the three members its browsers use, URL, enabled and close.
#pragma once

#include <string>

class QWidget;

namespace platform::media {
class Player;
}

namespace corvane::live {

class MediaPlayerControl {
public:
    // The player is made as a child of `parent` (GUI thread).
    explicit MediaPlayerControl(QWidget* parent);
    MediaPlayerControl(const MediaPlayerControl&) = delete;
    MediaPlayerControl& operator=(const MediaPlayerControl&) = delete;

    QWidget* widget() const;
    void SetURL(const std::string& url);
    void SetEnabled(bool enabled);
    void Close();

private:
    platform::media::Player* player_;
};

}  // namespace corvane::live
