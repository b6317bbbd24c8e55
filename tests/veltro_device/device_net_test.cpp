// Whole P2P device objects against devsim in network namespaces, over each
// road: live video reaches a pane widget (grab() shows the picture), a
// device that goes silent is reconnected when it comes back, and closing a
// device during its reconnect returns without waiting out the pauses.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QImage>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "platform/media/render/present_thread.h"
#include "platform/media/sound/sound_null.h"
#include "tests/support/files.h"
#include "tests/support/network_lab.h"
#include "tests/support/thread_refusal.h"
#include "tests/support/wait.h"
#include "tests/veltro_device/device_lab.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/media/channel/p2p_media_channel.h"

namespace veltro_device_test {
namespace {

using veltro::CP2pDevice;
using veltro::CP2pMediaChannel;
using veltro_test::pump_until;

constexpr uint32_t kPictureDeadlineMs = 30000;
// The live pump gives up on a stream after kMaxEmptyPolls empty polls of
// kPumpPollMs (100 s). The silence tests shorten it to this many polls of
// the same length, so the same counting is seen in seconds.
constexpr uint32_t kShortSilencePolls = 150;
constexpr uint32_t kSilenceDeadlineMs = 30000;

// The device's live pump takes its stream for lost after the short silence.
void shorten_silence(CP2pDevice& device) {
    static_cast<CP2pMediaChannel*>(device.media_channel())
        ->SetSilenceLimit({.max_empty_polls = kShortSilencePolls, .poll_ms = veltro::kPumpPollMs});
}
constexpr uint32_t kBackDeadlineMs = 60000;
// Long enough that a close which waited for it would end the test.
constexpr uint32_t kForeverMs = 3600000;
// Reconnect rounds a test can wait through: short pauses, never giving up.
constexpr veltro::ReconnectTimings kQuickReconnects{.after_loss_ms = 200,
                                                    .retry_pause_ms = 200,
                                                    .failures_to_give_up = 3000,
                                                    .after_give_up_ms = 200};

// Distinct colours of a picture, counted up to `cap`: an empty pane is one
// flat colour, the clip's test pattern has bars, gradients and text.
int colour_count(const QImage& image, int cap = 1000) {
    if (image.isNull()) return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> seen;
    for (int y = 0; y < rgb.height() && static_cast<int>(seen.size()) < cap; ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            seen.insert(rgb.pixel(x, y) & 0xFFFFFFu);
    }
    return static_cast<int>(seen.size());
}

// Pixels that are not near black, as a share of all.
double lit_share(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int64_t lit = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            if (qRed(p) > 40 || qGreen(p) > 40 || qBlue(p) > 40) ++lit;
        }
    }
    return static_cast<double>(lit) / (static_cast<double>(rgb.width()) * rgb.height());
}

constexpr int kPictureColours = 100;

class Owner final : public veltro::P2pDeviceOwner {
public:
    bool ReconnectAllowed() const override { return allowed.load(); }
    void DisallowReconnect() override { allowed = false; }
    void RefreshAfterLinkLoss(veltro::CP2pDeviceBase*) override { ++refreshed; }

    std::atomic<bool> allowed{true};
    std::atomic<int> refreshed{0};
};

class DeviceNet : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NETWORK_LAB();
        veltro_test::app();
        platform::render::present_machinery().Start();
    }

    std::unique_ptr<CP2pDevice> make_device() {
        return std::make_unique<CP2pDevice>(lab_.server(), lab_.device_id(), kUser, kPassword,
                                            std::make_unique<CP2pMediaChannel>());
    }

    std::unique_ptr<QWidget> make_pane() {
        auto pane = std::make_unique<QWidget>();
        pane->resize(352, 288);
        pane->show();
        return pane;
    }

    // Connects and starts live video from the client's namespace.
    void connect_live(CP2pDevice& device) {
        std::string error;
        ASSERT_TRUE(lab_.in_client(
            [&] {
                ASSERT_EQ(device.Connect(), 0);
                ASSERT_EQ(device.StartLiveVideo(), 0);
            },
            &error))
            << error;
    }

    bool shows_picture(QWidget& pane) {
        return pump_until(
            [&] {
                const QImage shown = pane.grab().toImage();
                return colour_count(shown) > kPictureColours && lit_share(shown) > 0.5;
            },
            kPictureDeadlineMs);
    }

    DeviceLab lab_;
};

