// The texts the pages show and read back, and the files they read: tables of
// cases, invalid inputs included.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/devsettings/cloud_alarm.h"
#include "corvane/devsettings/log_search.h"
#include "corvane/devsettings/plan_count_file.h"
#include "corvane/devsettings/plan_rows.h"
#include "corvane/devsettings/storage_services.h"
#include "corvane/devsettings/wireless_nic.h"
#include "tests/support/files.h"

namespace ds = corvane::devsettings;

namespace {

// Runs the parsers and formatters behind the settings pages on plain strings and on small files,
// with no page or device. Text that cannot be parsed gives no value, while counts and lists that
// are too large are cut to a limit. The file tests rewrite one file in their own temporary
// directory between reads, so the steps inside such a test depend on their order. The position of
// a name in this list is its day number, 0 for Mon to 6 for Sun, and the day texts are translated
// by it in both directions.
const ds::DayNames kNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

struct TimeCase {
    const char* text;
    // No value means that the text must be refused.
    std::optional<ds::PlanTimes> expected;
};

class PlanTimeText : public ::testing::TestWithParam<TimeCase> {};

// Comparing the optionals checks in one step both whether the text was accepted and which times it
// gave.
TEST_P(PlanTimeText, Reads) {
    EXPECT_EQ(ds::ParsePlanTimeText(GetParam().text), GetParam().expected) << GetParam().text;
}

// Digits may be single or padded, and the spaces around the dash are optional. An end before its
// begin, as in 23:00:00-08:00:00, is still read, so the parser does not check order. Hours stop at
// 23 and minutes at 59: 24:0:0 and 1:60:0 are refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, PlanTimeText,
    ::testing::Values(TimeCase{"8:5:3 - 9:7:2", ds::PlanTimes{{8, 5, 3}, {9, 7, 2}}},
                      TimeCase{"08:05:03-09:07:02", ds::PlanTimes{{8, 5, 3}, {9, 7, 2}}},
                      TimeCase{"22:0:0 - 23:59:59", ds::PlanTimes{{22, 0, 0}, {23, 59, 59}}},
                      TimeCase{"0:0:0 - 0:0:0", ds::PlanTimes{{0, 0, 0}, {0, 0, 0}}},
                      TimeCase{"23:00:00-08:00:00", ds::PlanTimes{{23, 0, 0}, {8, 0, 0}}},
                      TimeCase{"08:05:03-9:07:02", ds::PlanTimes{{8, 5, 3}, {9, 7, 2}}},
                      // A device's out-of-range numbers are no time, not their first digits.
                      TimeCase{"0:0:0 - 0:215:255", std::nullopt},
                      TimeCase{"0:123:0 - 1:0:0", std::nullopt},
                      TimeCase{"0:0:0 - 100:0:0", std::nullopt},
                      TimeCase{"24:0:0 - 1:0:0", std::nullopt},
                      TimeCase{"1:60:0 - 2:0:0", std::nullopt}, TimeCase{"1:2:3", std::nullopt},
                      TimeCase{"", std::nullopt}, TimeCase{"a:b:c - d:e:f", std::nullopt},
                      TimeCase{":::", std::nullopt}));

TEST(PlanTexts, RowTextsOfADeviceEntry) {
    ds::RecordPlanEntry e;
    e.begin = {8, 5, 3};
    e.end = {9, 7, 2};
    // Day 2 appears twice, 9 has no name in kNames, and 6 comes last, so one list covers
    // duplicates, range and the last day.
    e.days = {0, 2, 2, 9, 6};
    // Two digits each, as clocks show them; and the text reads back.
    EXPECT_EQ(ds::PlanTimeText(e), "08:05:03 - 09:07:02");
    // The parentheses around PlanTimes are needed: the macro would take the comma inside the
    // braces as the start of another argument.
    EXPECT_EQ(ds::ParsePlanTimeText(ds::PlanTimeText(e)), (ds::PlanTimes{e.begin, e.end}));
    // A day listed twice is named twice; one out of range adds nothing.
    const std::string days = ds::PlanDayText(e, kNames);
    // The row text puts a space before each name, so it starts with one.
    EXPECT_EQ(days, " Mon Wed Wed Sun");
    // ... and reads back once each, ascending.
    EXPECT_EQ(ds::ParsePlanDayText(days, kNames), (std::vector<int32_t>{0, 2, 6}));
}

