// Whole devices through the slots: devsim and the rendezvous server on hosts
// of a LAN made of network namespaces, the link library's client in the
// client's namespace, the panes on the offscreen platform. The link library
// is its shared library only; its settings come from its settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include "halvex/kvp2p.h"
#include "platform/base/byte_order.h"
#include "platform/media/sound/sound_null.h"
#include "tests/support/files.h"
#include "tests/support/h264_clips.h"
#include "tests/support/media_referees.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_refusal.h"
#include "tests/support/wait.h"
#include "tests/veltro_video/video_test_support.h"
#include "tools/devsim/p2p_answers.h"
#include "tools/devsim/p2p_service.h"
#include "tools/netlab/lab.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/media/channel/p2p_media_channel.h"
#include "veltro/slots/device_slots.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/ui/wifi/set_wnic_p2p.h"

namespace veltro {
namespace {

using veltro_test::pump_until;

constexpr const char* kSerial = "SLOTDEV00001";
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "slot-pw";

std::string bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool wait_for_text(const std::string& path, const std::string& text) {
    return test_support::wait_until([&] { return read_file(path).find(text) != std::string::npos; },
                                    20000);
}

// A whole JPEG file: its start and end markers.
bool IsJpeg(const std::filesystem::path& path) {
    const std::string bytes = read_file(path.string());
    return bytes.size() > 4 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
           static_cast<uint8_t>(bytes[1]) == 0xD8 &&
           static_cast<uint8_t>(bytes[bytes.size() - 2]) == 0xFF &&
           static_cast<uint8_t>(bytes[bytes.size() - 1]) == 0xD9;
}

// One control: a split view and its slots.
struct Control {
    Control() {
        widget = std::make_unique<QWidget>();
        widget->resize(321, 241);
        split = new CSplitViewWnd(widget.get());
        split->setGeometry(0, 0, 321, 241);
        split->SetControl(nullptr);
        widget->show();
        split->SetLayout(1, 1);
        table = std::make_unique<DeviceSlots>(split);
    }
    ~Control() {
        table.reset();
        widget.reset();
    }
    std::unique_ptr<QWidget> widget;
    CSplitViewWnd* split = nullptr;
    std::unique_ptr<DeviceSlots> table;
};

class SlotsNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        veltro_test::app();
        std::string error;
        lab_ = netlab::Lab::up(netlab::LabOptions::lan(2), &error);
        ASSERT_TRUE(lab_) << error;
        server_ = lab_->value("DEV2_IP");
        // The client's link settings: the rendezvous server of the LAN, no
        // port mapping.
        setenv("CORVANE_CONFIG_DIR", config_.path().c_str(), 1);
        std::ofstream(config_ / "halvex.ini")
            << "[P2P]\nRendezvousHost=" << server_ << "\nUpnp=0\n";
        const std::string server_log = Log("rendezvous");
        processes_.push_back(lab_->spawn("dev2",
                                         {bin("rendezvous"), "--bind", "0.0.0.0", "--probe",
                                          server_, "--log", "--max-seconds", "300"},
                                         server_log));
        ASSERT_TRUE(processes_.back());
        ASSERT_TRUE(wait_for_text(server_log, "probe "));
        processes_.push_back(
            lab_->spawn("dev1",
                        {bin("devsim"), "--no-ctp", "--discovery", "--discovery-ip",
                         lab_->value("DEV1_IP"), "--p2p", "--rendezvous", server_ + ":8126",
                         "--serial", kSerial, "--password", kPassword, "--p2p-clip",
                         test_support::h264_clip({.frames = 25}), "--p2p-events-every", "1000"},
                        Log("devsim")));
        ASSERT_TRUE(processes_.back());
        ASSERT_TRUE(wait_for_text(server_log, std::string("registered ") + kSerial));
        control_ = std::make_unique<Control>();
        // The client side starts in the client's namespace; its threads
        // stay there.
        int init = 0;
        ASSERT_TRUE(netlab::run_in_netns(
            lab_->netns("client"), [&] { init = KVP2pClientInit(nullptr, nullptr); }, &error))
            << error;
        ASSERT_EQ(init, 1);
        client_started_ = true;
    }
    void TearDown() override {
        control_.reset();
        if (client_started_) KVP2pClientDeinit();
        processes_.clear();
        lab_.reset();
    }
    std::string Log(const std::string& name) { return (logs_ / (name + ".log")).string(); }
    // Runs `fn` on a thread in the client's namespace while this (the GUI)
    // thread goes on with its events: the slots' GUI work needs them.
    void AsClient(const std::function<void()>& fn) {
        std::atomic<bool> done{false};
        std::string error;
        bool entered = false;
        std::thread worker([&] {
            entered = netlab::run_in_netns(lab_->netns("client"), fn, &error);
            done = true;
        });
        const bool finished = pump_until([&] { return done.load(); }, 120000);
        worker.join();
        ASSERT_TRUE(finished);
        ASSERT_TRUE(entered) << error;
    }
    DeviceSlots& Slots() { return *control_->table; }
    // The pane and the device after a stream that could not start: the
    // pane free, nothing playing, the device still connected.
    void ExpectFreePaneAndNothingPlaying(uint32_t dev) {
        EXPECT_EQ(control_->split->PaneShowing(dev), nullptr);
        EXPECT_FALSE(control_->split->Pane(0)->IsBound());
        EXPECT_EQ(control_->split->Pane(0)->OverlayFlags(), 0u);
        const uint32_t flags = Slots().GetSessionState(dev, 0, 0);
        EXPECT_TRUE(flags & kFlagConnected) << "the device stays connected";
        EXPECT_FALSE(flags & kFlagLiveVideo);
        const std::shared_ptr<CP2pDeviceBase> device = Slots().Device(dev);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->media_channel()->PumpThreadCount(), 0u);
        EXPECT_FALSE(device->GetMediaSink()->IsDecoding());
        EXPECT_EQ(device->GetMediaSink()->WindowCount(), 0u);
    }
    // Threads given, the device's next open shows its picture.
    void ExpectTheNextOpenShowsThePicture(uint32_t dev) {
        int32_t shown = -2;
        AsClient([&] { shown = Slots().ShowVideo(dev, 0, 0, -1); });
        ASSERT_EQ(shown, 0);
        CVideoPaneWnd* pane = control_->split->PaneShowing(dev);
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(pump_until([&] { return pane->PictureRect().isValid(); }, 30000));
        const QImage picture = pane->grab().toImage();
        EXPECT_NE(QColor(picture.pixel(pane->rect().center())), kDefaultBackgroundColor);
        EXPECT_TRUE(Slots().GetSessionState(dev, 0, 0) & kFlagLiveVideo);
    }

    test_support::TempDir config_;
    test_support::TempDir logs_;
    std::unique_ptr<netlab::Lab> lab_;
    std::vector<std::unique_ptr<netlab::Process>> processes_;
    std::string server_;
    std::unique_ptr<Control> control_;
    bool client_started_ = false;
};

