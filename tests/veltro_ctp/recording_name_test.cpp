// Recording names: built from a connection and a local time, and read back.
#include <gtest/gtest.h>

#include <string>

#include "veltro/ctp/device_text.h"
#include "veltro/ctp/recording_name.h"

namespace veltro {
namespace {

// A std::tm counts years from 1900 and months from 0: 2015 and 3 are stored as 115 and 2.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(RecordingNameTest, NameOfAConnectionOffTheStandardPort) {
    const std::string part =
        RecordingDevicePart(RecordingConnectionName("10.0.0.5", 8002, false, false), nullptr);
    EXPECT_EQ(BuildRecordingName(0, part, at(2015, 3, 7, 10, 20, 30)),
              "Chn0-10.0.0.5#8002-150307102030.v264");
}

TEST(RecordingNameTest, ConnectionNames) {
    struct Case {
        const char* host;
        uint16_t port;
        bool attached, parent;
        const char* name;
    } cases[] = {
        {"10.0.0.5", 8001, false, false, "10.0.0.5"},
        {"10.0.0.5", 8002, false, false, "10.0.0.5:8002"},
        {"10.0.0.5", 8002, true, false, "10.0.0.5"},  // the device's own socket
        {"cam", 9000, false, true, "cam"},            // under a parent: the host only
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingConnectionName(c.host, c.port, c.attached, c.parent), c.name) << c.host;
    // With a parent, the parent's name comes first, joined by '-'. The colon in it becomes '#' and
    // the slash in the device's own name becomes '-'.
    const std::string hub = "hub:8002";
    EXPECT_EQ(RecordingDevicePart("cam/x", &hub), "hub#8002-cam-x");
}

// The cases cover what the parser tolerates: "Chn" in other letter case, a missing port, read as
// 8001, and a year of two or four digits. Two digits count from 2000, so 991231235959 falls in
// 2099, not 1999.
TEST(RecordingNameTest, NamesParseBack) {
    struct Case {
        const char* name;
        int32_t channel;
        const char* host;
        uint16_t port;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"Chn0-10.0.0.5#8002-150307102030.v264", 0, "10.0.0.5", 8002, 2015, 3, 7, 10, 20, 30},
        {"chn1-cam-20150307102030.v264", 1, "cam", 8001, 2015, 3, 7, 10, 20, 30},
        {"CHN12-host-991231235959.v264", 12, "host", 8001, 2099, 12, 31, 23, 59, 59},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseRecordingName(c.name);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->channel, c.channel);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->local.tm_year + 1900, c.year);
        EXPECT_EQ(parsed->local.tm_mon + 1, c.month);
        EXPECT_EQ(parsed->local.tm_mday, c.day);
        EXPECT_EQ(parsed->local.tm_hour, c.hour);
        EXPECT_EQ(parsed->local.tm_min, c.minute);
        EXPECT_EQ(parsed->local.tm_sec, c.second);
    }
    // A built name reads back as what built it.
    const std::tm when = at(2026, 12, 14, 18, 5, 9);
    const auto back = ParseRecordingName(BuildRecordingName(3, "10.1.2.3#9001", when));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channel, 3);
    EXPECT_EQ(back->host, "10.1.2.3");
    EXPECT_EQ(back->port, 9001);
    EXPECT_EQ(std::mktime(const_cast<std::tm*>(&back->local)) > 0, true);
}

// Each name breaks a different rule, in order: no recording name at all, no channel number, no
// time, ten digits instead of twelve, a port that is not a number, month 13, and a wrong prefix.
TEST(RecordingNameTest, OtherNamesDoNotParse) {
    for (const char* name :
         {"snapshot.jpg", "Chn-a-150307102030.v264", "Chn0-a.v264", "Chn0-a-1503071020.v264",
          "Chn0-a#x-150307102030.v264", "Chn0-a-151307102030.v264", "Cam0-a-150307102030.v264"})
        EXPECT_FALSE(ParseRecordingName(name)) << name;
}

// A plain space is allowed; a lone "\n" is refused just like "\r\n", and the explicit length keeps
// the NUL in the last text.
TEST(DeviceTextTest, LineBreaksAndNulAreRefused) {
    EXPECT_TRUE(IsSafeDeviceText("a file.v264"));
    EXPECT_FALSE(IsSafeDeviceText("a\r\n-extra 1"));
    EXPECT_FALSE(IsSafeDeviceText("a\nb"));
    EXPECT_FALSE(IsSafeDeviceText(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace veltro
