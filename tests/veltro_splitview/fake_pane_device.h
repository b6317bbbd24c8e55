// A device for the panes that records what it is asked, and a control that
// collects the split view's messages.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>

#include "veltro/ui/splitview/pane_device.h"

namespace veltro_test {

class FakePaneDevice final : public veltro::PaneDevice {
public:
    explicit FakePaneDevice(veltro::PaneDeviceKind kind = veltro::PaneDeviceKind::kP2p)
        : kind_(kind) {}
    veltro::PaneDeviceKind Kind() const override { return kind_; }
    bool AwaitingFrames() const override { return awaiting.load(); }
    bool GaveUpReconnecting() const override { return gave_up.load(); }
    int RequestSnapshot(const std::string& path) override { return Note("snapshot " + path, 1); }
    int StartRecord(const std::string& path) override { return Note("record " + path, 0); }
    int StartRecordInFolder(const std::string& folder) override {
        return Note("record-in " + folder, 0);
    }
    int StopRecord() override { return Note("stop-record", 0); }
    int StartLiveAudio() override { return Note("start-audio", audio_result.load()); }
    int StopLiveAudio() override { return Note("stop-audio", 0); }
    int StartTalk() override { return Note("start-talk", talk_result.load()); }
    int StopTalk() override { return Note("stop-talk", 0); }
    int StopLiveVideo() override { return Note("stop-video", 0); }

    std::vector<std::string> Calls() const;
    size_t CallCount() const;

    std::atomic<bool> awaiting{false};
    std::atomic<bool> gave_up{false};
    // What the starts of sound and talk answer.
    std::atomic<int> audio_result{0};
    std::atomic<int> talk_result{0};

private:
    int Note(std::string call, int result);
    veltro::PaneDeviceKind kind_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// What the split view tells its control.
enum class ControlNotice { kPaneSelected, kLeftButtonUp };

class MessageCollector final : public QObject {
public:
    bool event(QEvent* e) override;
    int Count(ControlNotice notice) const;
    // The pane index of the last selection, or -1.
    int Last(ControlNotice notice) const;
    void Clear() { seen_.clear(); }

private:
    std::vector<std::pair<ControlNotice, int>> seen_;
};

}  // namespace veltro_test
