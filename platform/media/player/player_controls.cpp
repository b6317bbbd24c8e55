/*
 * Shows the player's state and turns clicks, keys and drags into signals; it plays nothing itself.
 * Values from the player are set with the widgets' signals blocked, so a volume or mute set there
 * does not come back as a request. Changes of state, texts, mute, palette or style end in
 * UpdateButtons, which works out the icons and texts afresh. While the position handle is held,
 * the bar and the time follow the person rather than the player's reports.
 */
#include "platform/media/player/player_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <algorithm>
#include <limits>

#include "platform/media/player/player_icons.h"

namespace platform::media {

namespace {

constexpr int kIconSide = 20;
constexpr int kVolumeWidth = 90;
// Keys move the position by these steps.
constexpr int kPositionStepMs = 5000;
constexpr int kPositionPageMs = 30000;

// A slider holds an int, so a time past 2147483647 ms (nearly 25 days) stops at that value and a
// negative one becomes 0.
int SliderValue(qint64 ms) {
    return static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

QToolButton* MakeButton(QWidget* parent, const char* name, bool checkable = false) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(kIconSide, kIconSide));
    return button;
}

}  // namespace

SeekSlider::SeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void SeekSlider::mousePressEvent(QMouseEvent* event) {
    // With an empty range, as before the duration is known, there is nowhere to jump to and the
    // press goes straight to the base class.
    if (event->button() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            // The handle's left edge travels the groove less the handle's own width. With a groove
            // of 210, a handle of 10 and a range of 0 to 60000, a press 110 into the groove gives
            // x = 105 of 200, so 31500. The lower limit of 1 keeps the span positive in a very
            // narrow bar.
            const int span = std::max(groove.width() - handle.width(), 1);
            // Half the handle is taken off so that its middle lands under the pointer.
            const int x = event->position().toPoint().x() - groove.x() - handle.width() / 2;
            // The base class marks the handle as held in the call at the end, so the
            // actionTriggered handler still sees it free here and seeks at once.
            setSliderPosition(
                QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, option.upsideDown));
            // Reported as a move: the player seeks there.
            triggerAction(QAbstractSlider::SliderMove);
        }
    }
    // The handle is under the pointer now: a drag goes on from here.
    QSlider::mousePressEvent(event);
}

PlayerControls::PlayerControls(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerControls"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    play_ = MakeButton(this, "playerPlayPause");
    stop_ = MakeButton(this, "playerStop");
    position_ = new SeekSlider(this);
    position_->setObjectName(QStringLiteral("playerPosition"));
    position_->setSingleStep(kPositionStepMs);
    position_->setPageStep(kPositionPageMs);
    position_->setRange(0, 0);
    position_->setFocusPolicy(Qt::StrongFocus);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("playerTime"));
    time_->setTextFormat(Qt::PlainText);
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mute_ = MakeButton(this, "playerMute", /*checkable=*/true);
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QStringLiteral("playerVolume"));
    volume_->setRange(0, 100);
    volume_->setSingleStep(5);
    volume_->setPageStep(20);
    // Set before the signals are connected, so the starting value, the same as the player's, is
    // not reported as a change.
    volume_->setValue(100);
    volume_->setFixedWidth(kVolumeWidth);
    volume_->setFocusPolicy(Qt::StrongFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    row->addWidget(play_);
    row->addWidget(stop_);
    row->addWidget(position_, 1);
    row->addWidget(time_);
    row->addSpacing(6);
    row->addWidget(mute_);
    row->addWidget(volume_);

    connect(play_, &QToolButton::clicked, this, &PlayerControls::playPauseClicked);
    connect(stop_, &QToolButton::clicked, this, &PlayerControls::stopClicked);
    // A drag seeks where it ends; a click, a key or the wheel at once.
    connect(position_, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove && position_->isSliderDown()) return;
        // Qt sends actionTriggered before it updates value(), so the new place has to be read from
        // sliderPosition().
        emit seekRequested(position_->sliderPosition());
    });
    connect(position_, &QSlider::sliderReleased, this,
            [this] { emit seekRequested(position_->sliderPosition()); });
    // A drag seeks nothing until its end, but the time text shows where it would go.
    connect(position_, &QSlider::sliderMoved, this,
            [this](int value) { time_->setText(TimeText(value, duration_ms_)); });
    connect(volume_, &QSlider::valueChanged, this, &PlayerControls::volumeChanged);
    connect(mute_, &QToolButton::toggled, this, [this](bool on) {
        UpdateButtons();
        emit muteToggled(on);
    });
    // These reach UpdateButtons and so need the buttons made above.
    SetTexts(texts_);
    SetState(PlayerState::kEmpty);
    UpdateTime();
}