TEST(PlanTexts, EditorTexts) {
    // The flags are indexed by day number, here 0, 2 and 6. The editor puts the space after each
    // name, unlike the row text, and ParsePlanDayText has to accept both forms.
    EXPECT_EQ(ds::EditorDayText({true, false, true, false, false, false, true}, kNames),
              "Mon Wed Sun ");
    EXPECT_EQ(ds::ParsePlanDayText("Mon Wed Sun ", kNames), (std::vector<int32_t>{0, 2, 6}));
    // No days is a valid, empty list, not a failure.
    EXPECT_EQ(ds::ParsePlanDayText("", kNames), std::vector<int32_t>{});
    // Only a one-digit hour gains a zero. Without it "8:00:00" would sort after "23:00:00",
    // because text comparison sees '8' against '2'.
    EXPECT_EQ(ds::PaddedPickerTime("8:05:03"), "08:05:03");
    EXPECT_EQ(ds::PaddedPickerTime("18:05:03"), "18:05:03");
    // Padded texts compare in time order.
    EXPECT_GT(ds::PaddedPickerTime("23:00:00"), ds::PaddedPickerTime("8:00:00"));
}

TEST(PlanCount, StaysWithinTheRows) {
    test_support::TempDir dir;
    const ds::PlanCountFile file(dir / "TestInfoNum.xin");
    // The file does not exist yet, and that counts as 0 plans.
    EXPECT_EQ(file.Read(), 0);
    EXPECT_EQ(file.Add(-1), 0);
    EXPECT_EQ(file.Add(1), 1);
    // A count of 7 reads back as 3, and adding one more stays at 3, just as taking one from 0
    // stayed at 0 above.
    file.Write(7);
    EXPECT_EQ(file.Read(), 3);
    EXPECT_EQ(file.Add(1), 3);
    // Written past the class, so Read itself has to bring -12 up to 0.
    test_support::write_text(dir / "TestInfoNum.xin", "[FirstNum]\r\nTNUM=-12\r\n");
    EXPECT_EQ(file.Read(), 0);
}

struct DateCase {
    const char* date;
    const char* time;
    // No value means that the pair must be refused; a bad time spoils a good date and the other
    // way round.
    std::optional<ds::LogDateTime> expected;
};

class LogDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(LogDate, Reads) {
    EXPECT_EQ(ds::ParseLogDateTime(GetParam().date, GetParam().time), GetParam().expected);
}

// The year comes first, with dashes or slashes, and month and day may have one digit. Days are
// checked against the calendar: February 29 exists in 2012, a leap year, but not in 2013. A date
// or time with only two parts is refused, not completed with zeros.
INSTANTIATE_TEST_SUITE_P(
    Pickers, LogDate,
    ::testing::Values(DateCase{"2013-12-5", "8:05:00", ds::LogDateTime{2013, 12, 5, 8, 5, 0}},
                      DateCase{"2013/1/31", "23:59:59", ds::LogDateTime{2013, 1, 31, 23, 59, 59}},
                      DateCase{"2012-2-29", "0:0:0", ds::LogDateTime{2012, 2, 29, 0, 0, 0}},
                      DateCase{"2013-2-29", "0:0:0", std::nullopt},
                      DateCase{"2013-13-1", "0:0:0", std::nullopt},
                      DateCase{"2013-12-5", "24:00:00", std::nullopt},
                      DateCase{"12-5-2013", "8:05:00", std::nullopt},
                      DateCase{"2013-12", "8:05:00", std::nullopt},
                      DateCase{"2013-12-5", "8:05", std::nullopt},
                      DateCase{"2013-x-5", "8:05:00", std::nullopt}));

