// The direct CTP path against a simulated device on loopback: the device
// with its media side and the few canned replies the path asks for, panes
// that record what the path does to them, and the host's events.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/sound/sound_null.h"
#include "tests/support/files.h"
#include "tools/devsim/ctp_service.h"
#include "tools/devsim/media_service.h"
#include "veltro/ctp/ctp_path.h"

namespace veltro_test {

inline constexpr int kPaneCount = 4;

class FakePanes : public veltro::CtpPanes {
public:
    FakePanes();
    bool exists() const override { return true; }
    int32_t PaneShowing(const veltro::CCtpDeviceConn* conn) const override;
    int32_t FirstFreePane() const override;
    QWidget* PaneWindow(int32_t pane) override;
    void BindPane(int32_t pane, veltro::CCtpDeviceConn* conn) override;
    void ReleaseConnection(veltro::CCtpDeviceConn* conn) override;
    void SetRecordingMark(int32_t pane, bool on) override;
    void Blink(int32_t pane) override;
    void SetLabel(int32_t pane, const std::string& text) override;

    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<const veltro::CCtpDeviceConn*> bound;
    std::vector<bool> marks;
    std::vector<int> blinks;
    std::vector<std::string> labels;
};

struct HostLog {
    std::vector<std::pair<int32_t, uint32_t>> alerts;
    int clicks = 0;
    struct File {
        std::string name, time;
        uint32_t length;
    };
    std::vector<File> files;
    std::vector<std::string> warnings;
    std::vector<std::string> sounds;
    int sound_stops = 0;
};

class CtpPathTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the device with `channels` video channels.
    void StartDevice(int32_t channels = 1);
    veltro::CCtpDeviceConn* Connect();

    // The application object exists before the first widget.
    struct AppFirst {
        AppFirst();
    } app_first_;
    test_support::TempDir dir_;
    std::string video_dir_, picture_dir_, capture_dir_, record_dir_;
    uint32_t record_duration_ = 2;
    std::unique_ptr<devsim::CtpService> device_;
    std::unique_ptr<devsim::MediaService> media_;
    platform::sound::NullSoundBackend sound_;
    FakePanes panes_;
    HostLog log_;
    std::unique_ptr<veltro::CtpPath> path_;
};

}  // namespace veltro_test