QString PlayerControls::TimeText(qint64 position_ms, qint64 duration_ms) {
    // The duration decides the form for both times, so the text keeps its shape during play: 65000
    // of 3725000 gives "0:01:05 / 1:02:05", and 65000 of 200000 gives "1:05 / 3:20". With the
    // duration still 0, minutes run past 59: 3700000 gives "61:40 / 0:00".
    const bool hours = duration_ms >= 3600 * 1000;
    auto text = [hours](qint64 ms) {
        const qint64 s = std::max<qint64>(ms, 0) / 1000;
        if (hours)
            return QStringLiteral("%1:%2:%3")
                .arg(s / 3600)
                .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(s % 60, 2, 10, QLatin1Char('0'));
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    return text(position_ms) + QStringLiteral(" / ") + text(duration_ms);
}

void PlayerControls::SetTexts(const PlayerTexts& texts) {
    texts_ = texts;
    stop_->setToolTip(texts_.stop);
    stop_->setAccessibleName(texts_.stop);
    position_->setToolTip(texts_.position);
    position_->setAccessibleName(texts_.position);
    time_->setAccessibleName(texts_.time);
    volume_->setToolTip(texts_.volume);
    volume_->setAccessibleName(texts_.volume);
    UpdateButtons();
}

void PlayerControls::SetState(PlayerState state) {
    state_ = state;
    // An ended or stopped recording still counts as a source, so play and the bar stay usable;
    // after a failure all three controls are off.
    const bool source = state != PlayerState::kEmpty && state != PlayerState::kFailed;
    play_->setEnabled(source);
    stop_->setEnabled(source && state != PlayerState::kStopped);
    position_->setEnabled(source);
    UpdateButtons();
}

void PlayerControls::SetPosition(qint64 position_ms) {
    // Stored even while the handle is held, so the time text has the player's position to return
    // to after the release.
    position_ms_ = position_ms;
    // A bar the person holds stays where the person puts it.
    if (!position_->isSliderDown()) {
        const QSignalBlocker quiet(position_);
        position_->setValue(SliderValue(position_ms));
    }
    UpdateTime();
}

void PlayerControls::SetDuration(qint64 duration_ms) {
    duration_ms_ = duration_ms;
    const QSignalBlocker quiet(position_);
    // A range shorter than the current value pulls the bar back to its end; a longer one leaves
    // the bar where it is until the next position.
    position_->setRange(0, SliderValue(duration_ms));
    UpdateTime();
}

void PlayerControls::SetVolume(int percent) {
    const QSignalBlocker quiet(volume_);
    volume_->setValue(percent);
}

void PlayerControls::SetMuted(bool muted) {
    const QSignalBlocker quiet(mute_);
    mute_->setChecked(muted);
    // The blocked toggled signal would have done this, so the icon and texts are brought up to
    // date here.
    UpdateButtons();
}

void PlayerControls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons are made from the palette, so they have to be made again when it changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        UpdateButtons();
}

void PlayerControls::UpdateButtons() {
    const bool playing = state_ == PlayerState::kPlaying || state_ == PlayerState::kLoading;
    const qreal ratio = devicePixelRatioF();
    const QString& play_text = playing ? texts_.pause : texts_.play;
    play_->setIcon(PlayerIcon(playing ? PlayerGlyph::kPause : PlayerGlyph::kPlay, palette(),
                              kIconSide, ratio));
    play_->setToolTip(play_text);
    play_->setAccessibleName(play_text);
    stop_->setIcon(PlayerIcon(PlayerGlyph::kStop, palette(), kIconSide, ratio));
    // The button's checked state is the one record of mute in this class, whether a click or the
    // player set it.
    const bool muted = mute_->isChecked();
    const QString& mute_text = muted ? texts_.unmute : texts_.mute;
    mute_->setIcon(
        PlayerIcon(muted ? PlayerGlyph::kMuted : PlayerGlyph::kSound, palette(), kIconSide, ratio));
    mute_->setToolTip(mute_text);
    mute_->setAccessibleName(mute_text);
}

void PlayerControls::UpdateTime() {
    // A held handle gives the time being dragged to, so a position report in mid-drag does not
    // make the text jump back.
    time_->setText(TimeText(position_->isSliderDown() ? position_->sliderPosition() : position_ms_,
                            duration_ms_));
}

}  // namespace platform::media
