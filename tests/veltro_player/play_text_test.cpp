// The player's texts: times, the time labels and device playback names.
#include <gtest/gtest.h>

#include "veltro/ui/player/play_time_text.h"

namespace veltro {
namespace {

// Position and duration in milliseconds, with the label expected for the pair.
struct TimeCase {
    uint32_t position_ms, duration_ms;
    const char* label;
};

class FileTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FileTime, Label) {
    EXPECT_EQ(FileTimeLabel(GetParam().position_ms, GetParam().duration_ms), GetParam().label);
}

// Part seconds are cut off: 61999 ms reads 01:01. Exactly one hour is still 60:00, and one
// millisecond more switches to 1:00:00. Each side chooses its form by itself, as 00:00/27:46:39
// shows.
INSTANTIATE_TEST_SUITE_P(Cases, FileTime,
                         ::testing::Values(TimeCase{0, 90000, "00:00/01:30"},
                                           TimeCase{61999, 90000, "01:01/01:30"},
                                           TimeCase{3600000, 3600000, "60:00/60:00"},
                                           TimeCase{3600001, 3723000, "1:00:00/1:02:03"},
                                           TimeCase{0, 99999000, "00:00/27:46:39"}));

// Takes seconds, pads nothing and keeps the hours even at 0: 65 gives 0:1:5, and 3723 = 3600 + 2 *
// 60 + 3 gives 1:2:3.
TEST(DeviceTime, LabelFromSeconds) {
    EXPECT_EQ(DeviceTimeLabel(0, 0), "0:0:0/0:0:0");
    EXPECT_EQ(DeviceTimeLabel(65, 3723), "0:1:5/1:2:3");
}

struct NameCase {
    uint32_t year, month, day, hour, minute, second;
    const char* name;
};

class DeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceName, FromTheRequestWords) {
    const NameCase c = GetParam();
    const uint32_t date_word = c.year | c.month << 16 | c.day << 24;
    // The top byte holds no part of the time; it is filled here to prove that it does not leak
    // into the name.
    const uint32_t time_word = c.hour | c.minute << 8 | c.second << 16 | 0xAB000000u;
    EXPECT_EQ(DevicePlaybackName(date_word, time_word), c.name);
}

// Numbers are written without leading zeros, and words of all zeros still give a name instead of
// an error.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceName,
                         ::testing::Values(NameCase{2023, 5, 7, 8, 9, 10, "2023-5-7-8-9-10.v264"},
                                           NameCase{2015, 3, 7, 10, 20, 30,
                                                    "2015-3-7-10-20-30.v264"},
                                           NameCase{0, 0, 0, 0, 0, 0, "0-0-0-0-0-0.v264"}));

}  // namespace
}  // namespace veltro
