/*
 * Builds the surroundings a CTP path test runs in: a device simulated in the same process, four
 * panes that store what is done to them, and host callbacks that append to a log. SetUp makes the
 * path alone; a test that needs a device calls StartDevice and then Connect, which reads the port
 * the running device reports. The tests then compare the panes and the log with what they asked of
 * the path. TearDown ends the path before the network library, and the library before the media
 * and device services.
 */
#include "tests/veltro_ctp/ctp_path_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/wait.h"
#include "tests/veltro_video/video_test_support.h"
#include "zandor/zandor.h"

namespace veltro_test {

namespace {

// What the simulated device lacks of the commands the path sends.
constexpr char kCommands[] = R"([cfgviattr]
body=-cname door\r\n-active 1\r\n-cif 3\r\n-norm 0\r\n\r\n

[ls]
framing=lines
body=Chn0-a-150307102030.v264,1,1425723630,60,0,0\r\nrec2.v264,1,1425723700,15,0,0\r\n\r\n

[del]
framing=status

[cfglum]
body=-lum 40\r\n-cst 50\r\n-sat 60\r\n-hue 70\r\n\r\n
)";

}  // namespace

// The widgets are made here, so an application object must already exist; CtpPathTest declares
// app_first_ ahead of panes_ for that reason.
FakePanes::FakePanes()
    : bound(kPaneCount, nullptr),
      marks(kPaneCount, false),
      blinks(kPaneCount, 0),
      labels(kPaneCount) {
    for (int i = 0; i < kPaneCount; ++i) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->resize(176, 144);
    }
}

// Scans upwards, so a connection bound to two panes is reported at the lower one. An unbound pane
// holds nullptr, which makes a search for nullptr a search for a free pane.
int32_t FakePanes::PaneShowing(const veltro::CCtpDeviceConn* conn) const {
    for (int i = 0; i < kPaneCount; ++i)
        if (bound[static_cast<size_t>(i)] == conn) return i;
    return -1;
}

int32_t FakePanes::FirstFreePane() const {
    return PaneShowing(nullptr);
}

QWidget* FakePanes::PaneWindow(int32_t pane) {
    return pane >= 0 && pane < kPaneCount ? windows[static_cast<size_t>(pane)].get() : nullptr;
}

// A pane out of range makes at() throw; a negative one becomes a huge index and throws too. Other
// panes that show the same connection keep it.
void FakePanes::BindPane(int32_t pane, veltro::CCtpDeviceConn* conn) {
    bound.at(static_cast<size_t>(pane)) = conn;
}

// Goes through the whole table rather than stopping at the first match, since BindPane allows one
// connection in several panes.
void FakePanes::ReleaseConnection(veltro::CCtpDeviceConn* conn) {
    for (auto& b : bound)
        if (b == conn) b = nullptr;
}

void FakePanes::SetRecordingMark(int32_t pane, bool on) {
    marks.at(static_cast<size_t>(pane)) = on;
}

void FakePanes::Blink(int32_t pane) {
    ++blinks.at(static_cast<size_t>(pane));
}

void FakePanes::SetLabel(int32_t pane, const std::string& text) {
    labels.at(static_cast<size_t>(pane)) = text;
}

CtpPathTest::AppFirst::AppFirst() {
    app();
}

void CtpPathTest::SetUp() {
    ZK_InitNetLib();
    for (auto* folder : {&video_dir_, &picture_dir_, &capture_dir_, &record_dir_}) {
        // The counter runs on across tests of one process: the first fixture gets f0 to f3, the
        // next f4 to f7.
        static int n = 0;
        *folder = (dir_ / ("f" + std::to_string(n++))).string();
        std::filesystem::create_directory(*folder);
    }
    veltro::CtpHost host;
    host.onalert = [this](int32_t type, uint32_t chn) { log_.alerts.emplace_back(type, chn); };
    host.onclick = [this] { ++log_.clicks; };
    host.onfile = [this](const std::string& name, const std::string& time, uint32_t length) {
        log_.files.push_back({name, time, length});
    };
    host.warn = [this](const std::string& text, const std::string& caption) {
        log_.warnings.push_back(text + "|" + caption);
    };
    host.play_alert_loop = [this](const std::string& file) { log_.sounds.push_back(file); };
    host.stop_sound = [this] { ++log_.sound_stops; };
    // The folder and duration callbacks read the fixture's members when called, so a test may
    // change record_duration_ after SetUp.
    host.video_dir = [this] { return video_dir_; };
    host.picture_dir = [this] { return picture_dir_; };
    host.capture_dir = [this] { return capture_dir_; };
    host.record_dir = [this] { return record_dir_; };
    host.record_duration = [this] { return record_duration_; };
    host.sound_backend = &sound_;
    path_ = std::make_unique<veltro::CtpPath>(panes_, host);
}

void CtpPathTest::TearDown() {
    path_.reset();
    ZK_UninitNetLib();
    if (media_) media_->stop();
    if (device_) device_->stop();
}

// The commands file is written before the service that is given its name exists, and the media
// side is attached before either service starts.
void CtpPathTest::StartDevice(int32_t channels) {
    const std::string commands = (dir_ / "commands.ini").string();
    test_support::write_text(commands, kCommands);
    devsim::DeviceConfig config;
    config.ctp_port = 0;
    config.video_channels = channels;
    config.commands_file = commands;
    devsim::MediaConfig media;
    const char* root = std::getenv("CORVANE_SOURCE_DIR");
    media.clip_path = std::string(root ? root : ".") + "/tests/zandor_session/data/clip.h264";
    media.send_interval_ms = 20;
    device_ = std::make_unique<devsim::CtpService>(config);
    media_ = std::make_unique<devsim::MediaService>(media);
    std::string error;
    ASSERT_TRUE(media_->attach(*device_, &error)) << error;
    ASSERT_TRUE(device_->start(&error)) << error;
    ASSERT_TRUE(media_->start(&error)) << error;
}

veltro::CCtpDeviceConn* CtpPathTest::Connect() {
    // Starts at -1 so that a call which leaves the result untouched fails the check for 0.
    int32_t result = -1;
    veltro::CCtpDeviceConn* conn =
        path_->AddConnection("127.0.0.1", device_->port(), "admin", "admin", &result);
    EXPECT_EQ(result, 0);
    // The alarm channel is open once the device counts it.
    EXPECT_TRUE(test_support::wait_until(
        [this] { return device_->counters().alarm_channels.load() > 0; }, 10000));
    return conn;
}

}  // namespace veltro_test
