// A media player window: give it a URL (a file path or an http(s) address)
// and it plays it; `SetEnabled` switches the person's control of it; `Close`
// stops and lets the medium go. GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QMediaPlayer;
class QVideoWidget;
class QAudioOutput;

namespace platform::media {

class Player : public QWidget {
    Q_OBJECT
public:
    explicit Player(QWidget* parent = nullptr);
    ~Player() override;

    // Starts playing `url`; an empty URL stops.
    void SetUrl(const QString& url);
    QString Url() const { return url_; }
    void SetEnabled(bool enabled);
    void Close();

    QMediaPlayer* media_player() const { return player_; }

private:
    QString url_;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QVideoWidget* video_ = nullptr;
};

}  // namespace platform::media
