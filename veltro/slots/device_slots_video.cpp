// Binding devices to panes: ShowVideo, StopSession and device events.
#include "platform/base/debug.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/slots/device_slots.h"
#include "veltro/slots/p2p_pane_device.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro {

void DeviceSlots::BindPane(CVideoPaneWnd* pane, uint32_t devId, int32_t stream) {
    std::shared_ptr<P2pPaneDevice> pane_device;
    std::string capture;
    std::string record;
    {
        const int index = SlotIndex(devId);
        std::lock_guard lock(mutex_);
        if (index < 0) return;
        pane_device = slots_[static_cast<size_t>(index)].pane_device;
        capture = capture_folder_;
        record = record_folder_;
    }
    pane->SetFolders(record, capture);
    pane->SetLoading();
    pane->Bind(devId, stream, pane_device);
}

void DeviceSlots::FreeFailedPane(int index, uint32_t devId, CMediaSink* sink) {
    OnGui([&] {
        CVideoPaneWnd* pane = PaneAt(index);
        if (!pane) return;
        if (sink) sink->UnbindWindow(pane);
        if (!pane->IsBound() || pane->Binding().dev_id == devId) pane->ClearBinding();
    });
}

void DeviceSlots::EndFailedRestart(int index, uint32_t devId, CP2pDeviceBase& device) {
    // Left running behind a free pane, the microphone would go on to the
    // camera with nothing on screen to stop it, and the recording would
    // stay open.
    device.StopRecord();
    device.StopTalk();
    device.StopLiveAudio();
    FreeFailedPane(index, devId, device.GetMediaSink());
}

int32_t DeviceSlots::ShowVideo(uint32_t devId, int32_t chn, uint32_t iVideo, int32_t where) {
    if (where >= kMaxPanes) return -1;
    const std::shared_ptr<CP2pDeviceBase> device = Device(devId);
    if (!device || device->GetFlags() == 0) return -1;
    CMediaSink* sink = device->GetMediaSink();

    // The pane for the device, chosen and laid out on the GUI thread.
    struct Choice {
        int32_t result = 0;  // a result that ends ShowVideo, or 0
        int target = -1;
        uint32_t previous = 0;  // the device the target pane shows
    };
    const Choice choice = OnGui([&]() -> Choice {
        Choice c;
        // Without the split view there is no pane to show a device in.
        if (!split_) {
            c.result = -1;
            return c;
        }
        int target = where;
        for (int i = 0; i < kMaxPanes; ++i) {
            CVideoPaneWnd* pane = split_->Pane(i);
            if (pane->Binding().dev_id != devId) continue;
            if (pane->Binding().stream != static_cast<int32_t>(iVideo)) {
                target = i;
                break;
            }
            if (i < split_->PaneCount()) {
                if (where >= 0 && where != i) split_->SwapPanes(i, where);
                c.result = kShowVideoAlreadyShown;
                return c;
            }
            if (i == where) {
                c.result = kShowVideoAlreadyShown;
                return c;
            }
        }
        if (target < 0) {
            CVideoPaneWnd* free_pane = split_->FirstFreePane();
            if (!free_pane) {
                c.result = -1;
                return c;
            }
            target = free_pane->Index();
        }
        if (target >= split_->PaneCount()) {
            if (target >= 9) {
                split_->SetLayout(4, 4);
            } else if (target >= 4) {
                split_->SetLayout(3, 3);
            } else if (target >= 1) {
                split_->SetLayout(2, 2);
            }
        }
        c.target = target;
        CVideoPaneWnd* pane = split_->Pane(target);
        if (pane->IsBound()) c.previous = pane->Binding().dev_id;
        return c;
    });
    if (choice.result != 0) return choice.result;
    const int target = choice.target;

    // The device the target pane showed lets go of it.
    if (choice.previous != 0 && choice.previous != devId) {
        const auto previous = Device(choice.previous);
        if (previous) {
            previous->StopRecord();
            previous->StopTalk();
            previous->StopLiveAudio();
            previous->StopLiveVideo();
        }
        OnGui([&] {
            if (previous && previous->GetMediaSink()) previous->GetMediaSink()->DetachAll();
            if (CVideoPaneWnd* pane = PaneAt(target)) pane->ClearBinding();
        });
        if (previous) previous->Close();
    }

    const bool live = (device->GetFlags() & kFlagLiveVideo) != 0;
    bool decoding = true;
    OnGui([&] {
        if (CVideoPaneWnd* pane = PaneAt(target); pane && sink) {
            sink->BindWindow(pane, live);
            decoding = !live || sink->IsDecoding();
        }
    });
    // A stream whose thread the system refused shows nothing: the open
    // fails as a failed open does, and the pane stays free for the next. A
    // pane that showed the device in another stream is a failed restart:
    // what it carried ends with it.
    auto refused = [&] {
        if (choice.previous == devId) {
            EndFailedRestart(target, devId, *device);
        } else {
            FreeFailedPane(target, devId, sink);
        }
        return -1;
    };
    if (!decoding) return refused();
    int32_t result = chn;
    if (!live) {
        device->SetVideoChannel(chn);
        std::string thumbnail;
        {
            std::lock_guard lock(mutex_);
            thumbnail = thumbnail_path_;
        }
        OnGui([&] {
            if (CVideoPaneWnd* pane = PaneAt(target)) pane->SetThumbnailPath(thumbnail);
        });
        result = device->StartLiveVideo();
        // The thumbnail path stays for the next open.
        if (result == kLiveThreadRefused) return refused();
        if (result == 105 || result == kShowVideoLoginRefused) {
            // The device refused the login: it goes, and its slot with it.
            const int index = SlotIndex(devId);
            if (index >= 0) Release(index);
            return kShowVideoLoginRefused;
        }
        std::string path;
        {
            std::lock_guard lock(mutex_);
            path.swap(thumbnail_path_);
        }
        if (!path.empty() && sink) sink->RequestSnapshot(path);
    }
    OnGui([&] {
        CVideoPaneWnd* pane = PaneAt(target);
        if (!pane) return;
        BindPane(pane, devId, static_cast<int32_t>(iVideo));
        pane->update();
    });
    if (notify_click_) notify_click_();
    return result;
}