TEST_F(SlotsNetTest, SetWireLessShowsTheDevicesAccessPoints) {
    // Closes the dialog once it lists the device's access points (or after
    // a while, so a failure cannot leave it open).
    bool shown = false;
    size_t points = 0;
    int looks = 0;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CSetWNICP2P*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = true;
        points = dialog->access_points().size();
        if ((points > 0 && !dialog->busy()) || ++looks > 600) dialog->reject();
    });
    closer.start();
    AsClient([&] { Slots().SetWireLess("", kSerial, 0, kUser, kPassword); });
    EXPECT_TRUE(shown);
    EXPECT_GT(points, 0u);
    // Another port: no dialog.
    shown = false;
    AsClient([&] { Slots().SetWireLess("", kSerial, 8001, kUser, kPassword); });
    EXPECT_FALSE(shown);
    EXPECT_EQ(Slots().UsedSlots(), 0);
}

// The dialog is the GUI thread's from its making to its end: its window may
// go while it is shown, and it is destroyed exactly once.
TEST_F(SlotsNetTest, ADialogWhoseWindowGoesWhileItIsShownIsDestroyedOnce) {
    QPointer<CSetWNICP2P> shown;
    bool had_owner = false;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<CSetWNICP2P*>(QApplication::activeModalWidget());
        if (!dialog || had_owner || shown) return;
        shown = dialog;
        had_owner = dialog->parentWidget() != nullptr;
        // Its owner window goes, with the split view, and the dialog with
        // them; a dialog without one is closed.
        control_->widget.reset();
        if (shown) shown->reject();
    });
    closer.start();
    AsClient([&] { Slots().SetWireLess("", kSerial, 0, kUser, kPassword); });
    closer.stop();
    EXPECT_TRUE(had_owner);
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(Slots().UsedSlots(), 0);
}

