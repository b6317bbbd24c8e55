// The player's controls, under its picture: play and pause (one button),
// stop, a position bar (a click or a drag seeks; so do the keys), the
// elapsed and whole time, mute and volume. Colours and fonts come from the
// palette and the program's style sheet; the buttons' pictures are drawn in
// the palette's colours.
#pragma once

#include <QSlider>
#include <QWidget>

#include "platform/media/player/player.h"

class QLabel;
class QToolButton;

namespace platform::media {

// A position bar that jumps to where it is clicked.
class SeekSlider : public QSlider {
    Q_OBJECT
public:
    explicit SeekSlider(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class PlayerControls : public QWidget {
    Q_OBJECT
public:
    explicit PlayerControls(QWidget* parent);

    void SetTexts(const PlayerTexts& texts);
    void SetState(PlayerState state);
    void SetPosition(qint64 position_ms);
    void SetDuration(qint64 duration_ms);
    void SetVolume(int percent);
    void SetMuted(bool muted);

    // "1:05 / 3:20" (hours when the whole time has them).
    static QString TimeText(qint64 position_ms, qint64 duration_ms);

    QToolButton* play_pause() const { return play_; }
    QToolButton* stop() const { return stop_; }
    QSlider* position() const { return position_; }
    QLabel* time() const { return time_; }
    QToolButton* mute() const { return mute_; }
    QSlider* volume() const { return volume_; }

signals:
    void playPauseClicked();
    void stopClicked();
    void seekRequested(qint64 position_ms);
    void volumeChanged(int percent);
    void muteToggled(bool muted);

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateButtons();
    void UpdateTime();

    PlayerTexts texts_;
    PlayerState state_ = PlayerState::kEmpty;
    qint64 position_ms_ = 0;
    qint64 duration_ms_ = 0;
    QToolButton* play_ = nullptr;
    QToolButton* stop_ = nullptr;
    SeekSlider* position_ = nullptr;
    QLabel* time_ = nullptr;
    QToolButton* mute_ = nullptr;
    QSlider* volume_ = nullptr;
};

}  // namespace platform::media
