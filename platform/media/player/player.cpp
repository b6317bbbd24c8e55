/*
 * Joins the picture and the controls on the GUI thread to an engine on the media thread. Commands
 * leave as queued calls through Post; reports come back as signals with the number of the request
 * they belong to. A new source or a close raises that number, source_, and resets what is shown,
 * so late reports and pictures of an earlier request fail the comparison and are dropped. Play,
 * Pause and Stop change no state here: the state follows when the engine reports it.
 */
#include "platform/media/player/player.h"

#include <QAudio>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "platform/base/unique_fd.h"
#include "platform/media/player/media_thread.h"
#include "platform/media/player/picture_maker.h"
#include "platform/media/player/picture_view.h"
#include "platform/media/player/player_controls.h"
#include "platform/media/player/player_engine.h"

namespace platform::media {

// The slot is shared with the picture maker, which lives on another thread and may outlast this
// widget.
Player::Player(QWidget* parent) : QWidget(parent), slot_(std::make_shared<PictureSlot>()) {
    setObjectName(QStringLiteral("mediaPlayer"));
    view_ = new PictureView(this);
    controls_ = new PlayerControls(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(controls_);

    // Neither the maker nor the engine gets a parent: Qt does not move an object that has one to
    // another thread.
    auto* maker = new PictureMaker(slot_);
    maker->moveToThread(PictureThread());
    // Queued: the picture thread tells of each picture.
    connect(maker, &PictureMaker::pictureReady, this, &Player::TakePicture);
    engine_ = new PlayerEngine(maker);
    engine_->moveToThread(MediaThread());
    // The engine's signals cross threads: each arrives as a queued call.
    connect(engine_, &PlayerEngine::stateChanged, this, &Player::OnState);
    connect(engine_, &PlayerEngine::failed, this, &Player::OnFailure);
    connect(engine_, &PlayerEngine::positionChanged, this, [this](uint64_t source, qint64 ms) {
        if (source == source_) SetPosition(ms);
    });
    connect(engine_, &PlayerEngine::durationChanged, this, [this](uint64_t source, qint64 ms) {
        if (source == source_) SetDuration(ms);
    });
    connect(view_, &PictureView::pixelSizeChanged, this, [this](QSize pixels) {
        Post([pixels](PlayerEngine& e) { e.SetPictureArea(pixels); });
    });

    connect(controls_, &PlayerControls::playPauseClicked, this, [this] {
        // Loading counts as playing, as it does for the button's icon: a click then asks for a
        // pause.
        if (state_ == PlayerState::kPlaying || state_ == PlayerState::kLoading) {
            Pause();
        } else {
            Play();
        }
    });
    connect(controls_, &PlayerControls::stopClicked, this, &Player::Stop);
    connect(controls_, &PlayerControls::seekRequested, this, &Player::Seek);
    connect(controls_, &PlayerControls::volumeChanged, this, &Player::SetVolume);
    connect(controls_, &PlayerControls::muteToggled, this, &Player::SetMuted);
    SetTexts(PlayerTexts());
}

Player::~Player() {
    // Goes on the media thread, after the calls already posted to it; its
    // signals no longer reach this object.
    engine_->deleteLater();
}

namespace {

// The media and the picture thread, each started again where its start was
// refused: what was posted to it meanwhile runs once it starts.
bool ThreadsRun() {
    // Both threads are asked for before the results are joined, so a media thread that is not
    // running does not keep the picture thread from being started.
    const bool media = MediaThread()->isRunning();
    return PictureThread()->isRunning() && media;
}

}  // namespace

template <typename Call>
void Player::Post(Call call) {
    // The result does not matter here: a call posted to a thread that is not running waits in its
    // queue.
    ThreadsRun();
    // The call holds the engine and not this widget, so it can still run after the widget is gone.
    // The destructor's deleteLater is posted after it and therefore comes later.
    PlayerEngine* engine = engine_;
    QMetaObject::invokeMethod(
        engine, [engine, call = std::move(call)] { call(*engine); }, Qt::QueuedConnection);
}

template <typename Call>
void Player::Open(Call call) {
    // Taken before the threads are checked, so that the failure below carries the current number
    // and OnFailure accepts it.
    const uint64_t source = NewRequest(PlayerState::kLoading);
    if (!ThreadsRun()) {
        // Nothing would open it: it fails as a recording the framework
        // cannot play, and the next play asks for the threads again.
        OnFailure(source, static_cast<int>(PlayerFailure::kCannotPlay),
                  QString::fromLocal8Bit(std::strerror(EAGAIN)));
        // Set after OnFailure, so a listener to stateChanged finds the failure and its detail
        // filled in.
        SetState(PlayerState::kFailed);
        return;
    }
    Post([call = std::move(call), source](PlayerEngine& e) { call(e, source); });
}

uint64_t Player::NewRequest(PlayerState state) {
    failure_ = PlayerFailure::kNone;
    failure_detail_.clear();
    // This clears the caller's message too, so a message for a new source has to be shown after
    // the call that opens it.
    view_->SetMessage({});
    view_->SetPicture({});
    SetPosition(0);
    SetDuration(0);
    SetState(state);
    return ++source_;
}

void Player::SetPosition(qint64 position_ms) {
    if (position_ms == position_ms_) return;
    position_ms_ = position_ms;
    controls_->SetPosition(position_ms);
    emit positionChanged(position_ms);
}

void Player::SetDuration(qint64 duration_ms) {
    if (duration_ms == duration_ms_) return;
    duration_ms_ = duration_ms;
    controls_->SetDuration(duration_ms);
    emit durationChanged(duration_ms);
}

void Player::PlayLocalFile(const QString& path) {
    Open([path](PlayerEngine& e, uint64_t source) { e.OpenPath(path, source); });
}

void Player::PlayOpenedFile(std::shared_ptr<platform::UniqueFd> file) {
    // The queued call holds a share of the file, which keeps the descriptor open until the engine
    // has been handed it.
    Open([file = std::move(file)](PlayerEngine& e, uint64_t source) { e.OpenFile(file, source); });
}

void Player::Play() {
    Post([](PlayerEngine& e) { e.Play(); });
}

void Player::Pause() {
    Post([](PlayerEngine& e) { e.Pause(); });
}

void Player::Stop() {
    Post([](PlayerEngine& e) { e.Stop(); });
}

void Player::Close() {
    const uint64_t source = NewRequest(PlayerState::kEmpty);
    Post([source](PlayerEngine& e) { e.Close(source); });
}

// Neither limited nor shown here: the bar and position() follow when the engine reports the new
// position.
void Player::Seek(qint64 position_ms) {
    Post([position_ms](PlayerEngine& e) { e.Seek(position_ms); });
}

void Player::SetVolume(int percent) {
    // Out of range values are brought to the nearest end: -5 becomes 0 and 130 becomes 100.
    volume_ = std::clamp(percent, 0, 100);
    controls_->SetVolume(volume_);
    // The control moves in steps a person hears as even.
    const float linear = QAudio::convertVolume(volume_ / 100.0f, QAudio::LogarithmicVolumeScale,
                                               QAudio::LinearVolumeScale);
    // At 50 the engine gets about 0.15, at 100 it gets 1.
    Post([linear](PlayerEngine& e) { e.SetVolume(linear); });
}

// Kept apart from the volume: volume_ stays as it was, so the sound comes back at the same level.
void Player::SetMuted(bool muted) {
    muted_ = muted;
    controls_->SetMuted(muted);
    Post([muted](PlayerEngine& e) { e.SetMuted(muted); });
}

void Player::ShowMessage(const QString& text) {
    view_->SetMessage(text);
}

QString Player::message() const {
    return view_->message();
}

QImage Player::picture() const {
    return view_->picture();
}

void Player::SetTexts(const PlayerTexts& texts) {
    view_->setAccessibleName(texts.picture);
    controls_->SetTexts(texts);
}

void Player::SetState(PlayerState state) {
    if (state == state_) return;
    state_ = state;
    controls_->SetState(state);
    emit stateChanged(state);
}

void Player::OnState(uint64_t source, int state) {
    if (source == source_) SetState(static_cast<PlayerState>(state));
}

void Player::OnFailure(uint64_t source, int value, const QString& detail) {
    if (source != source_) return;
    failure_ = static_cast<PlayerFailure>(value);
    failure_detail_ = detail;
    emit failed(failure_, detail);
}

void Player::TakePicture() {
    // Taken before the number is checked, even if the picture is then dropped: a picture left in
    // the slot would make the next Put return false, and no signal would follow it.
    PictureSlot::Picture picture = slot_->Take();
    // A picture of an earlier request, late.
    if (picture.source != source_) return;
    view_->SetPicture(std::move(picture.image));
    // The empty picture a Clear leaves blanks the view without counting as shown.
    if (!view_->picture().isNull()) emit pictureShown();
}

}  // namespace platform::media
