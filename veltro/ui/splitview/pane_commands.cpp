// The pane's commands: its context menu, snapshots, recordings and the stop
// sequence.
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <chrono>

#include "veltro/ui/splitview/media_folders.h"
#include "veltro/ui/splitview/pane_workers.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/ui/splitview/video_pane_wnd.h"

namespace veltro {

// Offers either the start or the stop of recording, sound and talk, by the pane's present marks.
// popup does not wait for the choice, so the menu lives on the heap in menu_ and the next call
// deletes it; a chosen entry comes back through OnCommand.
void CVideoPaneWnd::ShowContextMenu(const QPoint& global_pos) {
    if (!menu_allowed_ || !IsBound() || !menu_enabled_ || split_->IsSinglePane()) return;
    setCursor(Qt::ArrowCursor);
    if (menu_) delete menu_.data();
    menu_ = new QMenu(this);
    auto add = [this](std::string_view key, int command) {
        QAction* action = menu_->addAction(split_->Text(key));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    };
    if (!full_screen_) add("WIFI.STOP", kPaneCmdStop);
    if (recording_) {
        add("WIFI.STOPRECORD", kPaneCmdStopRecord);
    } else {
        add("WIFI.STARTRECORD", kPaneCmdStartRecord);
    }
    add("WIFI.SNAP", kPaneCmdSnapshot);
    if (sound_on_) {
        add("WIFI.STOPSOUND", kPaneCmdSoundOff);
    } else {
        add("WIFI.STARTSOUND", kPaneCmdSoundOn);
    }
    if (talk_on_) {
        add("VeltCtrl.StoptTalk", kPaneCmdTalkOff);
    } else {
        add("VeltCtrl.StartTalk", kPaneCmdTalkOn);
    }
    menu_->popup(global_pos);
}

// The worker lambdas hold their own shared_ptr to the device, so it stays alive until they are
// done even when the pane's binding is cleared meanwhile.
void CVideoPaneWnd::OnCommand(int command) {
    if (!IsBound()) return;
    std::shared_ptr<PaneDevice> device = binding_.device;
    switch (command) {
        case kPaneCmdWifi:
            split_->OpenWifiDialog(binding_);
            break;
        case kPaneCmdSoundOff:
            sound_on_ = false;
            // Makes a start that is still on its worker out of date, so its late failure no longer
            // touches the mark. Talk-off does the same with its own counter.
            ++sound_commands_;
            if (device) workers_->Run([device] { device->StopLiveAudio(); });
            Click();
            break;
        case kPaneCmdSoundOn:
            StartMarked(&CVideoPaneWnd::sound_on_, &CVideoPaneWnd::sound_commands_,
                        &PaneDevice::StartLiveAudio);
            Click();
            break;
        case kPaneCmdTalkOn:
            StartMarked(&CVideoPaneWnd::talk_on_, &CVideoPaneWnd::talk_commands_,
                        &PaneDevice::StartTalk);
            Click();
            break;
        case kPaneCmdTalkOff:
            talk_on_ = false;
            ++talk_commands_;
            Click();
            if (device) workers_->Run([device] { device->StopTalk(); });
            break;
        case kPaneCmdSnapshot:
            Snapshot();
            break;
        case kPaneCmdStartRecord:
            StartRecord();
            break;
        case kPaneCmdStopRecord:
            StopRecord();
            break;
        case kPaneCmdStop:
            Stop();
            break;
        default:
            break;
    }
}

// Sets the mark before the device has answered, runs the start on a worker and takes the mark back
// when the start returns non-zero. The member pointers let sound and talk share this. Example: on,
// off and on again number the commands 1, 2 and 3; if the first start then fails, 1 is not 3 and
// the mark of the third command stays.
void CVideoPaneWnd::StartMarked(bool CVideoPaneWnd::*mark, uint64_t CVideoPaneWnd::*serial,
                                int (PaneDevice::*start)()) {
    this->*mark = true;
    const uint64_t command = ++(this->*serial);
    std::shared_ptr<PaneDevice> device = binding_.device;
    if (!device) return;
    // Taken now and compared when a failure comes back, so that a failure from an earlier binding
    // leaves the present one's mark alone.
    const uint64_t generation = generation_;
    // The pane outlives its workers (it joins them), so `this` holds.
    workers_->Run([this, device, start, mark, serial, command, generation] {
        if (((*device).*start)() == 0) return;
        // Queued to the pane's own thread, because the marks and counters have no lock and must
        // not be changed from a worker.
        QMetaObject::invokeMethod(
            this,
            [this, mark, serial, command, generation] {
                if (generation == generation_ && command == this->*serial) this->*mark = false;
            },
            Qt::QueuedConnection);
    });
}

// Also rewrites the pane's stored folder through the reference: with the split view's folder
// "/data", a bare "CAM1" is kept as "/data/CAM1", and its separator leaves it unchanged in later
// calls. The result ends in '/', so a file name can be appended directly; it is empty when the
// default is empty too.
std::string CVideoPaneWnd::MediaFolderFor(bool recording) {
    std::string& pane_folder = recording ? record_folder_ : capture_folder_;
    const MediaFolder folder =
        media_folder_for(pane_folder, recording ? split_->RecordFolder() : split_->CaptureFolder());
    pane_folder = folder.pane_folder;
    std::string result = folder.folder;
    if (result.empty())
        result = recording ? split_->DefaultRecordFolder() : split_->DefaultCaptureFolder();
    if (result.empty()) return result;
    make_media_folder(result);
    if (result.back() != '/') result += '/';
    return result;
}

int CVideoPaneWnd::SnapshotTo(const std::string& path) {
    if (!binding_.device) return 0;
    return binding_.device->RequestSnapshot(path);
}

int CVideoPaneWnd::Snapshot() {
    if (!IsBound()) return 0;
    const std::string path =
        MediaFolderFor(false) + media_file_stem(std::chrono::system_clock::now()) + ".jpg";
    const int taken = SnapshotTo(path);
    Click();
    return taken;
}

void CVideoPaneWnd::StartRecord() {
    if (!IsBound() || !binding_.device) return;
    PaneDevice& device = *binding_.device;
    if (device.Kind() == PaneDeviceKind::kDirect) {
        if (device.LoggedIn()) {
            // The direct path names its own files in the pane's folder.
            const MediaFolder folder = media_folder_for(record_folder_, split_->RecordFolder());
            // Uses pane_folder, not the folder member that MediaFolderFor returns, and hands the
            // device a directory. The other kind of device gets a complete file path below.
            record_folder_ = folder.pane_folder;
            std::string target =
                record_folder_.empty() ? split_->DefaultRecordFolder() : record_folder_;
            if (!target.empty()) {
                make_media_folder(target);
                if (target.back() != '/') target += '/';
                device.StartRecordInFolder(target);
            }
        }
        SetRecordingState();
        return;
    }
    // The clock is read once for both files, so picture and recording share their stem down to the
    // millisecond.
    const std::string base =
        MediaFolderFor(true) + media_file_stem(std::chrono::system_clock::now());
    // A picture of the recording's start beside it.
    SnapshotTo(base + ".jpg");
    device.StartRecord(base + ".mp4");
    SetRecordingState();
}

void CVideoPaneWnd::StopRecord() {
    if (!IsBound()) return;
    if (binding_.device) binding_.device->StopRecord();
    ClearRecordingState();
}

// Runs in three steps: this thread marks the pane as closing and disables its menu, a worker makes
// the device's stop calls, and a timer then leads to FinishStop. The binding is not cleared here
// but in FinishStop, and the generation taken here tells whether it is still the same one.
void CVideoPaneWnd::Stop() {
    closed_ = false;
    if (menu_) menu_->close();
    if (!IsBound()) return;
    if (label_) label_->setText(QString());
    Click();
    update();
    menu_enabled_ = false;
    closing_ = true;
    // Read before the state is cleared, because the worker runs later and still has to know
    // whether a recording was going.
    const bool was_recording = recording_;
    if (was_recording) ClearRecordingState();
    update();
    const uint64_t generation = generation_;
    std::shared_ptr<PaneDevice> device = binding_.device;
    workers_->Run([this, device, was_recording, generation] {
        if (device) {
            // A P2P device gets all four stop calls whatever the marks say; other kinds stop the
            // live video, and a recording only if one was running.
            if (device->Kind() == PaneDeviceKind::kP2p) {
                device->StopRecord();
                device->StopTalk();
                device->StopLiveVideo();
                device->StopLiveAudio();
            } else {
                if (was_recording) device->StopRecord();
                device->StopLiveVideo();
            }
        }
        // The pane outlives its workers (it joins them), so `this` holds.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // The delay starts only once the device's stop calls have returned, however long
                // they took.
                split_->update();
                QTimer::singleShot(kPaneStopReleaseMs, this,
                                   [this, generation] { FinishStop(generation); });
            },
            Qt::QueuedConnection);
    });
}

// The closing state ends and the menu is enabled again in either case; only the binding and
// closed_ depend on the generation. A stop begun at generation 4 that finds 5 here leaves the
// binding alone and closed_ false.
void CVideoPaneWnd::FinishStop(uint64_t generation) {
    if (label_) label_->hide();
    // A device bound here since the stop keeps its pane.
    const bool unchanged = generation == generation_;
    if (unchanged) ClearBinding();
    closing_ = false;
    Click();
    update();
    menu_enabled_ = true;
    // Uses the comparison made before ClearBinding, so nothing that call changes can alter the
    // answer.
    closed_ = unchanged;
}

}  // namespace veltro
