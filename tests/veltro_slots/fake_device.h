// A device object that connects and streams without a link: the result of
// each step is set by the test, and what the slots asked of it is counted.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "veltro/device/p2p/p2p_device.h"
#include "veltro/media/channel/p2p_media_channel.h"

namespace veltro_test {

class FakeDevice final : public veltro::CP2pDeviceBase {
public:
    FakeDevice(const std::string& host, const std::string& user, const std::string& password,
               int32_t connect_result, uint32_t link_kind, int32_t live_result)
        : CP2pDeviceBase("", host, user, password, std::make_unique<veltro::CP2pMediaChannel>()),
          connect_result_(connect_result),
          link_kind_(link_kind),
          live_result_(live_result) {}

    int32_t Connect() override {
        if (before_connect) before_connect();
        ++connects;
        if (connect_result_ != 0) return connect_result_;
        flags = (link_kind_ << veltro::kFlagLinkKindShift) | veltro::kFlagConnected;
        return 0;
    }
    void Close() override {
        ++closes;
        flags = 0;
    }
    uint32_t GetFlags() const override { return flags.load(); }
    int32_t StartLiveVideo() override {
        ++live_starts;
        if (live_result_ != 0) return live_result_;
        flags |= veltro::kFlagLiveVideo;
        return 0;
    }
    void StopLiveVideo() override {
        ++live_stops;
        flags &= ~veltro::kFlagLiveVideo;
    }
    int32_t StartLiveAudio() override {
        flags |= veltro::kFlagLiveSound;
        return 0;
    }
    void StopLiveAudio() override { flags &= ~veltro::kFlagLiveSound; }
    int32_t StartTalk() override { return 0; }
    void StopTalk() override {}
    int32_t StartRecord(const std::string&, bool) override { return 1; }
    void StopRecord() override {}

    // Runs first in Connect, on the connecting thread (set before use).
    std::function<void()> before_connect;
    std::atomic<uint32_t> flags{0};
    std::atomic<int> connects{0};
    std::atomic<int> closes{0};
    std::atomic<int> live_starts{0};
    std::atomic<int> live_stops{0};

private:
    int32_t connect_result_;
    uint32_t link_kind_;
    int32_t live_result_;
};

}  // namespace veltro_test
