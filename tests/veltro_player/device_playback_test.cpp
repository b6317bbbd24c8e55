// Device playback in the player window: the made-up name, the 1-s ticks of
// timer 568, pause, seek and speed going to the device, the end.
#include <gtest/gtest.h>

#include "tests/veltro_player/player_fixture.h"

namespace player_test {
namespace {

// Counts the calls and keeps their arguments for the tests to read back. Everything but LocateTime
// reports 0; LocateTime returns locate_result, so a test makes later seeks fail by setting that
// field between two steps.
class FakeDevicePlayback : public veltro::DevicePlaybackControl {
public:
    int32_t Pause() override { return ++pauses, 0; }
    int32_t Resume() override { return ++resumes, 0; }
    int32_t SetRate(int32_t speed) override { return rate = speed, 0; }
    int32_t LocateTime(int64_t seconds) override {
        located.push_back(seconds);
        return locate_result;
    }
    void Stop() override { ++stops; }

    int pauses = 0, resumes = 0, stops = 0;
    // Stays -1 until SetRate runs, so a rate of 0 would still show as a call.
    int32_t rate = -1;
    int32_t locate_result = 0;
    std::vector<int64_t> located;
};

// Year in the low 16 bits, month in bits 16 to 23, day in the top byte: 2023, 5, 7 gives
// 0x070507E7. Arguments are not masked, so a larger value would spill into its neighbour.
constexpr uint32_t DateWord(uint32_t y, uint32_t m, uint32_t d) {
    return y | m << 16 | d << 24;
}
// Hour in the lowest byte, then minute, then second; the top byte stays 0. 8, 9, 10 gives
// 0x000A0908.
constexpr uint32_t TimeWord(uint32_t h, uint32_t m, uint32_t s) {
    return h | m << 8 | s << 16;
}

TEST_F(PlayerFixture, DevicePlaybackTicksPausesSeeksAndEnds) {
    auto device = std::make_shared<FakeDevicePlayback>();
    player->OpenDevicePlayback(device, DateWord(2023, 5, 7), TimeWord(8, 9, 10), 60);
    EXPECT_EQ(player->FileName(), "2023-5-7-8-9-10.v264");
    EXPECT_EQ(player->GetPlayState(), veltro::kPlaying);
    EXPECT_TRUE(player->SeekBar()->isEnabled());
    EXPECT_EQ(player->SeekBar()->Maximum(), 60);
    EXPECT_TRUE(player->DeviceTimerActive());
    ASSERT_TRUE(WaitFor([&] { return player->DeviceSeconds() >= 2; }));
    // The label is expected one second behind the counter: at a count of 2 it still reads 0:0:1,
    // of 60 s written as 0:1:0.
    EXPECT_EQ(player->TimeText(), QStringLiteral("0:0:1/0:1:0"));

    Click(veltro::kButtonPause);
    EXPECT_EQ(device->pauses, 1);
    EXPECT_FALSE(player->DeviceTimerActive());
    Click(veltro::kButtonPlay);
    EXPECT_EQ(device->resumes, 1);
    EXPECT_TRUE(player->DeviceTimerActive());

    Click(veltro::kButtonSpeed4);
    // The device is given 2 for the 4x button, not the factor 4.
    EXPECT_EQ(device->rate, 2);

    // A seek the device takes moves the counter; a refused one does not.
    emit player->SeekBar()->scrolled(veltro::toolbar::kScrollThumbReleased, 30);
    // The bar runs to 60 for a 60 s playback, so its position 30 reaches the device unscaled, as
    // seconds.
    EXPECT_EQ(device->located, (std::vector<int64_t>{30}));
    EXPECT_EQ(player->DeviceSeconds(), 30);
    device->locate_result = 2022;
    emit player->SeekBar()->scrolled(veltro::toolbar::kScrollThumbReleased, 40);
    EXPECT_EQ(player->DeviceSeconds(), 30);

    Click(veltro::kButtonStop);
    EXPECT_EQ(device->stops, 1);
    EXPECT_EQ(player->GetPlayState(), veltro::kStopped);
    EXPECT_FALSE(player->DeviceTimerActive());
}

TEST_F(PlayerFixture, DevicePlaybackStopsAtItsEnd) {
    auto device = std::make_shared<FakeDevicePlayback>();
    player->OpenDevicePlayback(device, DateWord(2015, 3, 7), TimeWord(10, 20, 30), 1);
    EXPECT_EQ(player->FileName(), "2015-3-7-10-20-30.v264");
    // No button is clicked here: playback has to stop by itself once its single second has passed,
    // and still tell the device so exactly once.
    ASSERT_TRUE(WaitFor([&] { return player->GetPlayState() == veltro::kStopped; }));
    EXPECT_EQ(device->stops, 1);
    EXPECT_FALSE(player->DeviceTimerActive());
}

TEST_F(PlayerFixture, DevicePlaybackOfNoLengthPaintsAndEnds) {
    auto device = std::make_shared<FakeDevicePlayback>();
    player->OpenDevicePlayback(device, DateWord(2015, 3, 7), TimeWord(10, 20, 30), 0);
    // grab() renders the window while the length is still 0, before the wait below lets playback
    // end.
    EXPECT_FALSE(player->grab().isNull());
    ASSERT_TRUE(WaitFor([&] { return player->GetPlayState() == veltro::kStopped; }));
}

TEST_F(PlayerFixture, ASessionThatIsGoneIsNotCalled) {
    auto device = std::make_shared<FakeDevicePlayback>();
    player->OpenDevicePlayback(device, DateWord(2015, 3, 7), TimeWord(10, 20, 30), 60);
    // Drops the test's own reference, so the clicks below run with the session gone; Stop must
    // still bring the player to kStopped.
    device.reset();
    Click(veltro::kButtonPause);
    Click(veltro::kButtonStop);
    EXPECT_EQ(player->GetPlayState(), veltro::kStopped);
}

}  // namespace
}  // namespace player_test
