// Reading configuration replies into records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zandor/config/config_parse.h"

namespace zandor {
namespace {

// Feeds literal device replies to the parsers and checks the records that come out, from schedules
// and motion areas to user lists, names and file lines. The parsers write into a record or return
// a new list, and the tests look at counts and fields afterwards. Record settings and user lists
// own heap memory, so those tests end with FreeRecordSetting or std::free. The line assembler sits
// a step earlier: it turns received chunks into lines and hands them to a callback.
TEST(ConfigParseTest, AlarmInputSlotsFollowTheirNumbers) {
    CtpAlarmInInfo info{};
    ScheduleValues values{};
    values[1] = "+ 0; 01:00:00-02:00:00";
    // Text that is no schedule adds nothing to the count and does not stop the later entry 15 from
    // being read.
    values[3] = "garbage";
    values[15] = "_ 0";
    FillAlarmInSchedules(values, &info);
    EXPECT_EQ(info.schedule_count, 2);  // "ts1" and "ts15"; "ts0" stays empty
    EXPECT_EQ(info.schedules[0].enabled, 0);
    EXPECT_EQ(info.schedules[1].enabled, 1);
    EXPECT_EQ(info.schedules[1].range_count, 1u);
}

TEST(ConfigParseTest, AlarmOutputStopsAtTheFirstGap) {
    CtpAlarmOutInfo info{};
    ScheduleValues values{};
    values[0] = "+ 0";
    values[1] = "_ 0";
    // Entry 2 is left unset, so reading ends with a count of 2 and entry 3 is dropped. The alarm
    // input, by contrast, reads on past gaps.
    values[3] = "+ 0";
    FillAlarmOutSchedules(values, &info);
    EXPECT_EQ(info.schedule_count, 2);
}

TEST(ConfigParseTest, MotionAreasCountOnlyWhenNotEmpty) {
    CtpMotionDetect md{};
    // The order is left, top, width, height, level. The first has width 0 and the last too few
    // numbers, so only the second is kept, and it moves down to areas[0].
    const char* rects[kCtpMotionAreas] = {"10,10,0,20,3", "5,6,10,20,2", nullptr, "1,2,3"};
    ScheduleValues values{};
    values[2] = "+ 0; 00:00:00-12:00:00";
    FillMotionDetect(rects, values, &md);
    ASSERT_EQ(md.area_count, 1);
    EXPECT_EQ(md.areas[0].left, 5);
    EXPECT_EQ(md.areas[0].top, 6);
    // The record holds corners, not sizes: 5 + 10 = 15 here and 6 + 20 = 26 for the bottom.
    EXPECT_EQ(md.areas[0].right, 15);
    EXPECT_EQ(md.areas[0].bottom, 26);
    EXPECT_EQ(md.areas[0].level, 2);
    ASSERT_EQ(md.schedule_count, 1);  // appended, not placed by number
    EXPECT_EQ(md.schedules[0].range_count, 1u);
}

TEST(ConfigParseTest, DeviceTime) {
    CtpCalendarTime t{};
    ASSERT_TRUE(ParseDeviceTime("150301235959", &t));
    // Years count from 1900 and months from 0, so "1503" gives 115 and 2.
    EXPECT_EQ(t.year, 115);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.day_of_week, 0);
    // These are eleven digits, a letter among the digits, thirteen digits, nothing, and twelve
    // letters. The year 7 set below shows that a failed parse leaves the caller's record alone.
    for (const char* bad : {"15030123595", "1503012359x9", "1503012359591", "", "abcdefghijkl"}) {
        CtpCalendarTime untouched{};
        untouched.year = 7;
        EXPECT_FALSE(ParseDeviceTime(bad, &untouched)) << bad;
        EXPECT_EQ(untouched.year, 7);
    }
}

TEST(ConfigParseTest, NicFlagsBecomeZeroOrOne) {
    CtpNicInfo n{};
    n.dhcp = 5;
    n.auto_dns = 7;
    NormaliseNicInfo(&n);
    EXPECT_EQ(n.dhcp, 1);
    EXPECT_EQ(n.auto_dns, 1);
    // Automatic DNS depends on DHCP, so clearing dhcp forces auto_dns to 0. BuildSetNicInfo
    // refuses that same pair.
    n.dhcp = 0;
    n.auto_dns = 1;
    NormaliseNicInfo(&n);
    EXPECT_EQ(n.auto_dns, 0);
}

TEST(ConfigParseTest, RecordSettingGroupsAndPlans) {
    std::string body =
        "-sizelmt 100\r\n-timelmt 0x1E\r\nts0 + 0; 00:00:00-01:00:00\r\n"  // plan before a group
        "-vstrm 1\r\n-alrmtrgrec 1\r\n-media 3\r\n"
        "-schedule weekdays\r\n-recchn 0x3\r\n-ts0 + 0; 08:00:00-18:00:00\r\n-ts + 0\r\n"
        "-schedule\tweekend\r\n-tsx + 0\r\n";
    // Enough plans to grow the first group's array past its first room.
    for (int i = 0; i < 45; ++i)
        body += "-ts" + std::to_string(i) + " _ 0\r\n";
    // Twelve more groups after "weekdays" and "weekend" make 14, so "g11" ends up at index 13.
    for (int g = 0; g < 12; ++g)
        body += "-schedule g" + std::to_string(g) + "\r\n";
    CtpRecordSetting s{};
    ASSERT_TRUE(ParseRecordSetting(body.c_str(), &s));
    EXPECT_EQ(s.size_limit, 100);
    // Numbers may be hexadecimal: 0x1E is 30.
    EXPECT_EQ(s.time_limit, 30);
    EXPECT_EQ(s.video_stream, 1);
    EXPECT_EQ(s.alarm_record, 1);
    ASSERT_EQ(s.group_count, 14);
    EXPECT_STREQ(s.groups[0].name, "weekdays");
    EXPECT_EQ(s.groups[0].channel_mask, 3u);
    // A bare "-ts" without a number counts as a plan too, next to "-ts0".
    ASSERT_EQ(s.groups[0].plan_count, 2);
    EXPECT_EQ(s.groups[0].plans[0].ranges[0].start_hour, 8);
    EXPECT_STREQ(s.groups[1].name, "weekend");
    // Plans go to the group opened last, so the 45 from the loop belong to "weekend".
    EXPECT_EQ(s.groups[1].plan_count, 45);  // "-tsx" is not a plan key
    EXPECT_STREQ(s.groups[13].name, "g11");
    FreeRecordSetting(&s);
    EXPECT_EQ(s.group_count, 0);
    EXPECT_EQ(s.groups, nullptr);
}

TEST(ConfigParseTest, RecordGroupNameIsCut) {
    const std::string body = "-schedule " + std::string(80, 'n') + "\r\n";
    CtpRecordSetting s{};
    ASSERT_TRUE(ParseRecordSetting(body.c_str(), &s));
    // 59 characters are kept of the 80 sent; a long name is cut, not refused.
    EXPECT_EQ(std::string(s.groups[0].name), std::string(59, 'n'));
    FreeRecordSetting(&s);
}

TEST(ConfigParseTest, UserListOfTwentyFive) {
    std::string list;
    for (int i = 0; i < 25; ++i)
        list +=
            (i ? ";" : "") + std::string("user") + std::to_string(i) + ":" + std::to_string(i % 4);
    int32_t count = 0;
    CtpUserEntry* users = ParseUserList(list.c_str(), &count);
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(count, 25);
    EXPECT_STREQ(users[24].name, "user24");
    // Rights were written as i % 4, so user 24 has 0 and user 3 has 3.
    EXPECT_EQ(users[24].rights, 0);
    EXPECT_EQ(users[3].rights, 3);
    std::free(users);
}

TEST(ConfigParseTest, UserListStopsAtAnEmptyEntryAndCutsLongNames) {
    int32_t count = 0;
    // The empty entry after "a:1" ends the list, so the long name needs a call of its own below.
    CtpUserEntry* users = ParseUserList("a:1;;b:2;abcdefghijklmnopqrstuvwxyz:3", &count);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(count, 1);
    std::free(users);
    users = ParseUserList("abcdefghijklmnopqrstuvwxyz:3", &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(users[0].name, "abcdefghijklmnopqrs");  // 19 characters and the terminator
    std::free(users);
}

TEST(ConfigParseTest, NameEntriesSortedByNumber) {
    // The dash is optional, a space, "=" or ":" may follow the number, and an unquoted value ends
    // at a space. Entries lacking a number, a clean number or a value are skipped, and the empty
    // line ends the reading before "-name1".
    const char* body =
        "-name7 Seven\r\n-name2=Two words\r\nname5: \"Five\"\r\n-other 1\r\n-name Bare\r\n"
        "-name3x Bad\r\n-name2 Again\r\n-name9\r\n\r\n-name1 AfterTheEnd\r\n";
    const std::vector<CtpNameEntry> entries = ParseNameEntries(body);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].number, 2);
    EXPECT_STREQ(entries[0].name, "Two");
    EXPECT_STREQ(entries[1].name, "Again");  // equal numbers keep their order
    EXPECT_EQ(entries[2].number, 5);
    EXPECT_STREQ(entries[2].name, "Five");
    EXPECT_EQ(entries[3].number, 7);
}