TEST(LogSearchTexts, FourteenDigitKeysOrderBeginAndEnd) {
    const ds::LogDateTime a{2013, 12, 5, 8, 5, 0};
    const ds::LogDateTime b{2013, 12, 25, 18, 0, 0};
    // Each part is padded to a fixed width, 8:05:00 giving 080500, so the keys sort as text in
    // time order.
    EXPECT_EQ(ds::LogKey(a), "20131205080500");
    EXPECT_FALSE(ds::BeginAfterEnd({a, b, -1}));
    // Equal times are allowed: only a begin strictly later than its end counts as after it.
    EXPECT_FALSE(ds::BeginAfterEnd({a, a, -1}));
    EXPECT_TRUE(ds::BeginAfterEnd({b, a, -1}));
}

TEST(LogSearchTexts, TheListFileIsReadWithinItsCount) {
    test_support::TempDir dir;
    const auto file = dir / "KVGetLogInfList.xin";
    // A file that is not there gives no value, which differs from the empty list that a file
    // without a count gives below.
    EXPECT_FALSE(ds::ReadLogList(file));
    // Sections are numbered from 0 and num says how many there are. The second one leaves out chn,
    // which must not cost the row.
    test_support::write_text(file,
                             "[KVGetLogInfList]\r\nnum=2\r\n"
                             "[LogInf=0]\r\nyear=2013\r\nmon=12\r\nmday=5\r\nhour=8\r\nmin=5\r\n"
                             "sec=0\r\ntype=1\r\nchn=0\r\ndescription=motion\r\n"
                             "[LogInf=1]\r\nyear=2013\r\nmon=12\r\nmday=6\r\nhour=9\r\nmin=0\r\n"
                             "sec=1\r\ntype=7\r\ndescription=odd\r\n");
    auto rows = ds::ReadLogList(file);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // The numbers are padded to two digits, and two spaces separate date and time.
    EXPECT_EQ((*rows)[0].time, "2013-12-05  08:05:00");
    EXPECT_EQ((*rows)[0].type, "1");
    // Row numbers count from 1, so section 1 shows as "2".
    EXPECT_EQ((*rows)[1].number, "2");
    EXPECT_EQ((*rows)[1].type, "7");
    EXPECT_EQ((*rows)[1].description, "odd");
    // A missing count is no entries; a huge one is what the device can send.
    test_support::write_text(file, "[KVGetLogInfList]\r\n");
    EXPECT_EQ(ds::ReadLogList(file)->size(), 0u);
    // No entry sections follow, yet the list comes back at its full limit: the rows are made from
    // num, not from the sections found, and only kMaxLogEntries keeps 100000 from being used.
    test_support::write_text(file, "[KVGetLogInfList]\r\nnum=100000\r\n");
    EXPECT_EQ(ds::ReadLogList(file)->size(), static_cast<size_t>(ds::kMaxLogEntries));
}

