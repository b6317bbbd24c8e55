// The playback members against devsim over a LAN link in network
// namespaces: the record search, the session made without playing, a
// recording of the device played in the player window (pause and speed
// going to the device), the stop, and a new session for a new device.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "tests/support/files.h"
#include "tests/support/picture_colours.h"
#include "tests/support/thread_refusal.h"
#include "tests/support/wait.h"
#include "tests/veltro_device/device_lab.h"
#include "tests/veltro_player/recordings.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/playback/playback_members.h"
#include "veltro/playback/playback_records.h"
#include "veltro/ui/player/file_source_registry.h"
#include "veltro/ui/player/play_time_text.h"

namespace veltro_device_test {
namespace {

using veltro::PlaybackMembers;
using veltro_test::pump_until;

constexpr uint32_t kPictureDeadlineMs = 30000;

std::vector<uint8_t> SearchAll() {
    std::vector<uint8_t> bytes = {10,   0, 0,  0,  1,    0,  0,  0, 1, 0, 0xE8, 3,
                                  0,    0, 0,  0,  0xD0, 7,  1,  1, 0, 0, 0,    0,  // 2000-01-01
                                  0x33, 8, 12, 31, 23,   59, 59, 0};                // 2099-12-31
    return bytes;
}

class PlaybackNet : public ::testing::Test {
protected:
    void SetUp() override {
        veltro_test::app();
        std::string error;
        ASSERT_TRUE(lab.up(Road::kLan, &error)) << error;
        members.SetNotifier([](const QString&, const QString&, bool) {});
    }
    PlaybackMembers::SearchResult Search(std::vector<uint8_t> condition) {
        PlaybackMembers::SearchResult result = int32_t{-1};
        std::string error;
        EXPECT_TRUE(lab.in_client(
            [&] {
                result = members.GetSearchListRecord(lab.server(), lab.device_id(), kUser,
                                                     kPassword, condition);
            },
            &error))
            << error;
        return result;
    }

    DeviceLab lab;
    PlaybackMembers members;
};

TEST_F(PlaybackNet, SearchesAndPlaysADeviceRecordingInThePlayerWindow) {
    // No search asked: the device is connected, the answer is 1.
    PlaybackMembers::SearchResult result = Search({});
    ASSERT_TRUE(std::holds_alternative<int32_t>(result));
    EXPECT_EQ(std::get<int32_t>(result), 1);
    ASSERT_NE(members.PlaybackDevice(), nullptr);

    result = Search(SearchAll());
    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(result));
    const std::vector<uint8_t> list = std::get<std::vector<uint8_t>>(result);
    ASSERT_GE(list.size(), veltro::kRecordListHeadBytes + veltro::kPlaybackRequestBytes);
    const uint32_t count = list[8] | list[9] << 8;
    ASSERT_GT(count, 0u);
    ASSERT_EQ(list.size(), veltro::kRecordListHeadBytes + count * veltro::kPlaybackRequestBytes);
    const std::vector<uint8_t> entry(
        list.begin() + veltro::kRecordListHeadBytes,
        list.begin() + veltro::kRecordListHeadBytes + veltro::kPlaybackRequestBytes);
    const auto request = veltro::DecodePlaybackRequest(entry);
    ASSERT_TRUE(request.has_value());

    // The session is made, nothing plays yet.
    members.PlayRemoteFile(0, {});
    ASSERT_NE(members.Session(), nullptr);
    veltro::CFilePlayerCtl* window = members.PlayerWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GetPlayState(), veltro::kStopped);

    members.PlayRemoteFile(0, entry);
    EXPECT_TRUE(members.Session()->playing());
    EXPECT_TRUE(window->InDevicePlayback());
    EXPECT_EQ(window->FileName(),
              veltro::DevicePlaybackName(veltro::DateWord(*request), veltro::TimeWord(*request)));
    EXPECT_EQ(window->GetPlayState(), veltro::kPlaying);
    EXPECT_EQ(window->SeekBar()->Maximum(), request->duration);
    EXPECT_TRUE(pump_until(
        [&] { return test_support::colour_count(window->VideoWindow()->grab().toImage()) > 100; },
        kPictureDeadlineMs));

    // Pause, speed and play again go to the device's session.
    const QPoint pause = window->ButtonRect(veltro::kButtonPause).center();
    QTest::mouseMove(window, QPoint(2, pause.y()));
    QTest::mouseMove(window, pause);
    QTest::mouseClick(window, Qt::LeftButton, {}, pause);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->GetPlayState(), veltro::kPaused);
    EXPECT_FALSE(window->DeviceTimerActive());

    members.StopPlayFile(0, 0);
    EXPECT_FALSE(members.Session()->playing());
    EXPECT_EQ(window->GetPlayState(), veltro::kStopped);
    EXPECT_FALSE(window->InDevicePlayback());

    // A new playback device: the old session goes with the old device.
    result = Search({});
    EXPECT_EQ(members.Session(), nullptr);
    members.PlayRemoteFile(0, entry);
    ASSERT_NE(members.Session(), nullptr);
    EXPECT_TRUE(members.Session()->playing());

    // A local file while the device's recording plays: the recording stops
    // (it would draw into the same video area).
    test_support::TempDir dir;
    const std::string path = (dir / "local.v264").string();
    player_test::WriteV264(path, {});
    veltro::RegisterDefaultFileSources();
    members.PlayFile(0, 1, path);
    EXPECT_FALSE(members.Session()->playing());
    EXPECT_FALSE(window->InDevicePlayback());
    EXPECT_EQ(window->GetPlayState(), veltro::kPlaying);
    EXPECT_EQ(window->FileName(), path);
    members.StopPlayFile(0, 1);
}

