// The pages' texts and tables: the time zones, typed times, the device's
// time mode and zone, base information rows, addresses and ports, the
// channel text and the initialise page's result texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corvane/devsettings/base_info.h"
#include "corvane/devsettings/basic_page.h"
#include "corvane/devsettings/device_text.h"
#include "corvane/devsettings/init_page.h"
#include "corvane/devsettings/net_address.h"
#include "corvane/devsettings/time_text.h"
#include "corvane/lang/lang_table.h"
#include "platform/base/text.h"

namespace {

using namespace corvane::devsettings;

// Checks the small functions behind the settings pages without a dialog or device: tables of
// inputs go in, and the text, number or missing value that comes out is compared. The tables sit
// on the limits, with the last accepted value next to the first refused one. Only the time zone
// test reads files, taking the language texts from the source tree, whose root comes from
// CORVANE_SOURCE_DIR or else from the path set at build time.
std::filesystem::path LanguageFile(const char* name) {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    const std::filesystem::path root = dir ? dir : CORVANE_TEST_SOURCE_DIR;
    return root / "resources" / "Language" / (std::string(name) + ".lang");
}

TEST(TimeZones, SeventyFiveZonesEachWithItsOffsetInBothLanguages) {
    // The device sends its zone as an index into this table, so both the number of entries and
    // their order matter; the last two checks pin entries 57 and 74.
    ASSERT_EQ(kTimeZoneKeys.size(), 75u);
    for (const char* language : {"SimpEnglish", "SimpChinese"}) {
        const std::filesystem::path file = LanguageFile(language);
        for (size_t i = 0; i < kTimeZoneKeys.size(); ++i) {
            const std::string text = corvane::lang::LangTextFrom(file, kTimeZoneKeys[i]);
            ASSERT_FALSE(text.empty()) << language << " " << kTimeZoneKeys[i];
            // Entry 0 keeps the device's zone: it names no offset.
            if (i == 0) continue;
            // The offset goes to the device with the zone, so a translation that lost its
            // parentheses would send an empty one.
            EXPECT_FALSE(GmtOffsetText(text).empty()) << language << " " << text;
        }
    }
    EXPECT_EQ(kTimeZoneKeys[57], "TimeSetDlg.TimezoneBeijingChongqingHongKongUrumqiSpan");
    EXPECT_EQ(kTimeZoneKeys[74], "TimeSetDlg.TimezoneNukualofaSpan");
}

// Without an opening parenthesis that is closed later there is no offset, so "a) b (c" gives
// nothing. The text is cut to 47 bytes, which with the NUL fills the record's 48-byte field.
TEST(TimeZones, OffsetTextIsWhatStandsInTheFirstParentheses) {
    const struct {
        std::string zone;
        std::string offset;
    } cases[] = {
        {"(UTC+08:00) Beijing", "UTC+08:00"},
        {"Keep the current setting", ""},
        {"a) b (c", ""},
        {"(x)(y)", "x"},
        {"(" + std::string(60, 'o') + ")", std::string(47, 'o')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmtOffsetText(c.zone), c.offset) << c.zone;
}

// Leading zeros, doubled spaces and spaces around the text are accepted; a missing, extra or
// non-numeric part is not. Years run from 1970 to 65535, the largest that fits the record's 16
// bits, and the day is checked against its month, so February 29 passes in 2024 but not in 2023.
TEST(TimeText, TypedTimesAreReadOnlyWhenTheyNameARealMoment) {
    const struct {
        const char* text;
        std::optional<DeviceDateTime> time;
    } cases[] = {
        {"2014-5-6  9:3:7", DeviceDateTime{2014, 5, 6, 9, 3, 7}},
        {"2014-05-06 09:03:07", DeviceDateTime{2014, 5, 6, 9, 3, 7}},
        {" 2024-2-29 23:59:59 ", DeviceDateTime{2024, 2, 29, 23, 59, 59}},
        {"1970-1-1 0:0:0", DeviceDateTime{1970, 1, 1, 0, 0, 0}},
        {"2023-2-29 0:0:0", std::nullopt},  // no such day
        {"2014-13-1 0:0:0", std::nullopt},
        {"2014-4-31 0:0:0", std::nullopt},
        {"2014-5-6 24:0:0", std::nullopt},
        {"2014-5-6 9:60:0", std::nullopt},
        {"2014-5-6 9:3", std::nullopt},  // a part missing
        {"2014-5-6 9:3:7:1", std::nullopt},
        {"2014-5--6 9:3:7", std::nullopt},
        {"2014-5-6 9:3:x7", std::nullopt},
        {"20a4-5-6 9:3:7", std::nullopt},
        {"--  ::", std::nullopt},
        {"", std::nullopt},
        {"65536-1-1 0:0:0", std::nullopt},
        {"1969-12-31 23:59:59", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTimeText(c.text), c.time) << c.text;
}

TEST(TimeText, DeviceTimeTextShowsTheFilesValuesAsAClockDoes) {
    // The last section has a month that is no number, an hour of three digits and no second, so
    // one line of text shows how each of them is treated.
    const platform::ini::IniDocument doc(
        "[nowTime]\r\nyear=2014\r\nmon=5\r\nmday=6\r\nhour=9\r\nmin=3\r\nsec=7\r\n"
        "[SetTime]\r\nyear=2015\r\nmon=12\r\nmday=31\r\nhour=8\r\nmin=0\r\nsec=56\r\n"
        "[Odd]\r\nyear=2014\r\nmon=x\r\nmday=6\r\nhour=123\r\nmin=3\r\n");
    EXPECT_EQ(DeviceTimeText(doc, "nowTime"), "2014-05-06  09:03:07");
    EXPECT_EQ(DeviceTimeText(doc, "SetTime"), "2015-12-31  08:00:56");
    // What is no number stays as the device wrote it; a missing value is empty.
    EXPECT_EQ(DeviceTimeText(doc, "Odd"), "2014-x-06  123:03:");
    // A section that is not there leaves only the separators, a text that ParseTimeText refuses,
    // so it cannot be sent back as a time.
    EXPECT_EQ(DeviceTimeText(doc, "None"), "--  ::");
    // The padded text reads back as the same moment.
    EXPECT_EQ(ParseTimeText(DeviceTimeText(doc, "nowTime")), (DeviceDateTime{2014, 5, 6, 9, 3, 7}));
    // What the computer's clock shows reads back as the same moment.
    const std::time_t when = 1400000000;
    std::tm local{};
    // The expected parts come from the same local conversion, so the check holds in any time zone
    // the test runs in.
    localtime_r(&when, &local);
    const std::optional<DeviceDateTime> back = ParseTimeText(PcTimeText(when));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->year, local.tm_year + 1900);
    EXPECT_EQ(back->minute, local.tm_min);
}

// Modes 0 and 2 share the by-hand entry, 1 and 4 the server entry. An unknown mode has no entry at
// all, whereas an unknown zone falls back to entry 0: 74 is the last zone, so 75 and -1 both give
// 0.
TEST(TimeText, ModesAndZonesOfTheDevice) {
    const struct {
        int32_t mode;
        std::optional<int> entry;
    } modes[] = {{0, 0}, {1, 1}, {2, 0}, {4, 1}, {3, std::nullopt}, {100, std::nullopt}};
    for (const auto& m : modes)
        EXPECT_EQ(TimeModeEntry(m.mode), m.entry) << m.mode;
    const struct {
        int32_t area;
        int entry;
    } zones[] = {{0, 0}, {57, 57}, {74, 74}, {75, 0}, {79, 0}, {-1, 0}, {100, 0}};
    for (const auto& z : zones)
        EXPECT_EQ(TimeZoneEntry(z.area), z.entry) << z.area;
}

// Bytes outside ASCII, or nothing but question marks, count as garbled; a single question mark
// among other characters does not.
TEST(TimeText, GarbledServerNames) {
    EXPECT_FALSE(ServerLooksGarbled("pool.ntp.org"));
    EXPECT_TRUE(ServerLooksGarbled("\xC4\xFA.x"));
    EXPECT_TRUE(ServerLooksGarbled("???"));
    EXPECT_FALSE(ServerLooksGarbled("a?.b"));
}

// Type 0 shows as "IPC". The 33 channels and the free storage of 40000 are past their limits of 32
// and 32767, so those rows stay empty while the others are still shown.
TEST(BaseInfo, RowsShowTheDevicesOwnTexts) {
    const BaseInfoFields shown = ShownBaseInfo(SplitBaseInfo(
        "#kv_id12#Version-2.0#usr#ABC123#00:11:22:33:44:55#Cam1#V1.0#0#33#100#40000"));
    const BaseInfoFields expected = {"kv_id12", "Version-2.0", "usr", "ABC123", "00:11:22:33:44:55",
                                     "Cam1",    "V1.0",        "IPC", "",       "100",
                                     ""};
    EXPECT_EQ(shown, expected);
    // An empty reply must give empty rows too, not a failure.
    EXPECT_EQ(ShownBaseInfo(SplitBaseInfo("")), BaseInfoFields{});
}

// Each reply is valid except for the row named beside it, and most come in pairs around a limit: a
// platform id of 5 characters is dropped and one of 6 is shown. Storage is still a bare number
// here; the page adds the unit.
TEST(BaseInfo, LimitsOfEachRow) {
    const struct {
        std::string reply;
        BaseInfoField field;
        std::string shown;
    } cases[] = {
        {"#abcde#v#u#s#m#n#f#1#32#0#0", kPlatformId, ""},
        {"#abcdef#v#u#s#m#n#f#1#32#0#0", kPlatformId, "abcdef"},
        {"#abcdef#v#u#s#m#n#f#1#32#0#0", kDeviceType, "Dvr"},
        {"#abcdef#v#u#s#m#n#f#2#32#0#0", kDeviceType, ""},
        {"#abcdef#v#u#s#m#n#f#1#32#0#0", kChannels, "32"},
        {"#abcdef#v#u#s#m#n#f#1#-1#0#0", kChannels, ""},
        {"#abcdef#v#u#s#m#n#f#1#1#32767#0", kStorageSize, "32767"},
        {"#abcdef#v#u#s#m#n#f#1#1#32768#0", kStorageSize, ""},
        {"#abcdef#v#u#s#m#n#f#1#1#0#99999999999999999999999", kFreeStorage, ""},
        // A name the device wrote in GBK shows as its characters.
        {"#abcdef#v#u#s#m#" + std::string("\xBF\xCD\xCC\xFC") + "#f#1#1#0#0", kDeviceName, "客厅"},
        {"#abcdef#v#u#s#m#客厅#f#1#1#0#0", kDeviceName, "客厅"},
        {"#abcdef#v#u#L?9#m#n#f#1#1#0#0", kSerial, "L?9"},
    };
    // A number too long for any integer type must end as an empty row as well, not wrap round into
    // the accepted range.
    for (const auto& c : cases)
        EXPECT_EQ(ShownBaseInfo(SplitBaseInfo(c.reply))[c.field], c.shown) << c.reply;
}

// An address is four decimal parts and nothing else: short forms such as "127.1", hexadecimal and
// a trailing space are refused, although some system parsers take them. Empty text stands for
// 0.0.0.0.
TEST(NetAddress, AddressesMasksAndPorts) {
    const struct {
        const char* text;
        std::optional<std::string> canonical;
    } addresses[] = {
        {"192.168.1.10", "192.168.1.10"}, {"", "0.0.0.0"},
        {"1.2.3", std::nullopt},          {"256.1.1.1", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},     {"1.2.3.4 ", std::nullopt},
        {"127.1", std::nullopt},          {"a.b.c.d", std::nullopt},
    };
    for (const auto& a : addresses)
        EXPECT_EQ(CanonicalAddress(a.text), a.canonical) << a.text;
    EXPECT_EQ(ShownAddress("bogus"), "255.255.255.255");
    EXPECT_EQ(ShownAddress("10.0.0.1"), "10.0.0.1");
    for (const char* mask : {"255.255.255.0", "255.255.255.255", "0.0.0.0", "255.128.0.0"})
        EXPECT_TRUE(IsNetMask(mask)) << mask;
    for (const char* mask : {"255.0.255.0", "0.255.255.255", "255.255.255.1"})
        EXPECT_FALSE(IsNetMask(mask)) << mask;
    const struct {
        const char* text;
        std::optional<uint16_t> port;
    } ports[] = {{"8080", 8080},          {"1", 1},
                 {"65535", 65535},        {"0", std::nullopt},
                 {"65536", std::nullopt}, {"70000", std::nullopt},
                 {"http", std::nullopt},  {"80x", std::nullopt},
                 {"", std::nullopt},      {"-1", std::nullopt}};
    // Ports run from 1 to 65535. Zero and 65536 are the nearest refused values, and digits
    // followed by a letter are refused whole instead of being read as 80.
    for (const auto& p : ports)
        EXPECT_EQ(ParseHttpPort(p.text), p.port) << p.text;
}

// Empty text is sent as "1" and anything above 32 as "32". The twenty-digit case is too big for a
// 64-bit number and still has to end at the upper limit.
TEST(BasicSettings, ChannelTextSent) {
    const struct {
        std::string typed;
        std::string sent;
    } cases[] = {{"", "1"},    {"4", "4"},   {"32", "32"},
                 {"33", "32"}, {"40", "32"}, {"99999999999999999999", "32"}};
    for (const auto& c : cases)
        EXPECT_EQ(ChannelTextToSend(c.typed), c.sent) << c.typed;
}

TEST(Initialise, ZeroIsSuccessAndALinkThatWentDownIsARestart) {
    const struct {
        InitCommand command;
        int32_t result;
        // Whether the connection was lost while the command ran. A restart or reset that cuts the
        // link has most likely begun, so a failure code such as -11 or 7 is then told as
        // restarting.
        bool link_gone;
        std::string_view key;
    } cases[] = {
        {InitCommand::kRestart, 0, false, "InitSet.BTTsetsuc"},
        {InitCommand::kRestart, 1, true, "InitSet.BTTsetfail"},  // never connected
        {InitCommand::kRestart, -11, true, "InitSet.Restarting"},
        {InitCommand::kRestart, -11, false, "InitSet.BTTsetfail"},
        {InitCommand::kFactoryReset, 0, false, "InitSet.BTTsetsuc"},
        {InitCommand::kFactoryReset, 1, false, "InitSet.BTTsetfail"},
        {InitCommand::kFactoryReset, 7, true, "InitSet.Restarting"},
        {InitCommand::kFormatSd, 0, false, "InitSet.BTTsetsuc"},
        {InitCommand::kFormatSd, 7, true, "InitSet.BTTsetfail"},
    };
    // Result 1 stays a failure even with the link gone, and formatting does not restart the
    // device, so a lost link is no excuse there.
    for (const auto& c : cases)
        EXPECT_EQ(InitResultKey(c.command, c.result, c.link_gone), c.key)
            << static_cast<int>(c.command) << " " << c.result;
}

// The text is turned into GBK and back, since a device may send either encoding.
TEST(DeviceText, LinesAndEncodings) {
    EXPECT_TRUE(IsSingleLine("Cam 1"));
    EXPECT_FALSE(IsSingleLine("Cam\r1"));
    EXPECT_FALSE(IsSingleLine("Cam\n1"));
    // The length 4 takes in the NUL, which a view made from the literal alone would leave out.
    EXPECT_FALSE(IsSingleLine(std::string_view("Cam\0", 4)));
    EXPECT_EQ(DeviceTextToUtf8(platform::text::utf8_to_gbk("摄像机")), "摄像机");
    // The text is 5 bytes, and byte 3 falls inside the last character, so the cut moves back to 2
    // instead of leaving part of it.
    EXPECT_EQ(CutUtf8("ab时", 3), "ab");
}

}  // namespace