TEST(CloudAlarmFile, MissingKeysReadAs100) {
    test_support::TempDir dir;
    const auto file = dir / "CloudAlarm.xin";
    ds::CloudAlarmValues missing;
    // A missing file reads the same as a file in which all the keys are missing.
    missing.fill(100);
    EXPECT_EQ(ds::ReadCloudAlarmFile(file), missing);
    test_support::write_text(
        file,
        "[CloudAlarm]\r\nIsOpenMotionDetection=1\r\nMontionDetectionLevel=2\r\n"
        "IsOpenSoundDetection=0\r\nSoundDetectionLevel=3\r\n"
        "I2ODetectionLevel=1\r\nOtherDetectionLevel=2\r\n");
    // The values stand in the record's key order, not packed together: the two keys left out of
    // the file leave 100 at positions 4 and 6.
    EXPECT_EQ(ds::ReadCloudAlarmFile(file), (ds::CloudAlarmValues{1, 2, 0, 3, 100, 1, 100, 2}));
    // A level the list lacks shows as its most sensitive entry; a missing
    // key or what no byte holds shows nothing.
    for (const auto& [value, entry] :
         std::vector<std::pair<int32_t, std::optional<int32_t>>>{{0, 0},
                                                                 {2, 2},
                                                                 {3, 2},
                                                                 {255, 2},
                                                                 {100, std::nullopt},
                                                                 {-1, std::nullopt},
                                                                 {256, std::nullopt}})
        EXPECT_EQ(ds::LevelFromFile(value), entry) << value;
    // A switch has no nearest entry to fall back on as a level does, where 3 becomes 2, so a 2
    // shows neither on nor off.
    EXPECT_EQ(ds::SwitchFromFile(2), std::nullopt);
    EXPECT_EQ(ds::SwitchFromFile(1), true);
}

TEST(StorageServices, TheListOfTheLogin) {
    test_support::TempDir dir;
    const auto file = dir / "PlatServices.xsf";
    EXPECT_FALSE(ds::ReadStorageServices(file));
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>";
    // Sixty services are ten more than the reader keeps, so the list must end at 50. The &amp; in
    // the details has to come back as a plain &.
    for (int i = 0; i < 60; ++i)
        xml += "<Services ServerName=\"S" + std::to_string(i) + "\" ServerTypeID=\"" +
               std::to_string(i) + "\" ServerDetials=\"d&amp;" + std::to_string(i) + "\"/>";
    xml += "</SPPacket>";
    test_support::write_text(file, xml);
    const auto services = ds::ReadStorageServices(file);
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 50u);
    EXPECT_EQ((*services)[1].name, "S1");
    EXPECT_EQ((*services)[1].type_id, "1");
    EXPECT_EQ((*services)[1].details, "d&1");
    // XML that breaks off gives no list at all, not the services read so far.
    test_support::write_text(file, "<SPPacket><Services");
    EXPECT_FALSE(ds::ReadStorageServices(file));
    const ds::StorageService s{"a", "2", "b"};
    // The first text must equal the service's type id, here "2", before the second decides: "1" is
    // opened, "0" closed. Another type or an unknown flag leaves the state as it was.
    EXPECT_EQ(ds::ServiceStateFor(s, "2", "1"), ds::ServiceState::kOpened);
    EXPECT_EQ(ds::ServiceStateFor(s, "2", "0"), ds::ServiceState::kClosed);
    EXPECT_EQ(ds::ServiceStateFor(s, "2", "x"), ds::ServiceState::kUnchanged);
    EXPECT_EQ(ds::ServiceStateFor(s, "3", "1"), ds::ServiceState::kUnchanged);
}

TEST(WifiLines, TheDocumentedReply) {
    // A line has seven fields, with the name first and the signal last. Spaces after the commas
    // are dropped, and the last line counts even without a line end.
    const auto networks = ds::ParseWifiLines("Home, 1, 1, 3, 3, 1, 95\r\nOpen,2,0,0,0,0,9");
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0].name, "Home");
    EXPECT_EQ(networks[0].signal, 95);
    EXPECT_EQ(networks[1].name, "Open");
    EXPECT_EQ(ds::SignalIconId(networks[0].signal), 349);
    EXPECT_EQ(ds::SignalIconId(networks[1].signal), 350);
    const auto home = ds::SecurityOf(networks[0]);
    EXPECT_EQ(home.authmode, "WPA2PSK");
    EXPECT_EQ(home.encryptype, "AES");
    const auto open = ds::SecurityOf(networks[1]);
    EXPECT_EQ(open.authmode, "NONE");
    EXPECT_EQ(open.encryptype, "OPEN");
    EXPECT_FALSE(open.needs_key);
}

