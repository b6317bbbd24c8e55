// The per-device and per-pane members.
#include <cstdio>
#include <filesystem>

#include "platform/media/render/target_layout.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/slots/device_slots.h"

namespace veltro {
namespace {

// Byte `index` of the device's colour word (brightness, contrast,
// saturation, hue from the lowest byte up, as the set request orders them).
int32_t colour_byte(uint32_t word, int index) {
    // For index 1 the word 0x40302010 is shifted right by 8 and masked to 0x20, so the result lies
    // in 0 to 255. The index must stay within 0 to 3, as a shift of 32 or more is undefined.
    return static_cast<int32_t>((word >> (8 * index)) & 0xFFu);
}

// The mains-frequency values of SetHue.
constexpr int32_t kHue50Hz = 100;
constexpr int32_t kHue60Hz = 101;
// CaptureIndex and the recording ones act this long after the call, so a
// pane just bound has its first picture.
constexpr uint32_t kIndexActionDelayMs = 200;
// A PTZ code of 1 is action 101; others add 101, the pane-wise form adds 100.
constexpr uint32_t kPtzBase = 101;
constexpr uint32_t kPtzPaneBase = 100;

}  // namespace

// --- per-device members ---

int32_t DeviceSlots::StartSession(uint32_t devId, uint32_t, uint32_t) {
    // The shared pointer keeps the device object alive for the whole call, even if another thread
    // frees its slot meanwhile.
    const auto device = Device(devId);
    if (!device) return -1;
    // Video that is already live counts as success, so a repeated call does not start the stream
    // twice.
    if (device->GetFlags() & kFlagLiveVideo) return 0;
    return device->StartLiveVideo() == 0 ? 0 : -1;
}

uint32_t DeviceSlots::GetSessionState(uint32_t devId, uint32_t, uint32_t) {
    const auto device = Device(devId);
    // An unknown handle gives 0xFFFFFFFF, which has every flag bit set: compare with that value
    // before testing single flags.
    if (!device) return static_cast<uint32_t>(-1);
    return device->GetFlags();
}

uint32_t DeviceSlots::Vocalize(uint32_t devId, uint32_t) {
    if (const auto device = Device(devId)) device->StartLiveAudio();
    return 0;
}

uint32_t DeviceSlots::Mute(uint32_t devId, uint32_t) {
    if (const auto device = Device(devId)) device->StopLiveAudio();
    return 0;
}

uint32_t DeviceSlots::StartTalkback(uint32_t devId) {
    const auto device = Device(devId);
    if (!device) return static_cast<uint32_t>(-1);
    // StartTalk's own result is passed on, so -1 is added only for an unknown handle.
    return static_cast<uint32_t>(device->StartTalk());
}

uint32_t DeviceSlots::StopTalkback(uint32_t devId) {
    if (const auto device = Device(devId)) device->StopTalk();
    return 0;
}

void DeviceSlots::PTZControl(uint32_t devId, uint32_t, uint32_t code, uint32_t para1, uint32_t) {
    const auto device = Device(devId);
    if (!device) return;
    // Codes 0 and 1 both give 101, while code 2 gives 103. PTZControl2 adds 100 without a special
    // case, so the same code 2 gives 102 there.
    const uint32_t action = code == 1 ? kPtzBase : code + kPtzBase;
    device->PTZControl(static_cast<int32_t>(action), static_cast<int32_t>(para1));
}

uint32_t DeviceSlots::StartRecord(uint32_t devId, uint32_t) {
    // Recording is started by the pane that shows the device, not on the device here. The result
    // depends only on whether the handle is known.
    if (!Device(devId)) return 0;
    OnGui([&] {
        if (CVideoPaneWnd* pane = split_ ? split_->PaneShowing(devId) : nullptr)
            pane->StartRecord();
    });
    return 1;
}

uint32_t DeviceSlots::StopRecord(uint32_t devId, uint32_t) {
    if (!Device(devId)) return 0;
    OnGui([&] {
        if (CVideoPaneWnd* pane = split_ ? split_->PaneShowing(devId) : nullptr) pane->StopRecord();
    });
    return 0;
}

int32_t DeviceSlots::StartRecordFile(uint32_t devId, uint32_t, const std::string& sFileName) {
    const auto device = Device(devId);
    if (!device) return 0;
    // Here 0 from the device means failure, the reverse of StartLiveVideo. The device records by
    // itself in this case, so the pane is only told to show the recording state, and only after
    // the start has worked.
    if (device->StartRecord(sFileName, false) == 0) return 0;
    OnGui([&] {
        if (CVideoPaneWnd* pane = split_ ? split_->PaneShowing(devId) : nullptr)
            pane->SetRecordingState();
    });
    return 1;
}

// 1 unless the pane showing the device had its request refused (a snapshot
// still pending, or its file could not be made).
int32_t DeviceSlots::Snapshot(uint32_t devId, uint32_t, const std::string&) {
    if (!Device(devId)) return 0;
    return OnGui([&]() -> int32_t {
        CVideoPaneWnd* pane = split_ ? split_->PaneShowing(devId) : nullptr;
        // The conditional covers the whole `||` expression: no pane gives 1, a pane answering
        // nonzero gives 1, and a pane answering 0 gives 0.
        return pane == nullptr || pane->Snapshot() != 0 ? 1 : 0;
    });
}

int32_t DeviceSlots::DeleteFile(uint32_t, uint32_t bLocal, const std::string& sFile) {
    // With an error code, remove reports a missing or locked file here instead of throwing. The
    // code is not read, and the member answers 0 in every case.
    std::error_code ec;
    if (bLocal == 1) {
        std::filesystem::remove(sFile, ec);
    } else if (bLocal == 2) {
        // A remote file's name, slashes and all, is one file of the snapshot
        // folder: its slashes became '#' when it was saved.
        std::string name = sFile;
        // "/rec/a.jpg" becomes "#rec#a.jpg". This has to come before the join below, because
        // joining a path that starts with a slash would discard the folder.
        for (char& c : name)
            if (c == '/') c = '#';
        // The dots survive the replacement, so "a/../b" is now "a#..#b" and is still refused. A
        // plain name such as "a..b.jpg" is refused as well.
        if (name.find("..") != std::string::npos || name.find('\\') != std::string::npos) return 0;
        std::string folder;
        {
            // The folder is copied under the lock so that the disk access happens after the lock
            // is gone.
            std::lock_guard lock(mutex_);
            folder = capture_folder_;
        }
        // With an empty folder the joined path would be the bare name, taken relative to the
        // process's working directory, so nothing is removed then.
        if (!folder.empty()) std::filesystem::remove(std::filesystem::path(folder) / name, ec);
    }
    return 0;
}

// --- per-pane members ---

std::vector<std::pair<int, uint32_t>> DeviceSlots::TargetPanes(bool control_all) {
    // The panes are read in one GUI call and returned as a copy of index and handle pairs, so
    // callers can do device work on their own thread. A pane may change or a slot be freed before
    // an entry is used, which is why callers look each handle up again and check for null.
    return OnGui([&] {
        std::vector<std::pair<int, uint32_t>> panes;
        if (!split_) return panes;
        if (!control_all) {
            const CVideoPaneWnd* pane = split_->SelectedPane();
            if (pane && pane->IsBound()) panes.emplace_back(pane->Index(), pane->Binding().dev_id);
            return panes;
        }
        for (int i = 0; i < split_->PaneCount() && i < kMaxPanes; ++i) {
            const CVideoPaneWnd* pane = split_->Pane(i);
            if (pane->IsBound()) panes.emplace_back(i, pane->Binding().dev_id);
        }
        return panes;
    });
}

uint32_t DeviceSlots::SelectedDevice() {
    const auto panes = TargetPanes(false);
    // 0 stands for no bound selection. Device and SlotIndex refuse it, so callers can pass it on
    // unchecked.
    return panes.empty() ? 0 : panes.front().second;
}

void DeviceSlots::Rotate(uint32_t pane, uint32_t rot) {
    // Checked while still unsigned: a huge value is turned away here instead of becoming a
    // negative index in the cast below.
    if (pane >= static_cast<uint32_t>(kMaxPanes)) return;
    const uint32_t dev_id = OnGui([&]() -> uint32_t {
        const CVideoPaneWnd* p = split_ ? split_->Pane(static_cast<int>(pane)) : nullptr;
        return p ? p->Binding().dev_id : 0;
    });
    if (const auto device = Device(dev_id)) device->SetRotation(0, static_cast<int32_t>(rot));
}

void DeviceSlots::Rotate2(uint32_t rot) {
    for (const auto& [pane, dev_id] : TargetPanes(control_all_))
        if (const auto device = Device(dev_id)) device->SetRotation(0, static_cast<int32_t>(rot));
}

void DeviceSlots::SetZoom(uint32_t pane, uint32_t zoom) {
    if (pane >= static_cast<uint32_t>(kMaxPanes)) return;
    const uint32_t dev_id = OnGui([&]() -> uint32_t {
        const CVideoPaneWnd* p = split_ ? split_->Pane(static_cast<int>(pane)) : nullptr;
        return p ? p->Binding().dev_id : 0;
    });
    const auto device = Device(dev_id);
    if (!device) return;
    // The selector changes between stop and start, so the restart is made with the new one in
    // place. Selectors count from 1: zoom 0 selects 1 and zoom 1 selects 2.
    device->StopLiveVideo();
    device->SetStreamSelector(static_cast<int32_t>(zoom + 1));
    // A restart that fails ends what the pane carried and leaves it free, as
    // a failed open does, and quietly so, as this member answers nothing.
    if (device->StartLiveVideo() != 0) EndFailedRestart(static_cast<int>(pane), dev_id, *device);
}

void DeviceSlots::SetZoom2(uint32_t zoom) {
    // Values above 1 all fall to stream 2.
    const int32_t stream = zoom == 0 ? 0 : zoom == 1 ? 1 : 2;
    // Read once, so the choice of panes and the display mode agree even if another thread changes
    // the mode during the loop.
    const bool all = control_all_;
    for (const auto& [pane, dev_id] : TargetPanes(all)) {
        const auto device = Device(dev_id);
        if (!device) continue;
        device->StopLiveVideo();
        // The stream number goes into the bits from 16 up, above the default selector: stream 2
        // adds 131072.
        device->SetStreamWord(stream * 65536 + kDefaultStreamSelector);
        device->SetStreamSelector(kDefaultStreamSelector);
        if (CMediaSink* sink = device->GetMediaSink())
            sink->SetDisplayMode(all ? platform::render::kDisplayNativeSize
                                     : platform::render::kDisplayWholeWindow);
        // A failure ends only this pane's activity; the loop goes on with the remaining panes.
        if (device->StartLiveVideo() != 0) EndFailedRestart(pane, dev_id, *device);
    }
}

void DeviceSlots::PTZControl2(uint32_t code, uint32_t para1, uint32_t) {
    for (const auto& [pane, dev_id] : TargetPanes(control_all_)) {
        const auto device = Device(dev_id);
        // A device whose flags are all zero is skipped, so no command is sent to it.
        if (device && device->GetFlags() != 0)
            device->PTZControl(static_cast<int32_t>(code + kPtzPaneBase),
                               static_cast<int32_t>(para1));
    }
}

int32_t DeviceSlots::StartSession2() {
    if (control_all_) {
        for (const auto& [pane, dev_id] : TargetPanes(true))
            StartSession(dev_id, 0, 0);
        // Control-all mode has no single result to give: -1 is returned even when the streams
        // started. Vocalize2, StartRecord2 and Snapshot2 do the same.
        return -1;
    }
    const auto panes = TargetPanes(false);
    if (panes.empty()) return -1;
    const uint32_t stream = OnGui([&]() -> uint32_t {
        // This is a second GUI call after TargetPanes, so the split view may have gone in between
        // and the pane is checked again.
        const CVideoPaneWnd* pane = PaneAt(panes.front().first);
        return pane ? static_cast<uint32_t>(pane->Binding().stream) : 0;
    });
    return StartSession(panes.front().second, 0, stream);
}

void DeviceSlots::StopSession2() {
    const bool all = control_all_;
    for (const auto& [pane, dev_id] : TargetPanes(all)) {
        // The init-capture copies the pane index because a structured binding cannot be captured
        // directly in C++17.
        const uint32_t stream = OnGui([&, index = pane]() -> uint32_t {
            const CVideoPaneWnd* p = PaneAt(index);
            return p ? static_cast<uint32_t>(p->Binding().stream) : 0;
        });
        StopSession(dev_id, 0, stream);
        if (all) {
            // Bindings are cleared here only in control-all mode, and after StopSession, which is
            // given the stream read from the binding.
            OnGui([&, index = pane] {
                if (CVideoPaneWnd* p = PaneAt(index)) p->ClearBinding();
            });
        }
    }
}

int32_t DeviceSlots::Vocalize2() {
    if (control_all_) {
        for (const auto& [pane, dev_id] : TargetPanes(true))
            Vocalize(dev_id, 0);
        return -1;
    }
    const uint32_t dev_id = SelectedDevice();
    return dev_id ? static_cast<int32_t>(Vocalize(dev_id, 0)) : -1;
}

void DeviceSlots::Mute2() {
    for (const auto& [pane, dev_id] : TargetPanes(control_all_))
        Mute(dev_id, 0);
}

int32_t DeviceSlots::StartRecord2() {
    if (control_all_) {
        for (const auto& [pane, dev_id] : TargetPanes(true))
            StartRecord(dev_id, 0);
        return -1;
    }
    const uint32_t dev_id = SelectedDevice();
    // 1 for a selected device and -1 without one; 0 remains possible if the slot is freed between
    // the two calls.
    return dev_id ? static_cast<int32_t>(StartRecord(dev_id, 0)) : -1;
}

void DeviceSlots::StopRecord2() {
    for (const auto& [pane, dev_id] : TargetPanes(control_all_))
        StopRecord(dev_id, 0);
}

int32_t DeviceSlots::Snapshot2() {
    if (control_all_) {
        for (const auto& [pane, dev_id] : TargetPanes(true))
            Snapshot(dev_id, 0, {});
        return -1;
    }
    const uint32_t dev_id = SelectedDevice();
    return dev_id ? Snapshot(dev_id, 0, {}) : -1;
}

void DeviceSlots::SetHue(int32_t value) {
    if (value != kHue50Hz && value != kHue60Hz) return;
    for (const auto& [pane, dev_id] : TargetPanes(control_all_))
        if (const auto device = Device(dev_id)) device->SetPowerFreq(value == kHue50Hz ? 0 : 1);
}

bool DeviceSlots::CaptureIndex(int32_t index) {
    if (index < 0 || index >= kMaxPanes) return false;
    // The work runs after this call has returned, so the index is captured by value and the pane
    // is looked up when the timer fires. Capturing `this` relies on the timer's context object
    // being owned by the slots: destroying them drops the pending work. The true below therefore
    // says only that the index was in range.
    AfterDelay(kIndexActionDelayMs, [this, index] {
        if (CVideoPaneWnd* pane = PaneAt(index)) pane->Snapshot();
    });
    return true;
}

bool DeviceSlots::StartRecordIndex(int32_t index) {
    if (index < 0 || index >= kMaxPanes) return false;
    AfterDelay(kIndexActionDelayMs, [this, index] {
        if (CVideoPaneWnd* pane = PaneAt(index)) pane->StartRecord();
    });
    return true;
}

bool DeviceSlots::StopRecordIndex(int32_t index) {
    if (index < 0 || index >= kMaxPanes) return false;
    // Unlike StartRecordIndex, this acts without the delay and returns once the GUI thread has
    // handled the pane.
    OnGui([&] {
        if (CVideoPaneWnd* pane = split_ ? split_->Pane(index) : nullptr) pane->StopRecord();
    });
    return true;
}

bool DeviceSlots::IsPlay() {
    // True as soon as the selected pane is bound to a device, whether or not video is running. The
    // selected pane alone counts, even in control-all mode.
    return SelectedDevice() != 0;
}

uint32_t DeviceSlots::GetSessionState2() {
    const auto device = Device(SelectedDevice());
    // No device gives 0 here, where GetSessionState gives 0xFFFFFFFF.
    return device ? device->GetFlags() : 0;
}

std::string DeviceSlots::GetCurIndexUrl() {
    const auto device = Device(SelectedDevice());
    return device ? device->device_id() : std::string();
}

int32_t DeviceSlots::GetContrast() {
    const uint32_t dev_id = SelectedDevice();
    const auto device = Device(dev_id);
    if (!device) return kDefaultColourValue;
    // This getter is the one that queries the device; brightness, saturation and hue are read from
    // the word it stores, so call it first to refresh them. The query runs before the lock is
    // taken, as the table's lock is never held across a device call.
    const uint32_t word = device->GetVideoColor()[2];
    // SlotIndex locks the same non-recursive mutex, so it must be called before the guard below or
    // the thread would deadlock.
    const int index = SlotIndex(dev_id);
    std::lock_guard lock(mutex_);
    // The slot may have been freed during the query. The word is then not stored, but its contrast
    // byte is still returned.
    if (index >= 0) slots_[static_cast<size_t>(index)].colour_word = word;
    return colour_byte(word, 1);
}

int32_t DeviceSlots::LastColourByte(int byte) {
    // The last answer only: no new query.
    const int index = SlotIndex(SelectedDevice());
    if (index < 0) return kDefaultColourValue;
    std::lock_guard lock(mutex_);
    return colour_byte(slots_[static_cast<size_t>(index)].colour_word, byte);
}

int32_t DeviceSlots::GetBright() {
    return LastColourByte(0);
}
int32_t DeviceSlots::GetSaturation() {
    return LastColourByte(2);
}
int32_t DeviceSlots::GetHue() {
    // This is the picture's hue byte and does not read back what SetHue sets; the mains frequency
    // is read by GetHZ.
    return LastColourByte(3);
}

int32_t DeviceSlots::GetHZ() {
    const auto device = Device(SelectedDevice());
    return device ? device->GetPowerFreq() : 0;
}

}  // namespace veltro
