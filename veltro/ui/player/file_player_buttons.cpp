// The player's buttons and its seek bar.
#include <algorithm>

#include "veltro/ui/player/file_player_ctl.h"

namespace veltro {

// In device mode the speed, play and pause buttons act on the device session. If that session has
// expired the call is skipped, but the window's own state still changes. UpdateButtons runs after
// every press, even one that did nothing.
void CFilePlayerCtl::OnButton(uint32_t id) {
    switch (id) {
        case kButtonSpeed1:
        case kButtonSpeed2:
        case kButtonSpeed4:
        case kButtonSpeed8:
            // The speed buttons have the ids 0 to 3, which double as the speed index: the 4x
            // button gives 2. Their ids cannot be renumbered on their own.
            speed_index_ = static_cast<int>(id);
            if (device_mode_) {
                if (auto device = Device()) device->SetRate(speed_index_);
            } else if (reader_ != nullptr) {
                reader_->SetXRate(speed_index_);
            }
            break;
        case kButtonTurnOver: {
            const bool checked =
                (GetItemState(ButtonIndex(kButtonTurnOver)) & toolbar::kStateChecked) != 0;
            if (reader_ != nullptr) reader_->SetFlipMode(checked ? kFlipTurnOver : 0);
            break;
        }
        case kButtonPlay:
        case kButtonPause:
            // StopPlayback empties the name, so after a stop there is nothing to resume. Past this
            // check both buttons act as one toggle: play_state_ decides, not the id that was
            // pressed.
            if (name_.empty()) break;
            if (device_mode_) {
                auto device = Device();
                if (play_state_ == kPlaying) {
                    if (device) device->Pause();
                    play_state_ = kPaused;
                    device_timer_.stop();
                } else {
                    if (device) device->Resume();
                    play_state_ = kPlaying;
                    StartDeviceTimer();
                }
            } else if (reader_ != nullptr) {
                if (play_state_ == kPlaying) {
                    reader_->PausePlayback();
                    play_state_ = kPaused;
                } else {
                    reader_->ContinuePlayback();
                    play_state_ = kPlaying;
                }
            }
            break;
        case kButtonStop:
            StopPlayback();
            break;
        default:
            break;
    }
    UpdateButtons();
}

void CFilePlayerCtl::UpdateButtons() {
    const bool playing = play_state_ == kPlaying;
    const int play = ButtonIndex(kButtonPlay);
    const int pause = ButtonIndex(kButtonPause);
    EnableItem(play, !playing && !name_.empty());
    ShowItem(play, !playing);
    EnableItem(pause, playing);
    ShowItem(pause, playing);
    EnableItem(ButtonIndex(kButtonStop), play_state_ != kStopped);
    for (uint32_t id : {kButtonSpeed1, kButtonSpeed2, kButtonSpeed4, kButtonSpeed8})
        EnableItem(ButtonIndex(id), true);
}

void CFilePlayerCtl::OnSeekBar(int code, int position) {
    if (code != toolbar::kScrollThumbReleased) return;
    // While this is set, OnReaderProgress and OnDownloadProgress return at once, so a progress
    // event delivered during the seek cannot move the bar.
    seeking_ = true;
    if (device_mode_) {
        if (position != device_seconds_) {
            auto device = Device();
            // If the device refuses, device_seconds_ keeps its old value and the next tick puts
            // the bar back there.
            if (device && device->LocateTime(position) == 0) device_seconds_ = position;
            ShowDeviceTime();
        }
    } else if (reader_ != nullptr && static_cast<uint32_t>(position) != last_per_mille_) {
        last_per_mille_ = static_cast<uint32_t>(position);
        // The bar counts per mille, so one step is the duration divided by 1000, remainder
        // dropped: 90,500 ms gives 90 ms a step, and position 500 seeks to 45,000 ms.
        const uint64_t target_ms =
            uint64_t{static_cast<uint32_t>(std::max(position, 0))} * (duration_ms_ / 1000);
        reader_->LocateTimestamp(static_cast<uint32_t>(std::min<uint64_t>(target_ms, UINT32_MAX)),
                                 false);
        ShowFileTime(static_cast<uint32_t>(std::min<uint64_t>(target_ms, UINT32_MAX)));
    }
    seeking_ = false;
}

}  // namespace veltro