TEST(WifiLines, ShortLinesAreSkippedAndTheLastLineCountsOnce) {
    const std::string long_name(80, 'n');
    const auto networks =
        ds::ParseWifiLines("A,1,1,1\r\n\r\n" + long_name + ",0,1,0,1,0,50\r\nB,0,0,0,0,0,30\r\n");
    // The line with four fields and the blank one are skipped, and the final line end adds no
    // third network. The name of 80 letters is cut to 67 but its line is kept.
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0].name, std::string(67, 'n'));
    EXPECT_EQ(networks[1].name, "B");
}

struct SecurityCase {
    int32_t secured, auth, cipher, psk;
    const char* authmode;
    const char* encryptype;
};

class WifiSecurity : public ::testing::TestWithParam<SecurityCase> {};

TEST_P(WifiSecurity, Maps) {
    const auto& c = GetParam();
    ds::WifiNetwork n;
    n.secured = c.secured;
    n.auth_bits = c.auth;
    n.cipher_bits = c.cipher;
    n.psk_bits = c.psk;
    const auto s = ds::SecurityOf(n);
    EXPECT_EQ(s.authmode, c.authmode);
    EXPECT_EQ(s.encryptype, c.encryptype);
}

// With secured at 0 the other bits do not matter. Otherwise auth 1 is WPA and 2 is WPA2, cipher 1
// is TKIP and 2 is AES, and where both bits are set, as in 3, the higher one wins. No auth bits
// means WEP, with no cipher text. A psk of 1 appends PSK, so {1, 1, 2, 1} gives WPAPSK with AES.
INSTANTIATE_TEST_SUITE_P(Bits, WifiSecurity,
                         ::testing::Values(SecurityCase{0, 3, 3, 1, "NONE", "OPEN"},
                                           SecurityCase{1, 3, 3, 1, "WPA2PSK", "AES"},
                                           SecurityCase{1, 0, 0, 1, "WEPPSK", ""},
                                           SecurityCase{1, 0, 0, 0, "WEP", ""},
                                           SecurityCase{1, 1, 1, 0, "WPA", "TKIP"},
                                           SecurityCase{1, 1, 2, 1, "WPAPSK", "AES"},
                                           SecurityCase{1, 2, 1, 1, "WPA2PSK", "TKIP"}));

TEST(WifiSettings, TheRecordForAChoice) {
    ds::WirelessNicSettings base;
    base.interface_name = "wlan0";
    base.ssid = "Before";
    base.key = "old";
    ds::WifiNetwork open;
    open.name = "Open";
    // An open network has no use for a key, so neither "typed" nor the "old" one in the base may
    // reach the record. Fields that the choice does not concern, such as the interface name, carry
    // over.
    const auto s = ds::WirelessSettingsFor(base, open, "Open", "typed");
    EXPECT_EQ(s.enable, 1);
    EXPECT_EQ(s.ssid, "Open");
    EXPECT_EQ(s.key, "");
    EXPECT_EQ(s.interface_name, "wlan0");
    // With no network chosen and no name given, the base keeps its ssid and key and the typed key
    // is ignored, but enable is still set.
    const auto none = ds::WirelessSettingsFor(base, std::nullopt, "", "typed");
    EXPECT_EQ(none.ssid, "Before");
    EXPECT_EQ(none.key, "old");
    EXPECT_EQ(none.enable, 1);
    for (const char* bad : {"a\rb", "a\nb"})
        EXPECT_FALSE(ds::SafeDeviceText(bad));
    // The length is needed: built from the pointer alone, the string would end at the zero byte
    // and hold just "a".
    EXPECT_FALSE(ds::SafeDeviceText(std::string("a\0b", 3)));
    EXPECT_TRUE(ds::SafeDeviceText("pass word!"));
}

}  // namespace
