// A P2P device as a pane sees it: the pane's commands become the device's
// operations, its snapshots go through the device's media sink.
#pragma once

#include <memory>

#include "veltro/device/p2p/p2p_device.h"
#include "veltro/ui/splitview/pane_device.h"

namespace veltro {

// Shares ownership of the device, so the device object lives at least as long as a pane keeps this
// adapter.
class P2pPaneDevice final : public PaneDevice {
public:
    // The device must not be null: the methods use the pointer without checking it.
    explicit P2pPaneDevice(std::shared_ptr<CP2pDeviceBase> device) : device_(std::move(device)) {}

    PaneDeviceKind Kind() const override { return PaneDeviceKind::kP2p; }
    bool AwaitingFrames() const override { return device_->awaiting_frames(); }
    bool GaveUpReconnecting() const override { return device_->given_up(); }
    int RequestSnapshot(const std::string& path) override;
    int StartRecord(const std::string& mp4_path) override {
        return device_->StartRecord(mp4_path, false);
    }
    // The result is a fixed 0, as for the other stop commands here, whereas the start commands
    // hand back the device's own result.
    int StopRecord() override {
        device_->StopRecord();
        return 0;
    }
    int StartLiveAudio() override { return device_->StartLiveAudio(); }
    int StopLiveAudio() override {
        device_->StopLiveAudio();
        return 0;
    }
    int StartTalk() override { return device_->StartTalk(); }
    int StopTalk() override {
        device_->StopTalk();
        return 0;
    }
    int StopLiveVideo() override {
        device_->StopLiveVideo();
        return 0;
    }

    // The reference lasts only as long as the adapter; copy the pointer to keep the device longer.
    const std::shared_ptr<CP2pDeviceBase>& Device() const { return device_; }

private:
    std::shared_ptr<CP2pDeviceBase> device_;
};

}  // namespace veltro