// A device's recording whose playback threads are refused while it starts:
// the playback pump (nothing given) or the decoder (the pump given). Nothing
// is left playing, in the session or in the window, and the next double
// click plays it.
struct RefusedPlaybackCase {
    const char* name;
    int room;  // threads given before the refusal holds
};

void PrintTo(const RefusedPlaybackCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedPlayback : public PlaybackNet,
                        public ::testing::WithParamInterface<RefusedPlaybackCase> {};

TEST_P(RefusedPlayback, PlaysNothingAndTheNextPlayShowsTheRecording) {
    REQUIRE_THREAD_REFUSAL();
    PlaybackMembers::SearchResult result = Search(SearchAll());
    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(result));
    const std::vector<uint8_t> list = std::get<std::vector<uint8_t>>(result);
    ASSERT_GE(list.size(), veltro::kRecordListHeadBytes + veltro::kPlaybackRequestBytes);
    const std::vector<uint8_t> entry(
        list.begin() + veltro::kRecordListHeadBytes,
        list.begin() + veltro::kRecordListHeadBytes + veltro::kPlaybackRequestBytes);
    {
        test_support::ThreadRefusal refusal(GetParam().room);
        ASSERT_TRUE(refusal.active()) << refusal.error();
        members.PlayRemoteFile(0, entry);
    }
    ASSERT_NE(members.Session(), nullptr);
    EXPECT_FALSE(members.Session()->playing());
    veltro::CFilePlayerCtl* window = members.PlayerWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->GetPlayState(), veltro::kPlaying);
    EXPECT_FALSE(window->DeviceTimerActive());
    veltro::CMediaSink* sink = members.Session()->GetMediaSink();
    ASSERT_NE(sink, nullptr);
    EXPECT_FALSE(sink->IsDecoding());

    members.PlayRemoteFile(0, entry);
    EXPECT_TRUE(members.Session()->playing());
    EXPECT_EQ(window->GetPlayState(), veltro::kPlaying);
    EXPECT_TRUE(pump_until(
        [&] { return test_support::colour_count(window->VideoWindow()->grab().toImage()) > 100; },
        kPictureDeadlineMs));
    members.StopPlayFile(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, RefusedPlayback,
                         ::testing::Values(RefusedPlaybackCase{"PlaybackPump", 0},
                                           RefusedPlaybackCase{"Decoder", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages of one device keep its link; another login, or a link that went
// down, makes a new one, and the search still answers.
TEST_F(PlaybackNet, ASearchOfTheSameDeviceKeepsItsLink) {
    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(Search(SearchAll())));
    ASSERT_NE(members.PlaybackDevice(), nullptr);
    const uint64_t first = members.DevicesMade();
    members.PlayRemoteFile(0, {});
    ASSERT_NE(members.Session(), nullptr);

    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(Search(SearchAll())));
    EXPECT_EQ(members.DevicesMade(), first);
    EXPECT_EQ(members.Session(), nullptr) << "the session goes as with a new device";

    // Another user name: a new device (the simulated device takes any user).
    PlaybackMembers::SearchResult other = int32_t{-1};
    std::string error;
    ASSERT_TRUE(lab.in_client(
        [&] {
            other = members.GetSearchListRecord(lab.server(), lab.device_id(), "other", kPassword,
                                                SearchAll());
        },
        &error))
        << error;
    EXPECT_EQ(members.DevicesMade(), first + 1);
    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(Search(SearchAll())));
    EXPECT_EQ(members.DevicesMade(), first + 2);

    // The device goes away and comes back: the kept link is dead, a new
    // one answers.
    lab.stop_device();
    ASSERT_TRUE(lab.start_device(&error)) << error;
    EXPECT_TRUE(std::holds_alternative<std::vector<uint8_t>>(Search(SearchAll())));
    EXPECT_EQ(members.DevicesMade(), first + 3);
}

// Many searches, each replacing the device: nothing of the old devices,
// sessions or lists stays behind (the leak checker looks at exit).
TEST_F(PlaybackNet, RepeatedSearchesLeaveNothingBehind) {
    constexpr int kSearches = 20;
    std::string error;
    int lists = 0;
    ASSERT_TRUE(lab.in_client(
        [&] {
            for (int i = 0; i < kSearches; ++i) {
                auto result = members.GetSearchListRecord(lab.server(), lab.device_id(), kUser,
                                                          kPassword, SearchAll());
                if (std::holds_alternative<std::vector<uint8_t>>(result)) ++lists;
            }
        },
        &error))
        << error;
    EXPECT_EQ(lists, kSearches);
}

}  // namespace
}  // namespace veltro_device_test