int32_t DeviceSlots::ShowVideo2(uint32_t iVideo) {
    const auto [index, dev_id] = OnGui([&]() -> std::pair<int, uint32_t> {
        const CVideoPaneWnd* pane = split_ ? split_->SelectedPane() : nullptr;
        if (!pane || !pane->IsBound()) return {-1, 0};
        return {pane->Index(), pane->Binding().dev_id};
    });
    if (index < 0) return -1;
    return ShowVideo(dev_id, 0, iVideo, index);
}

void DeviceSlots::StopSession(uint32_t devId, uint32_t chn, uint32_t iVideo) {
    {
        std::lock_guard lock(mutex_);
        forced_pane_ = -1;
    }
    if (devId == kReleasePaneDevice && chn == kReleasePaneDevice) {
        {
            std::lock_guard lock(mutex_);
            forced_pane_ = static_cast<int32_t>(iVideo);
        }
        if (iVideo >= static_cast<uint32_t>(kMaxPanes)) return;
        const uint32_t shown = OnGui([&]() -> uint32_t {
            const CVideoPaneWnd* pane = PaneAt(static_cast<int>(iVideo));
            return pane && pane->IsBound() ? pane->Binding().dev_id : 0;
        });
        const int index = SlotIndex(shown);
        if (index >= 0) Release(index);
        return;
    }
    const auto device = Device(devId);
    if (!device) return;
    device->StopRecord();
    device->StopTalk();
    device->StopLiveVideo();
    device->StopLiveAudio();
    OnGui([&] {
        for (int i = 0; i < kMaxPanes; ++i) {
            CVideoPaneWnd* pane = PaneAt(i);
            if (!pane) return;
            if (pane->Binding().dev_id == devId &&
                pane->Binding().stream == static_cast<int32_t>(iVideo))
                pane->update();
        }
    });
}

void DeviceSlots::HandleDeviceEvent(uint32_t devId, int32_t code) {
    if (code < 1 || code > 3) return;
    const auto device = Device(devId);
    if (!device || !split_) return;
    CVideoPaneWnd* pane = split_->PaneShowing(devId);
    if (!pane) {
        pane = split_->FirstFreePane();
        if (!pane) return;
        if (CMediaSink* sink = device->GetMediaSink()) {
            sink->BindWindow(pane, true);
            // Refused its decoder, the pane would show nothing: it stays
            // free, unalarmed, for the next open of the device.
            if (!sink->IsDecoding()) {
                FreeFailedPane(pane->Index(), devId, sink);
                return;
            }
        }
        BindPane(pane, devId, 0);
    }
    pane->StartAlarmBlink();
}

}  // namespace veltro
