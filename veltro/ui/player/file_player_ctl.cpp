/*
 * Runs one playback at a time in the player window: a file or stream read by a CFilePlayReader, or
 * a session on a device. An opener that goes ahead first calls StopPlayback, which resets name,
 * state and speed, and then sets up its own source. Reader progress comes from another thread as
 * an atomic value plus a posted event, while device playback counts seconds on a timer. At the end
 * of a file the player is paused, then rewound by a polling timer once the pause has taken hold;
 * at the end of a device recording everything is stopped.
 */
#include "veltro/ui/player/file_player_ctl.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>

#include "veltro/ui/player/file_source_registry.h"
#include "veltro/ui/player/play_time_text.h"

namespace veltro {
namespace {

const QEvent::Type kReaderProgressEvent =
    static_cast<QEvent::Type>(QEvent::User + kMessageReaderProgress);
const QEvent::Type kDownloadProgressEvent =
    static_cast<QEvent::Type>(QEvent::User + kMessageDownloadProgress);
// How often the window looks whether the player has paused at the end.
constexpr int kEndPollMs = 10;

// Both numbers travel in one 64-bit atomic, so the GUI thread cannot pair the per mille of one
// report with the position of another. The high half holds the per mille; it is widened first
// because a 32-bit value cannot be shifted by 32.
uint64_t PackProgress(uint32_t per_mille, uint32_t position_ms) {
    return uint64_t{per_mille} << 32 | position_ms;
}

void ShowBox(const QString& caption, const QString& text, bool icon_error) {
    // open() returns at once and the box outlives this call, so it is on the heap and deletes
    // itself when closed.
    auto* box = new QMessageBox(icon_error ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                                QString(), QMessageBox::Ok);
    // Texts from files and servers are never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

CFilePlayerCtl::CFilePlayerCtl(QWidget* parent) : CBmpbtnContainer(parent), notifier_(&ShowBox) {
    video_ = new PlayerVideoArea(this);
    video_->setObjectName(QStringLiteral("video"));
    video_->setCursor(Qt::ArrowCursor);

    seek_bar_ = new toolbar::CBarSliderCtl(this);
    seek_bar_->SetRange(0, kSeekBarFileRange);
    seek_bar_->SetPos(0);
    seek_bar_->setEnabled(false);
    second_slider_ = new toolbar::CThumbSliderCtl(this);
    second_slider_->hide();

    // The tables come first: the calls below look up their items in them by id.
    BuildTables();
    BindChild(kChildVideo, video_);
    BindChild(kChildSeekBar, seek_bar_);
    CheckItem(ButtonIndex(kButtonSpeed1), true);
    UpdateButtons();
    SetTimeText(QString());

    connect(this, &CVToolbar::command, this, &CFilePlayerCtl::OnButton);
    connect(seek_bar_, &toolbar::CSliderCtl::scrolled, this, &CFilePlayerCtl::OnSeekBar);
    connect(&device_timer_, &QTimer::timeout, this, &CFilePlayerCtl::OnDeviceTick);
    end_timer_.setInterval(kEndPollMs);
    connect(&end_timer_, &QTimer::timeout, this, &CFilePlayerCtl::FinishEnd);
}

CFilePlayerCtl::~CFilePlayerCtl() {
    device_timer_.stop();
    end_timer_.stop();
    // The reader's progress callback writes to this window's atomics and posts events to it, so
    // its thread is ended before the members go.
    if (reader_ != nullptr) reader_->Terminate(0, true);
    reader_.reset();
    if (device_mode_) {
        if (auto device = Device()) device->Stop();
    }
}

// The name is also state: the openers compare against it to skip a repeated request, and an empty
// one disables the play button.
void CFilePlayerCtl::SetName(const std::string& name) {
    name_ = name;
    update(Elements()[static_cast<size_t>(ElementIndexFromId(kChildNameLabel))].Rect());
}

void CFilePlayerCtl::ResetBar() {
    seek_bar_->SetPos(0);
    seek_bar_->SetMark(0);
}

void CFilePlayerCtl::OpenFile(const std::string& file_name) {
    if (file_name == name_) return;
    StopPlayback();
    // Set after StopPlayback, which clears the name, and before Open, which reads it.
    SetName(file_name);
    ResetBar();
    Open(nullptr, nullptr);
    ShowFileTime(0);
}

void CFilePlayerCtl::OpenServerStream(const std::string& file_name, PlayOpenParam param) {
    if (file_name == name_) return;
    // Stops device playback as well as a file that plays.
    StopPlayback();
    SetName(file_name);
    ResetBar();
    play_param_ = std::move(param);
    play_param_.window = this;
    play_param_.message = kMessageDownloadProgress;
    QPointer<CFilePlayerCtl> self(this);
    // The guarded pointer turns a reply that arrives after the window is gone into a no-op.
    play_param_.show_reply = [self](const std::string& reply) {
        if (self != nullptr && self->notifier_)
            self->notifier_(QString(),
                            QString::fromUtf8(reply.data(), static_cast<qsizetype>(reply.size())),
                            false);
    };
    Open(GetPlayStreamOps(), &play_param_);
    ShowFileTime(0);
}

// Returns 0 or an error code. On failure play_state_ is still kStopped from the StopPlayback call
// that the openers make first.
int CFilePlayerCtl::Open(const FileReaderOps* table, void* open_param) {
    QPointer<CFilePlayerCtl> self(this);
    auto progress = [this](uint32_t per_mille, uint32_t position_ms) {
        reader_progress_.store(PackProgress(per_mille, position_ms));
        // Only the first report since the last handled event posts a new one; later ones just
        // replace the value. The value is stored before the flag is tested, so the event that is
        // already queued will find it.
        if (!reader_progress_queued_.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(kReaderProgressEvent));
    };
    video_->ClearNotice();
    reader_ = std::make_unique<CFilePlayReader>(video_, progress, sound_backend_);
    // No table means a local file, whose reader is looked up by name. If none is found, the reader
    // is not opened at all.
    if (table == nullptr) table = FindFileReader(name_.c_str(), nullptr);
    int result =
        table == nullptr ? ZKF_ERR_BAD_FORMAT : reader_->OpenFile(name_.c_str(), table, open_param);
    if (result == 0) {
        duration_ms_ = reader_->GetFileDuration();
        // The rate is set before the thread starts. StopPlayback has put the index back to 0, so a
        // new file begins at normal speed.
        reader_->SetXRate(speed_index_);
        // Refused its reading thread, the file cannot be played.
        if (!reader_->TryStart()) result = ZKF_ERR_CANNOT_OPEN;
    }
    if (result != 0) {
        reader_.reset();
        // Nothing plays: the same name may be tried again.
        SetName(std::string());
        UpdateButtons();
        if (notifier_)
            notifier_(QString::fromLatin1(kOpenErrorCaption), QString::fromLatin1(kOpenErrorText),
                      true);
        return result;
    }
    play_state_ = kPlaying;
    last_per_mille_ = 0;
    last_shown_ms_ = 0;
    seek_bar_->SetRange(0, kSeekBarFileRange);
    // Below 1000 ms the step in OnSeekBar would be 0, and every position would lead to the start.
    seek_bar_->setEnabled(duration_ms_ > kSeekableAfterMs);
    // A new reader has not been given a flip mode, so the button is released to match it.
    CheckItem(ButtonIndex(kButtonTurnOver), false);
    UpdateButtons();
    return 0;
}

void CFilePlayerCtl::OpenDevicePlayback(std::weak_ptr<DevicePlaybackControl> device,
                                        uint32_t date_word, uint32_t time_word,
                                        int32_t duration_s) {
    // Must run before device_ is replaced, so that the old session is the one that gets stopped.
    StopPlayback();
    device_ = std::move(device);
    device_mode_ = true;
    SetName(DevicePlaybackName(date_word, time_word));
    ResetBar();
    seek_bar_->SetRange(0, duration_s);
    seek_bar_->setEnabled(true);
    CheckItem(ButtonIndex(kButtonTurnOver), false);
    play_state_ = kPlaying;
    device_seconds_ = 0;
    ShowDeviceTime();
    StartDeviceTimer();
    UpdateButtons();
}

// Can be called with nothing playing. It leaves device_mode_ and device_ as they are;
// ClearDevicePlayback resets those.
void CFilePlayerCtl::StopPlayback() {
    end_timer_.stop();
    ending_ = false;
    if (device_mode_) {
        device_timer_.stop();
        play_state_ = kStopped;
        if (auto device = Device()) device->Stop();
    }
    if (reader_ != nullptr) {
        uint32_t exit_code = 0;
        try {
            reader_->Stop(&exit_code, -1);
        } catch (const runtime::CThreadException&) {
            // If the orderly stop throws, the thread is terminated instead, so the reader can be
            // released either way.
            reader_->Terminate(0, true);
        }
        reader_.reset();
    }
    play_state_ = kStopped;
    SetName(std::string());
    last_per_mille_ = 0;
    last_shown_ms_ = 0;
    duration_ms_ = 0;
    ResetBar();
    seek_bar_->setEnabled(false);
    CheckItem(ButtonIndex(kButtonSpeed1), true);
    speed_index_ = 0;
    UpdateButtons();
    QCoreApplication::removePostedEvents(this, kDownloadProgressEvent);
    QCoreApplication::removePostedEvents(this, kReaderProgressEvent);
    // The flags are otherwise cleared in event(), which removed events never reach. Left set, they
    // would keep later progress from being posted.
    reader_progress_queued_ = false;
    download_progress_queued_ = false;
    SetTimeText(QString());
    video_->update();
}

// Only forgets the session. StopPlayback needs device_ to stop the device, so it has to be called
// earlier.
void CFilePlayerCtl::ClearDevicePlayback() {
    device_mode_ = false;
    device_.reset();
}

void CFilePlayerCtl::Notify(uint32_t, uint32_t value, uint32_t) {
    download_progress_.store(value);
    if (!download_progress_queued_.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(kDownloadProgressEvent));
}

bool CFilePlayerCtl::event(QEvent* event) {
    if (event->type() == kReaderProgressEvent) {
        // Cleared before the value is read: a report that comes in between posts another event and
        // is not lost.
        reader_progress_queued_ = false;
        OnReaderProgress();
        return true;
    }
    if (event->type() == kDownloadProgressEvent) {
        download_progress_queued_ = false;
        OnDownloadProgress();
        return true;
    }
    return CBmpbtnContainer::event(event);
}

void CFilePlayerCtl::OnReaderProgress() {
    if (ending_ || seeking_ || reader_ == nullptr) return;
    const uint64_t packed = reader_progress_.load();
    const auto per_mille = static_cast<uint32_t>(packed >> 32);
    const auto position_ms = static_cast<uint32_t>(packed);
    // The user's hand on the thumb wins over the player's progress.
    if (per_mille != last_per_mille_ && !seek_bar_->IsDragging()) {
        last_per_mille_ = per_mille;
        seek_bar_->SetPos(static_cast<int32_t>(std::min<uint32_t>(per_mille, kSeekBarFileRange)));
    }
    // With 5,000 ms on the label, the next redraw comes at 6,000 ms. A seek moves last_shown_ms_
    // too, so this also works after a jump back.
    if (position_ms >= last_shown_ms_ + kTimeLabelStepMs) ShowFileTime(position_ms);
    // Either measure can signal the end. With a duration of 0 only the per mille counts.
    if (per_mille >= static_cast<uint32_t>(kSeekBarFileRange) ||
        (duration_ms_ > 0 && position_ms >= duration_ms_)) {
        // Keeps further progress from moving the bar until FinishEnd has rewound the file.
        ending_ = true;
        if (play_state_ == kPlaying) {
            reader_->PausePlayback();
            play_state_ = kPaused;
        }
        UpdateButtons();
        end_timer_.start();
    }
}

void CFilePlayerCtl::FinishEnd() {
    // The player's thread pauses between its steps; rewind once it has.
    if (reader_ == nullptr) {
        end_timer_.stop();
        ending_ = false;
        return;
    }
    // Looked at every 10 ms until the pause shows. play_state_ stays kPaused after the rewind, so
    // the play button then starts from the beginning.
    if (reader_->GetState() != runtime::kStatePaused) return;
    end_timer_.stop();
    reader_->LocateTimestamp(0, false);
    last_per_mille_ = 0;
    seek_bar_->SetPos(0);
    ShowFileTime(0);
    ending_ = false;
}

void CFilePlayerCtl::OnDownloadProgress() {
    if (seeking_) return;
    seek_bar_->SetMark(static_cast<int32_t>(download_progress_.load()));
}

// Shows the current second, then counts on. For a 3 second recording the ticks set the bar to 0,
// 1, 2 and 3, and the fourth reaches the maximum and stops playback.
void CFilePlayerCtl::OnDeviceTick() {
    seek_bar_->SetPos(device_seconds_);
    ++device_seconds_;
    ShowDeviceTime();
    if (seek_bar_->GetPos() >= seek_bar_->Maximum()) {
        device_timer_.stop();
        StopPlayback();
    }
}

void CFilePlayerCtl::closeEvent(QCloseEvent* event) {
    StopPlayback();
    CBmpbtnContainer::closeEvent(event);
}

void CFilePlayerCtl::SetTimeText(const QString& text) {
    time_text_ = text;
    const int index = ElementIndexFromId(kChildTimeLabel);
    if (index >= 0) update(Elements()[static_cast<size_t>(index)].Rect());
}

void CFilePlayerCtl::ShowFileTime(uint32_t position_ms) {
    last_shown_ms_ = position_ms;
    SetTimeText(QString::fromStdString(FileTimeLabel(position_ms, duration_ms_)));
}

void CFilePlayerCtl::ShowDeviceTime() {
    // Reads the bar, not device_seconds_, which during a tick is already one ahead of it.
    SetTimeText(QString::fromStdString(DeviceTimeLabel(seek_bar_->GetPos(), seek_bar_->Maximum())));
}

}  // namespace veltro