class LiveVideo : public DeviceNet, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(LiveVideo, ReachesThePane) {
    std::string error;
    ASSERT_TRUE(lab_.up(GetParam().road, &error)) << error;
    auto pane = make_pane();
    auto device = make_device();
    ASSERT_EQ(device->GetMediaSink()->BindWindow(pane.get(), false), 1);
    EXPECT_LT(colour_count(pane->grab().toImage()), kPictureColours);

    connect_live(*device);
    const uint32_t flags = device->GetFlags();
    EXPECT_EQ(veltro::LinkKindOfFlags(flags), GetParam().link_kind);
    EXPECT_NE(flags & veltro::kFlagConnected, 0u);
    EXPECT_NE(flags & veltro::kFlagLiveVideo, 0u);
    EXPECT_TRUE(shows_picture(*pane))
        << "decoded " << device->GetMediaSink()->DecoderStats().pictures;
    // A second start while the pump runs sends nothing and succeeds.
    EXPECT_EQ(device->StartLiveVideo(), 0);

    device->Close();
    EXPECT_EQ(device->GetFlags(), 0u);
    EXPECT_EQ(device->connection(), nullptr);
    EXPECT_FALSE(device->GetMediaSink()->IsDecoding());
}

INSTANTIATE_TEST_SUITE_P(Roads, LiveVideo,
                         ::testing::Values(RoadCase{"Lan", Road::kLan, 1},
                                           RoadCase{"HolePunched", Road::kUdp, 2},
                                           RoadCase{"Tcp", Road::kTcp, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

class SilentDevice : public DeviceNet, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(SilentDevice, IsReconnectedWhenItComesBack) {
    std::string error;
    ASSERT_TRUE(lab_.up(GetParam().road, &error)) << error;
    auto pane = make_pane();
    auto device = make_device();
    Owner owner;
    device->SetOwner(&owner);
    device->SetReconnectTimings(kQuickReconnects);
    shorten_silence(*device);
    ASSERT_EQ(device->GetMediaSink()->BindWindow(pane.get(), false), 1);
    connect_live(*device);
    ASSERT_TRUE(shows_picture(*pane));

    lab_.stop_device();
    ASSERT_TRUE(pump_until([&] { return device->reconnecting(); }, kSilenceDeadlineMs));
    // The lost link is closed and the pane refreshed before the first pause.
    EXPECT_TRUE(pump_until([&] { return owner.refreshed.load() >= 1; }, kBackDeadlineMs));
    EXPECT_TRUE(device->awaiting_frames());

    ASSERT_TRUE(lab_.start_device(&error)) << error;
    ASSERT_TRUE(pump_until(
        [&] {
            return !device->reconnecting() && (device->GetFlags() & veltro::kFlagLiveVideo) != 0;
        },
        kBackDeadlineMs));
    const uint64_t before = device->GetMediaSink()->DecoderStats().pictures;
    EXPECT_TRUE(
        pump_until([&] { return device->GetMediaSink()->DecoderStats().pictures > before + 10; },
                   kPictureDeadlineMs));
    EXPECT_FALSE(device->awaiting_frames());
    EXPECT_FALSE(device->given_up());
    EXPECT_TRUE(owner.allowed.load());
    EXPECT_EQ(veltro::LinkKindOfFlags(device->GetFlags()), GetParam().link_kind);
    device->Close();
    EXPECT_EQ(device->GetFlags(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Roads, SilentDevice,
                         ::testing::Values(RoadCase{"Lan", Road::kLan, 1},
                                           RoadCase{"HolePunched", Road::kUdp, 2},
                                           RoadCase{"Tcp", Road::kTcp, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The live pump itself runs the reconnect loop after the stream went
// silent; closing the device then cancels the loop in its pause and joins
// the pump.
TEST_F(DeviceNet, CloseDuringTheLivePumpsReconnect) {
    std::string error;
    ASSERT_TRUE(lab_.up(Road::kLan, &error)) << error;
    auto pane = make_pane();
    auto device = make_device();
    Owner owner;
    device->SetOwner(&owner);
    device->SetReconnectTimings({.after_loss_ms = kForeverMs,
                                 .retry_pause_ms = kForeverMs,
                                 .failures_to_give_up = 3000,
                                 .after_give_up_ms = kForeverMs});
    shorten_silence(*device);
    ASSERT_EQ(device->GetMediaSink()->BindWindow(pane.get(), false), 1);
    connect_live(*device);
    ASSERT_TRUE(shows_picture(*pane));

    lab_.stop_device();
    ASSERT_TRUE(pump_until([&] { return owner.refreshed.load() >= 1; }, kSilenceDeadlineMs));
    EXPECT_TRUE(device->reconnecting());
    EXPECT_EQ(device->GetFlags(), 0u);

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        device->Close();
        closed = true;
    });
    EXPECT_TRUE(pump_until([&] { return closed.load(); }, kBackDeadlineMs));
    closer.join();
    EXPECT_FALSE(device->reconnecting());
    EXPECT_EQ(static_cast<CP2pMediaChannel*>(device->media_channel())->PumpThreadCount(), 0u);
}

std::string read_line(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The reconnect's restart of live video refused its stream's threads: the
// round counts as failed, the link goes and the next round starts anew, so
// once threads are given the picture comes back. The loop runs on a thread
// of the test's own, in a pids group whose limit leaves room for the
// link's threads and not for the stream's.
TEST_F(DeviceNet, AReconnectRefusedItsStreamThreadsTriesAgainUntilGiven) {
    REQUIRE_THREAD_REFUSAL();
    std::string error;
    ASSERT_TRUE(lab_.up(Road::kLan, &error)) << error;
    auto pane = make_pane();
    auto device = make_device();
    Owner owner;
    device->SetOwner(&owner);
    device->SetReconnectTimings(kQuickReconnects);
    ASSERT_EQ(device->GetMediaSink()->BindWindow(pane.get(), false), 1);
    test_support::RefusalGroup group(100000);
    ASSERT_TRUE(group.ok()) << group.error();
    const std::filesystem::path folder = group.tasks().parent_path();

    std::atomic<bool> loop_done{false};
    std::atomic<int> link_threads{-1};
    std::thread loop;
    ASSERT_TRUE(lab_.in_client(
        [&] {
            loop = std::thread([&] {
                std::ofstream(group.tasks()) << ::syscall(SYS_gettid) << std::flush;
                // The threads a link takes, counted in the group; then room
                // for just those.
                const int before = std::stoi(read_line(folder / "pids.current"));
                const int32_t connected = device->Connect();
                const int after = std::stoi(read_line(folder / "pids.current"));
                std::ofstream(folder / "pids.max") << after << std::flush;
                link_threads = connected == 0 ? after - before : 0;
                if (connected == 0) device->ReconnectLoop();
                loop_done = true;
            });
        },
        &error))
        << error;
    ASSERT_TRUE(test_support::wait_until([&] { return link_threads.load() >= 0; }));
    ASSERT_GT(link_threads.load(), 0) << "the link took no thread of its own";
    // Two rounds refused: the loop went on past the first.
    auto refusals = [&] {
        const std::string events = read_line(folder / "pids.events");
        return events.rfind("max ", 0) == 0 ? std::stoi(events.substr(4)) : 0;
    };
    ASSERT_TRUE(test_support::wait_until([&] { return refusals() >= 2; }, kBackDeadlineMs));
    EXPECT_TRUE(device->reconnecting());
    EXPECT_FALSE(device->GetFlags() & veltro::kFlagLiveVideo);

    std::ofstream(folder / "pids.max") << "max" << std::flush;
    ASSERT_TRUE(pump_until(
        [&] { return loop_done.load() && (device->GetFlags() & veltro::kFlagLiveVideo) != 0; },
        kBackDeadlineMs));
    loop.join();
    EXPECT_TRUE(shows_picture(*pane));
    EXPECT_FALSE(device->given_up());
    device->Close();
    EXPECT_EQ(device->GetFlags(), 0u);
}

struct PauseCase {
    const char* name;
    uint32_t after_loss_ms;
    uint32_t retry_pause_ms;
};

class CloseDuringReconnect : public DeviceNet,
                             public ::testing::WithParamInterface<std::tuple<RoadCase, PauseCase>> {
};

// The loop runs on a thread of the test's own, as it would on the live
// pump; closing the device cancels it in whichever pause it waits.
TEST_P(CloseDuringReconnect, ReturnsWithoutWaitingOutThePause) {
    const auto& [road, pause] = GetParam();
    std::string error;
    ASSERT_TRUE(lab_.up(road.road, &error)) << error;
    auto device = make_device();
    Owner owner;
    device->SetOwner(&owner);
    device->SetReconnectTimings({.after_loss_ms = pause.after_loss_ms,
                                 .retry_pause_ms = pause.retry_pause_ms,
                                 .failures_to_give_up = 3000,
                                 .after_give_up_ms = kForeverMs});
    ASSERT_TRUE(lab_.in_client([&] { ASSERT_EQ(device->Connect(), 0); }, &error)) << error;
    lab_.stop_device();

    std::atomic<bool> loop_done{false};
    std::thread loop;
    ASSERT_TRUE(lab_.in_client(
        [&] {
            loop = std::thread([&] {
                device->ReconnectLoop();
                loop_done = true;
            });
        },
        &error))
        << error;
    // In the pause after the loss, or in one after a failed connect.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return device->reconnecting() && device->GetFlags() == 0; }, kBackDeadlineMs));

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        device->Close();
        closed = true;
    });
    EXPECT_TRUE(test_support::wait_until([&] { return closed.load() && loop_done.load(); },
                                         kBackDeadlineMs));
    closer.join();
    loop.join();
    EXPECT_FALSE(device->reconnecting());
    EXPECT_EQ(device->connection(), nullptr);
    EXPECT_FALSE(device->given_up());
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, CloseDuringReconnect,
    ::testing::Combine(::testing::Values(RoadCase{"Lan", Road::kLan, 1},
                                         RoadCase{"HolePunched", Road::kUdp, 2},
                                         RoadCase{"Tcp", Road::kTcp, 3}),
                       ::testing::Values(PauseCase{"AfterTheLoss", kForeverMs, kForeverMs},
                                         PauseCase{"BetweenAttempts", 0, kForeverMs})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

TEST_F(DeviceNet, GivesUpAndStartsOnceWith107) {
    std::string error;
    ASSERT_TRUE(lab_.up(Road::kLan, &error)) << error;
    auto device = make_device();
    Owner owner;
    device->SetOwner(&owner);
    device->SetReconnectTimings(
        {.after_loss_ms = 0, .retry_pause_ms = 0, .failures_to_give_up = 2, .after_give_up_ms = 0});
    ASSERT_TRUE(lab_.in_client([&] { ASSERT_EQ(device->Connect(), 0); }, &error)) << error;
    lab_.stop_device();
    ASSERT_TRUE(lab_.in_client([&] { device->ReconnectLoop(); }, &error)) << error;
    EXPECT_TRUE(device->given_up());
    EXPECT_FALSE(owner.allowed.load());
    EXPECT_EQ(device->GetFlags(), 0u);

    ASSERT_TRUE(lab_.start_device(&error)) << error;
    ASSERT_TRUE(lab_.in_client(
        [&] {
            ASSERT_EQ(device->Connect(), 0);
            EXPECT_EQ(device->StartLiveVideo(), veltro::kReconnectGaveUp);
            EXPECT_EQ(device->StartLiveVideo(), 0);
        },
        &error))
        << error;
    device->Close();
}

// Talk, the device's commands and playback of a recording over a LAN link,
// and what each operation gives without a connection.
TEST_F(DeviceNet, TalkCommandsAndPlaybackOverTheLink) {
    std::string error;
    ASSERT_TRUE(lab_.up(Road::kLan, &error)) << error;
    auto device = make_device();
    platform::sound::NullSoundBackend microphone;
    device->SetTalkSoundBackend(microphone);
    test_support::TempDir dir;
    const std::string snapshot = (dir.path() / "device.jpg").string();
    std::unique_ptr<veltro::CP2pPlayback> playback;
    auto pane = make_pane();
    ASSERT_TRUE(lab_.in_client(
        [&] {
            ASSERT_EQ(device->Connect(), 0);
            // The device reports G.711 A-law: the microphone is captured
            // and its blocks go out until the talk stops.
            ASSERT_EQ(device->StartTalk(), 0);
            EXPECT_NE(device->GetFlags() & veltro::kFlagTalking, 0u);
            EXPECT_TRUE(microphone.wait_capture_started(1, kBackDeadlineMs));
            device->StopTalk();
            EXPECT_EQ(device->GetFlags() & veltro::kFlagTalking, 0u);
            device->StopTalk();

            EXPECT_EQ(device->GetWiFiState(), 1);
            EXPECT_NE(device->GetPowerFreq(), 2);
            EXPECT_EQ(device->RequestIFrame(), 0);
            device->PTZControl(129, 5);
            EXPECT_EQ(device->SetVideoColor(0, 0, 50, 60, 70, 80), 1);
            EXPECT_EQ(device->GetVideoColor()[1], 1u);
            EXPECT_TRUE(device->GetBaseInfo().has_value());
            EXPECT_EQ(device->Snapshot(snapshot), 0);
            int32_t a = -1, b = -1;
            EXPECT_EQ(device->QueryRecordDays({2000, 1, 1}, {2099, 12, 31}, &a, &b), 0);
            EXPECT_EQ(a, 0);
            std::vector<uint32_t> days;
            EXPECT_EQ(device->GetDateList(&days), 0);

            CmdSearchRecordReq search{};
            search.record_count = 10;
            search.page = 1;
            search.new_search = 1;
            search.channel = 1000;
            search.begin = {2000, 1, 1, 0, 0, 0, 0};
            search.end = {2099, 12, 31, 23, 59, 59, 0};
            auto list = device->SearchRecordsByTime(search);
            ASSERT_TRUE(list);
            ASSERT_GT(list->count, 0);
            playback = std::make_unique<veltro::CP2pPlayback>(*device,
                                                              std::make_unique<CP2pMediaChannel>());
            playback->GetMediaSink()->BindWindow(pane.get(), false);
            ASSERT_EQ(playback->Play(list->entries[0]), 0);
        },
        &error))
        << error;
    const std::vector<uint8_t> jpeg = test_support::read_file(snapshot);
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_TRUE(playback->playing());
    EXPECT_TRUE(shows_picture(*pane));
    playback->Stop();
    EXPECT_FALSE(playback->playing());
    playback.reset();

    device->Close();
    EXPECT_EQ(device->RequestIFrame(), veltro::kNoConnection);
    EXPECT_EQ(device->StartLiveVideo(), veltro::kNoConnection);
    EXPECT_EQ(device->StartTalk(), veltro::kNoConnection);
    EXPECT_EQ(device->GetWiFiState(), 2);
    EXPECT_EQ(device->GetPowerFreq(), 2);
    EXPECT_EQ(device->SetVideoColor(0, 0, 1, 2, 3, 4), 1);
    veltro::CP2pPlayback orphan(*device, std::make_unique<CP2pMediaChannel>());
    EXPECT_EQ(orphan.Play(CmdPlayBackReq{}), veltro::kPlaybackFailed);
}

}  // namespace
}  // namespace veltro_device_test