TEST(ConfigParseTest, NameEntriesAreBounded) {
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "-name" + std::to_string(i) + " " + std::string(40, 'x') + "\r\n";
    const std::vector<CtpNameEntry> entries = ParseNameEntries(body.c_str());
    ASSERT_EQ(entries.size(), kMaxNameEntries);
    EXPECT_EQ(std::string(entries[0].name), std::string(31, 'x'));
}

TEST(ConfigParseTest, FileLineFields) {
    CtpFileEntry e;
    // The fifth field has no place in the record, so 66 must land in sixth and not move up.
    ParseFileLine("rec/a.v264, 11, 1400000000, 33, skipped, 66", &e);
    EXPECT_STREQ(e.name, "rec/a.v264");
    EXPECT_EQ(e.second, 11);
    EXPECT_EQ(e.start, 1400000000);
    EXPECT_EQ(e.fourth, 33);
    EXPECT_EQ(e.sixth, 66);
}

TEST(ConfigParseTest, LineAssemblerSplitsBlocksAndPassesLines) {
    std::vector<std::string> seen;
    auto sink = [&](const std::string& l) {
        seen.push_back(l);
        return true;
    };
    LineAssembler blocks;
    // "b," has no line end yet, so it is held until later chunks complete it; the CR and LF of
    // that line even arrive in separate calls.
    EXPECT_TRUE(blocks.feed("a,1\r\nb,", 7, sink));
    EXPECT_TRUE(blocks.feed("2\r", 2, sink));
    EXPECT_FALSE(blocks.feed("\n\r\nignored\r\n", 13, sink));  // the empty line ends it
    EXPECT_TRUE(blocks.finish(sink));
    EXPECT_EQ(seen, (std::vector<std::string>{"a,1", "b,2"}));

    seen.clear();
    LineAssembler lines;
    // No line break comes here, so a chunk counts as a whole line and reaches the sink without a
    // call to finish.
    EXPECT_TRUE(lines.feed("x,1", 3, sink));
    EXPECT_TRUE(lines.feed("y,2", 3, sink));
    EXPECT_EQ(seen, (std::vector<std::string>{"x,1", "y,2"}));
}

}  // namespace
}  // namespace zandor