struct LinkCase {
    const char* name;
    const char* prefix;
    uint32_t kind;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SlotsLinkTest : public SlotsNetTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SlotsLinkTest, ConnectServersAndConnectServerReachTheDeviceByItsLink) {
    const std::string host = std::string(GetParam().prefix) + kSerial;
    uint32_t tested = 0;
    uint32_t dev = 0;
    AsClient([&] {
        tested = Slots().ConnectServers("", host, 0, kUser, kPassword);
        dev = Slots().ConnectServer("", host, 0, kUser, kPassword);
    });
    EXPECT_EQ(tested, GetParam().kind);
    ASSERT_TRUE(platform::Handles::in_range(dev)) << dev;
    EXPECT_EQ(Slots().GetSessionState(dev, 0, 0) & 0xF0000003u,
              (GetParam().kind << kFlagLinkKindShift) | kFlagConnected);
    // The test's device serves the connect: one slot.
    EXPECT_EQ(Slots().UsedSlots(), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, SlotsLinkTest,
                         ::testing::Values(LinkCase{"Lan", "Local", 1},
                                           LinkCase{"HolePunched", "", 2},
                                           LinkCase{"Relay", "Relay", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SlotsNetTest, AWrongPasswordIsRefusedAndTakesNoSlot) {
    uint32_t refused = 0;
    uint32_t accepted = 0;
    AsClient([&] {
        refused = Slots().ConnectServer("", kSerial, 0, kUser, "wrong");
        accepted = Slots().ConnectServer("", kSerial, 0, kUser, kPassword);
    });
    EXPECT_EQ(refused, 10u);
    EXPECT_TRUE(platform::Handles::in_range(accepted)) << accepted;
    EXPECT_EQ(Slots().UsedSlots(), 1);
}

TEST_F(SlotsNetTest, ShowVideoPutsThePictureInAPaneAndEventsMakeItBlink) {
    // A second control, made last, holds no device: events go to the owner.
    auto other = std::make_unique<Control>();
    // The thumbnail of the first picture, and the device's own folder.
    const std::filesystem::path thumbnail = logs_ / "thumb.jpg";
    Slots().SetThumbnailPath(thumbnail.string());
    Slots().SetFolders((logs_ / "old" / kSerial).string(), "");
    control_->split->SetCaptureFolder((logs_ / "captures").string());
    uint32_t dev = 0;
    int32_t shown = -2;
    AsClient([&] {
        dev = Slots().ConnectServer("", kSerial, 0, kUser, kPassword);
        shown = Slots().ShowVideo(dev, 0, 0, -1);
    });
    ASSERT_EQ(shown, 0);
    EXPECT_TRUE(test_support::wait_until([&] { return IsJpeg(thumbnail); }));
    CVideoPaneWnd* pane = control_->split->PaneShowing(dev);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pump_until([&] { return pane->PictureRect().isValid(); }, 30000));
    const QImage picture = pane->grab().toImage();
    EXPECT_NE(QColor(picture.pixel(pane->rect().center())), kDefaultBackgroundColor);
    EXPECT_TRUE(pump_until([&] { return !pane->LoadingLabel()->isVisible(); }));
    EXPECT_TRUE(Slots().GetSessionState(dev, 0, 0) & kFlagLiveVideo);
    // A snapshot of the pane goes to the device's folder under the
    // current capture folder.
    EXPECT_EQ(Slots().Snapshot(dev, 0, ""), 1);
    const std::filesystem::path folder = logs_ / "captures" / kSerial;
    EXPECT_TRUE(test_support::wait_until([&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".jpg" && IsJpeg(entry.path())) return true;
        return false;
    }));
    // devsim raises an event every second.
    EXPECT_TRUE(pump_until([&] { return (pane->OverlayFlags() & kOverlayAlarmPicture) != 0; }));
    EXPECT_FALSE(other->split->Pane(0)->IsBound());
    EXPECT_EQ(other->split->Pane(0)->OverlayFlags(), 0u);
    AsClient([&] { Slots().StopSession(kReleasePaneDevice, kReleasePaneDevice, 0); });
    EXPECT_EQ(Slots().UsedSlots(), 0);
}

// The threads a live stream needs, refused while it opens: the live pump
// (nothing given) or the decoder (the pump given). The open fails as a
// failed open does (-1), leaves the pane free and nothing started, and the
// next open shows the picture.
struct RefusedOpenCase {
    const char* name;
    int room;  // threads given before the refusal holds
};

void PrintTo(const RefusedOpenCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedOpenTest : public SlotsNetTest,
                        public ::testing::WithParamInterface<RefusedOpenCase> {};

TEST_P(RefusedOpenTest, FailsTheOpenAndTheNextOpenShowsThePicture) {
    REQUIRE_THREAD_REFUSAL();
    const std::filesystem::path thumbnail = logs_ / "thumb.jpg";
    Slots().SetThumbnailPath(thumbnail.string());
    uint32_t dev = 0;
    int32_t refused = -2;
    std::string refusal_error;
    AsClient([&] {
        dev = Slots().ConnectServer("", kSerial, 0, kUser, kPassword);
        test_support::ThreadRefusal refusal(GetParam().room);
        if (!refusal.active()) {
            refusal_error = refusal.error();
            return;
        }
        refused = Slots().ShowVideo(dev, 0, 0, -1);
    });
    ASSERT_TRUE(refusal_error.empty()) << refusal_error;
    ASSERT_TRUE(platform::Handles::in_range(dev)) << dev;
    // The open's pane work ran on this thread before AsClient returned.
    EXPECT_EQ(refused, -1);
    ExpectFreePaneAndNothingPlaying(dev);

    // Threads given: the same open shows the picture, and the thumbnail
    // kept from the failed open is written.
    ASSERT_NO_FATAL_FAILURE(ExpectTheNextOpenShowsThePicture(dev));
    EXPECT_TRUE(test_support::wait_until([&] { return IsJpeg(thumbnail); }));
}

INSTANTIATE_TEST_SUITE_P(Threads, RefusedOpenTest,
                         ::testing::Values(RefusedOpenCase{"LivePump", 0},
                                           RefusedOpenCase{"Decoder", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a device was asked, in order.
class CommandLog {
public:
    struct Entry {
        uint16_t command;
        std::vector<uint8_t> payload;
    };
    void Add(uint16_t command, std::span<const uint8_t> payload) {
        std::lock_guard lock(mutex_);
        entries_.push_back({command, {payload.begin(), payload.end()}});
    }
    std::vector<Entry> Copy() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// devsim's answers, each request written down first.
class LoggingHandler final : public devsim::P2pCommandHandler {
public:
    LoggingHandler(std::unique_ptr<devsim::P2pCommandHandler> inner, CommandLog* log)
        : inner_(std::move(inner)), log_(log) {}
    void on_command(const devsim::P2pRequest& request, devsim::P2pLinkSink& sink) override {
        log_->Add(request.command, request.payload);
        inner_->on_command(request, sink);
    }
    void on_link_closed() override { inner_->on_link_closed(); }

private:
    std::unique_ptr<devsim::P2pCommandHandler> inner_;
    CommandLog* log_;
};

constexpr const char* kLoggedSerial = "SLOTDEV00002";
constexpr uint16_t kStartLiveVideoCommand = 272;
constexpr uint16_t kStopLiveVideoCommand = 273;

// A device in this process on the server's host, with no timed events; each
// link's handler goes through `wrap`.
class InProcessDevice {
public:
    using Wrap = std::function<std::unique_ptr<devsim::P2pCommandHandler>(
        std::unique_ptr<devsim::P2pCommandHandler>)>;

    // Starts it in `lab`'s "dev2" (the server's host) and waits for its
    // registration; false and `*error` when it could not.
    bool Start(netlab::Lab& lab, const std::string& server, const char* serial, Wrap wrap,
               std::string* error) {
        devsim::P2pAnswerConfig answers_config;
        answers_config.live_clip = test_support::h264_clip({.frames = 25});
        answers_ = std::make_unique<devsim::P2pAnswers>(answers_config);
        if (!answers_->load(error)) return false;
        devsim::P2pConfig config;
        config.enabled = true;
        config.serial = serial;
        config.user = kUser;
        config.password = kPassword;
        config.bind_address = server;
        config.local_address = server;
        config.rendezvous = server + ":8126";
        service_ = std::make_unique<devsim::P2pService>(
            config,
            [inner = answers_->factory(), wrap = std::move(wrap)](const devsim::P2pLinkInfo& info,
                                                                  devsim::P2pLinkSink& sink)
                -> std::unique_ptr<devsim::P2pCommandHandler> { return wrap(inner(info, sink)); });
        bool started = false;
        if (!netlab::run_in_netns(
                lab.netns("dev2"), [&] { started = service_->start(error); }, error) ||
            !started)
            return false;
        if (!test_support::wait_until([&] { return service_->registered() == 1; }, 20000)) {
            *error = "the device did not register";
            return false;
        }
        return true;
    }
    void Stop() {
        if (service_) service_->stop();
    }
    devsim::P2pAnswerCounters Counters() const { return answers_->counters(); }

private:
    std::unique_ptr<devsim::P2pAnswers> answers_;
    std::unique_ptr<devsim::P2pService> service_;
};

// A second device, in this process on the server's host, that writes down
// what it is asked.
TEST_F(SlotsNetTest, SetZoom2MakesTheDeviceRestartLiveVideoWithTheStreamWord) {
    CommandLog log;
    InProcessDevice device;
    std::string error;
    ASSERT_TRUE(device.Start(
        *lab_, server_, kLoggedSerial,
        [&](std::unique_ptr<devsim::P2pCommandHandler> inner) {
            return std::make_unique<LoggingHandler>(std::move(inner), &log);
        },
        &error))
        << error;

    uint32_t dev = 0;
    int32_t shown = -2;
    AsClient([&] {
        dev = Slots().ConnectServer("", kLoggedSerial, 0, kUser, kPassword);
        shown = Slots().ShowVideo(dev, 0, 0, 0);
    });
    ASSERT_EQ(shown, 0);
    control_->split->SelectPane(0);
    const size_t before = log.Copy().size();
    AsClient([&] { Slots().SetZoom2(1); });
    std::vector<CommandLog::Entry> after;
    ASSERT_TRUE(test_support::wait_until([&] {
        after = log.Copy();
        after.erase(after.begin(), after.begin() + static_cast<ptrdiff_t>(before));
        return std::any_of(after.begin(), after.end(), [](const CommandLog::Entry& e) {
            return e.command == kStartLiveVideoCommand;
        });
    }));
    std::vector<uint16_t> video;
    for (const CommandLog::Entry& e : after)
        if (e.command == kStartLiveVideoCommand || e.command == kStopLiveVideoCommand)
            video.push_back(e.command);
    EXPECT_EQ(video, (std::vector<uint16_t>{kStopLiveVideoCommand, kStartLiveVideoCommand}));
    const auto start = std::find_if(after.begin(), after.end(), [](const CommandLog::Entry& e) {
        return e.command == kStartLiveVideoCommand;
    });
    ASSERT_EQ(start->payload.size(), 16u);
    // Stream selector 101 and the stream word's bits 16 to 23: 65637.
    EXPECT_EQ(platform::load_le32(start->payload.data() + 8), 65637u);
    control_.reset();
    device.Stop();
}

// Refuses the start of live video while `refuse` is on, as a device that
// cannot serve the stream asked for does.
class StartRefusingHandler final : public devsim::P2pCommandHandler {
public:
    StartRefusingHandler(std::unique_ptr<devsim::P2pCommandHandler> inner,
                         const std::atomic<bool>* refuse)
        : inner_(std::move(inner)), refuse_(refuse) {}
    void on_command(const devsim::P2pRequest& request, devsim::P2pLinkSink& sink) override {
        constexpr uint8_t kBadRequest = 3;
        if (request.command == kStartLiveVideoCommand && refuse_->load()) {
            sink.send_answer(request, kBadRequest, {}, true);
            return;
        }
        inner_->on_command(request, sink);
    }
    void on_link_closed() override { inner_->on_link_closed(); }

private:
    std::unique_ptr<devsim::P2pCommandHandler> inner_;
    const std::atomic<bool>* refuse_;
};

constexpr const char* kQuietSerial = "SLOTDEV00003";

// The slots with a device of this process that raises no event of its own
// (an event would bind a free pane) and refuses starts on demand.
class QuietDeviceTest : public SlotsNetTest {
protected:
    void SetUp() override {
        SlotsNetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(device_.Start(
            *lab_, server_, kQuietSerial,
            [this](std::unique_ptr<devsim::P2pCommandHandler> inner) {
                return std::make_unique<StartRefusingHandler>(std::move(inner), &refuse_start_);
            },
            &error))
            << error;
    }
    void TearDown() override {
        // The slots let go of the device while it still answers.
        control_.reset();
        device_.Stop();
        SlotsNetTest::TearDown();
    }
    InProcessDevice device_;
    std::atomic<bool> refuse_start_{false};
};

// A playing pane carrying talk, sound and a recording (through its own
// commands) whose stream changes (the selected pane's SetZoom2, or SetZoom
// of the pane) while the restart fails: refused its live pump, its decoder
// (the pump given), or refused by the device. What the pane carried ends as
// a release ends it: nothing more of the microphone reaches the device, the
// sound stops, the recording is closed whole. The pane is left as a failed
// open leaves it, the device stays connected, and the next open shows the
// picture. ShowVideo of another stream restarts a stopped device on the
// pane that shows it, so there the pane carries talk and sound only (no
// recording without live video), and only a refused thread fails it.
enum class StreamMember { kSetZoom2, kSetZoom, kShowVideo };
enum class RestartFailure { kLivePumpRefused, kDecoderRefused, kDeviceRefuses };

struct StreamChangeCase {
    const char* name;
    StreamMember member;
    RestartFailure failure;
};

void PrintTo(const StreamChangeCase& c, std::ostream* os) {
    *os << c.name;
}

// 100 ms of the microphone at 8000 Hz, 16 bits, mono.
constexpr size_t kSpokenBlockBytes = 1600;
// How long nothing more may reach the device once the talk ended.
constexpr int kTalkSilenceMs = 1500;

class FailedStreamChangeTest : public QuietDeviceTest,
                               public ::testing::WithParamInterface<StreamChangeCase> {
protected:
    // Talk and sound on pane 0 through its commands, and a recording when
    // `record`: each seen at work (talk reaching the device, sound playing,
    // the recording written) before the stream changes.
    void StartPaneActivity(uint32_t dev, bool record) {
        const std::shared_ptr<CP2pDeviceBase> device = Slots().Device(dev);
        ASSERT_NE(device, nullptr);
        device->SetTalkSoundBackend(microphone_);
        device->GetMediaSink()->SetSoundBackend(&speaker_);
        CVideoPaneWnd* pane = control_->split->Pane(0);
        pane->OnCommand(kPaneCmdTalkOn);
        pane->OnCommand(kPaneCmdSoundOn);
        if (record) pane->OnCommand(kPaneCmdStartRecord);
        const uint32_t wanted = kFlagTalking | kFlagLiveSound | (record ? kFlagRecording : 0u);
        ASSERT_TRUE(pump_until([&] { return (device->GetFlags() & wanted) == wanted; }, 30000));
        EXPECT_TRUE(pane->TalkOn() && pane->SoundOn() && pane->Recording() == record);
        EXPECT_TRUE(device->GetMediaSink()->IsSoundOn());
        ASSERT_TRUE(pump_until(
            [&] {
                Speak();
                return device_.Counters().talk_bytes > 0;
            },
            30000));
        if (record) {
            ASSERT_TRUE(
                pump_until([&] { return device->media_channel()->RecordedBytes() > 0; }, 30000));
        }
    }
    // What the pane carried has ended: the talk reaches the device no more
    // however long one speaks, the microphone and the sound are closed, and
    // a recording is closed whole and grows no more.
    void ExpectPaneActivityEnded(uint32_t dev, bool record) {
        const std::shared_ptr<CP2pDeviceBase> device = Slots().Device(dev);
        ASSERT_NE(device, nullptr);
        const std::filesystem::path recording = RecordingFile();
        ASSERT_EQ(recording.empty(), !record);
        std::error_code ec;
        const auto recorded = record ? std::filesystem::file_size(recording, ec) : 0;
        const uint64_t talked = device_.Counters().talk_bytes;
        for (int ms = 0; ms < kTalkSilenceMs; ms += 100) {
            Speak();
            QTest::qWait(100);
        }
        EXPECT_EQ(device_.Counters().talk_bytes, talked) << "the microphone still reaches it";
        EXPECT_EQ(microphone_.capture_streams_open(), 0);
        EXPECT_EQ(device->GetFlags() & (kFlagTalking | kFlagLiveSound | kFlagRecording), 0u);
        EXPECT_FALSE(device->GetMediaSink()->IsSoundOn());
        EXPECT_FALSE(speaker_.playing());
        if (!record) return;
        EXPECT_EQ(std::filesystem::file_size(recording, ec), recorded) << "the recording grows";
        EXPECT_EQ(test_support::ffmpeg_says({"ffmpeg", "-nostdin", "-v", "error", "-i",
                                             recording.string(), "-f", "null", "-"}),
                  "");
        const std::string frames =
            test_support::stream_field(recording.string(), "v:0", "nb_read_frames");
        EXPECT_FALSE(frames.empty() || frames == "0") << frames;
    }
    // One block into the microphone (taken only while a capture runs).
    void Speak() {
        const std::vector<uint8_t> block(kSpokenBlockBytes, 0x40);
        microphone_.feed_capture(block.data(), block.size());
    }
    // The recording the pane's command made, or empty.
    std::filesystem::path RecordingFile() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(records_, ec))
            if (entry.path().extension() == ".mp4") return entry.path();
        return {};
    }

    platform::sound::NullSoundBackend microphone_;
    platform::sound::NullSoundBackend speaker_;
    const std::filesystem::path records_ = logs_ / "records";
};

TEST_P(FailedStreamChangeTest, EndsWhatThePaneCarriedFreesItAndTheNextOpenShowsThePicture) {
    const StreamChangeCase& c = GetParam();
    if (c.failure != RestartFailure::kDeviceRefuses) REQUIRE_THREAD_REFUSAL();
    Slots().SetFolders((logs_ / "captures").string(), records_.string());
    uint32_t dev = 0;
    int32_t shown = -2;
    AsClient([&] {
        dev = Slots().ConnectServer("", kQuietSerial, 0, kUser, kPassword);
        shown = Slots().ShowVideo(dev, 0, 0, 0);
    });
    ASSERT_EQ(shown, 0);
    CVideoPaneWnd* pane = control_->split->Pane(0);
    ASSERT_TRUE(pump_until([&] { return pane->PictureRect().isValid(); }, 30000));
    control_->split->SelectPane(0);
    const bool live = c.member != StreamMember::kShowVideo;
    if (!live) AsClient([&] { Slots().StopSession(dev, 0, 0); });
    ASSERT_NO_FATAL_FAILURE(StartPaneActivity(dev, live));

    int32_t reopened = -2;
    const auto change = [&] {
        if (c.member == StreamMember::kSetZoom2) {
            Slots().SetZoom2(1);
        } else if (c.member == StreamMember::kSetZoom) {
            Slots().SetZoom(0, 1);
        } else {
            reopened = Slots().ShowVideo(dev, 0, 1, -1);
        }
    };
    std::string refusal_error;
    if (c.failure == RestartFailure::kDeviceRefuses) {
        refuse_start_ = true;
        AsClient(change);
        refuse_start_ = false;
    } else {
        AsClient([&] {
            test_support::ThreadRefusal refusal(c.failure == RestartFailure::kDecoderRefused ? 1
                                                                                             : 0);
            if (!refusal.active()) {
                refusal_error = refusal.error();
                return;
            }
            change();
        });
    }
    ASSERT_TRUE(refusal_error.empty()) << refusal_error;
    if (!live) {
        EXPECT_EQ(reopened, -1);
    }
    // The member's pane work ran on this thread before AsClient returned.
    ExpectFreePaneAndNothingPlaying(dev);
    ExpectPaneActivityEnded(dev, live);
    ExpectTheNextOpenShowsThePicture(dev);
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, FailedStreamChangeTest,
    ::testing::Values(
        StreamChangeCase{"SetZoom2LivePump", StreamMember::kSetZoom2,
                         RestartFailure::kLivePumpRefused},
        StreamChangeCase{"SetZoom2Decoder", StreamMember::kSetZoom2,
                         RestartFailure::kDecoderRefused},
        StreamChangeCase{"SetZoom2Device", StreamMember::kSetZoom2, RestartFailure::kDeviceRefuses},
        StreamChangeCase{"SetZoomLivePump", StreamMember::kSetZoom,
                         RestartFailure::kLivePumpRefused},
        StreamChangeCase{"SetZoomDecoder", StreamMember::kSetZoom, RestartFailure::kDecoderRefused},
        StreamChangeCase{"SetZoomDevice", StreamMember::kSetZoom, RestartFailure::kDeviceRefuses},
        StreamChangeCase{"ShowVideoLivePump", StreamMember::kShowVideo,
                         RestartFailure::kLivePumpRefused},
        StreamChangeCase{"ShowVideoDecoder", StreamMember::kShowVideo,
                         RestartFailure::kDecoderRefused}),
    [](const auto& info) { return std::string(info.param.name); });

// A device event for a device no pane shows, while the decoder's thread is
// refused: no pane takes the device (nor blinks for it), and the device's
// next open shows the picture.
TEST_F(QuietDeviceTest, AnEventWhoseDecoderIsRefusedLeavesThePaneFree) {
    REQUIRE_THREAD_REFUSAL();
    uint32_t dev = 0;
    AsClient([&] { dev = Slots().ConnectServer("", kQuietSerial, 0, kUser, kPassword); });
    ASSERT_TRUE(platform::Handles::in_range(dev)) << dev;
    {
        // The event's pane work runs on this (the GUI) thread.
        test_support::ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        Slots().HandleDeviceEvent(dev, 1);
    }
    ExpectFreePaneAndNothingPlaying(dev);
    ExpectTheNextOpenShowsThePicture(dev);
}

}  // namespace
}  // namespace veltro
