// The settings records byte for byte, written from their documented layout,
// and the plan list read only within its block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvane/devsettings/cloud_alarm.h"
#include "corvane/devsettings/log_search.h"
#include "corvane/devsettings/plan_read.h"
#include "corvane/devsettings/record_plan.h"
#include "corvane/devsettings/wireless_nic.h"
#include "tests/corvane_devsettings_pages/hex_bytes.h"

namespace ds = corvane::devsettings;
using pages_test::Hex;

namespace {

// Holds the settings records to fixed byte layouts, with hex literals that do not come from the
// encoders, so a field moved in both an encoder and its decoder still fails. Vec turns an
// encoder's array into a vector, so that it compares with what Hex returns, and Plan builds the
// entries for the record plan tests. Alarms and plans are also decoded, while log searches and
// wireless settings are only encoded. The parameterized test builds plan blocks whose count field
// can disagree with the bytes behind it.
template <size_t N>
std::vector<uint8_t> Vec(const std::array<uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

// Nothing is checked or clamped here, so an entry holds exactly what the test passes.
ds::RecordPlanEntry Plan(int32_t channel, int32_t state, ds::ClockTime begin, ds::ClockTime end,
                         std::vector<int32_t> days) {
    ds::RecordPlanEntry e;
    e.channel = channel;
    e.state = state;
    e.begin = begin;
    e.end = end;
    e.days = std::move(days);
    return e;
}

}  // namespace

TEST(CloudAlarmRecord, EightBytesInKeyOrderAndBack) {
    const ds::CloudAlarm a{1, 2, 0, 1, 1, 2, 0, 1};
    EXPECT_EQ(Vec(ds::EncodeCloudAlarm(a)), Hex("01 02 00 01 01 02 00 01"));
    const std::vector<uint8_t> bytes = Hex("01 02 00 01 01 02 00 01");
    EXPECT_EQ(ds::DecodeCloudAlarm(bytes), a);
    // Seven bytes are one short of the record, so the decoder must give no value at all, not a
    // partly filled one.
    EXPECT_FALSE(ds::DecodeCloudAlarm(std::span(bytes).first(7)));
    EXPECT_EQ(ds::kCloudAlarmKeys[1], "MontionDetectionLevel");
}

TEST(RecordPlanRecords, TheSetRecordOfTwoPlans) {
    const std::vector<ds::RecordPlanEntry> plans = {
        Plan(0, 3, {8, 5, 3}, {9, 7, 2}, {0, 2}),
        Plan(0, 3, {22, 0, 0}, {23, 59, 59}, {6}),
    };
    const auto record = ds::EncodePlanSet(plans);
    // The size is fixed whatever the number of plans: a 4-byte count and five slots of 48 bytes, 4
    // + 5 * 48 = 244.
    ASSERT_EQ(record.size(), 244u);
    const std::vector<uint8_t> expected = pages_test::TwoPlansSetRecord();
    EXPECT_EQ(Vec(record), expected);
}

TEST(RecordPlanRecords, AnEntryReadsBackWithItsPadsIgnored) {
    // By offset: channel 1 at 0, state 4 at 4, begin at 8 and end at 12 with a 7F pad as the
    // fourth byte of each, day count 3 at 16, then seven 4-byte day slots from 20. The count ends
    // the days at 0, 1, 6, so the four slots holding 5 must not show up in the entry.
    std::vector<uint8_t> bytes =
        Hex("01000000 04000000 0102037F 0405067F 03000000 00000000 01000000 06000000 05000000"
            "05000000 05000000 05000000");
    const ds::RecordPlanEntry e =
        ds::DecodePlanEntry(std::span<const uint8_t, 48>(bytes.data(), 48));
    EXPECT_EQ(e, Plan(1, 4, {1, 2, 3}, {4, 5, 6}, {0, 1, 6}));
    // Encoding writes the pads as 0.
    std::array<uint8_t, 48> out{};
    ds::EncodePlanEntry(e, out);
    EXPECT_EQ(out[11], 0);
    EXPECT_EQ(out[15], 0);
}

TEST(RecordPlanRecords, MoreThanThreePlansSetOnlyThree) {
    const std::vector<ds::RecordPlanEntry> plans(5, Plan(2, 3, {1, 1, 1}, {2, 2, 2}, {1}));
    const auto record = ds::EncodePlanSet(plans);
    EXPECT_EQ(record[0], 3);
    // The first unused slot starts at 4 + 3 * 48 = 148. From there to 244 the two slots must be
    // zero, although five plans were passed in.
    for (size_t i = 4 + 3 * 48; i < record.size(); ++i)
        ASSERT_EQ(record[i], 0) << i;
}

struct ListCase {
    const char* name;
    int32_t count;    // the count field
    size_t entries;   // entries the block really holds
    size_t extra;     // bytes after them
    // The smallest of the count, the whole entries present and 3, and 0 for a negative count.
    size_t expected;  // entries read
};

class PlanListClamp : public ::testing::TestWithParam<ListCase> {};

// Each block is an exact heap allocation, so a read past it is caught by
// AddressSanitizer.
TEST_P(PlanListClamp, ReadsOnlyWhatTheBlockHolds) {
    const ListCase& c = GetParam();
    const size_t size = 4 + c.entries * 48 + c.extra;
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    std::memset(block.get(), 0, size);
    std::memcpy(block.get(), &c.count, 4);  // the test runs little-endian
    for (size_t i = 0; i < c.entries; ++i) {
        block[4 + i * 48] = static_cast<uint8_t>(i);  // channel
        // With the block zeroed, these seven days all read as day 0, so every entry uses its full
        // 48 bytes.
        block[4 + i * 48 + 16] = 7;                   // day count
    }
    const auto list = ds::DecodePlanList(std::span<const uint8_t>(block.get(), size));
    ASSERT_TRUE(list);
    // The count is reported as the device sent it, even -4 or 0x7FFFFFFF; only the entries read
    // are limited.
    EXPECT_EQ(list->device_count, c.count);
    ASSERT_EQ(list->entries.size(), c.expected);
    for (size_t i = 0; i < list->entries.size(); ++i) {
        EXPECT_EQ(list->entries[i].channel, static_cast<int32_t>(i));
        EXPECT_EQ(list->entries[i].days.size(), 7u);
    }
}

// The 47 extra bytes are one short of a third entry, so a size check that rounded up would read
// past the block. In "hugeCount", multiplying the count by 48 in 32 bits would overflow.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PlanListClamp,
    ::testing::Values(ListCase{"two", 2, 2, 0, 2}, ListCase{"countBeyondBytes", 26, 1, 0, 1},
                      ListCase{"countBeyondBytesPartial", 5, 2, 47, 2},
                      ListCase{"moreThanThree", 5, 5, 0, 3}, ListCase{"negative", -4, 2, 0, 0},
                      ListCase{"empty", 0, 0, 0, 0}, ListCase{"hugeCount", 0x7FFFFFFF, 0, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordPlanRecords, BlocksThatAreNoList) {
    // Three bytes cannot hold the 4-byte count. The long block below is all zeros, a count of 0,
    // so only its length can be the reason to refuse it.
    const std::vector<uint8_t> short_block = {1, 0, 0};
    EXPECT_FALSE(ds::DecodePlanList(short_block));
    const std::vector<uint8_t> too_long(1301, 0);
    EXPECT_FALSE(ds::DecodePlanList(too_long));
    // A facade answer that is a number is never a list, however large.
    for (int32_t code : {1, 7, 100, 0x40000000}) {
        const ds::PlanRead read = ds::PlanReadFrom(platform::automation::Variant(code));
        EXPECT_FALSE(read.list) << code;
        EXPECT_EQ(read.code, code);
    }
}

TEST(LogSearchRecord, TheDocumentedCondition) {
    const auto begin = ds::ParseLogDateTime("2013-12-5", "8:05:00");
    const auto end = ds::ParseLogDateTime("2013/12/25", "18:00:00");
    ASSERT_TRUE(begin && end);
    const ds::LogSearch search{*begin, *end, ds::kLogTypeAny};
    EXPECT_FALSE(ds::BeginAfterEnd(search));
    // Each time takes 8 bytes: DD 07 is 2013 with the low byte first, then month, day, hour,
    // minute, second and a 0. Four zero bytes follow, and the type fills bytes 20 to 23, where any
    // type is -1, or FF four times.
    EXPECT_EQ(Vec(ds::EncodeLogSearch(search)),
              Hex("DD 07 0C 05 08 05 00 00 DD 07 0C 19 12 00 00 00 00 00 00 00 FF FF FF FF"));
    const ds::LogSearch typed{*begin, *begin, 2};
    EXPECT_EQ(Vec(ds::EncodeLogSearch(typed)).back(), 0);
    EXPECT_EQ(Vec(ds::EncodeLogSearch(typed))[20], 2);
}

TEST(WirelessRecord, TwoHundredFortyEightBytesInFieldOrder) {
    ds::WirelessNicSettings s;
    s.enable = 1;
    s.interface_name = "wlan0";
    s.ssid = "Home";
    s.authmode = "WPA2PSK";
    s.encryptype = "AES";
    s.key = std::string(60, 'k');  // longer than its field: cut, still terminated
    s.dhcpen = 1;
    s.svrip = "10.0.0.2";
    s.netmask = "255.255.255.0";
    s.gateway = "10.0.0.1";
    s.mac = "00:11:22:33:44:55";
    const auto bytes = ds::EncodeWirelessNic(s);
    ASSERT_EQ(bytes.size(), 248u);
    // Reads up to the first zero byte, so it also proves that each field is terminated. The key
    // has 48 bytes, 116 to 163; without a terminator the text would run on into the 1 at 164 and
    // differ from 47 letters.
    auto text_at = [&](size_t at) {
        return std::string(reinterpret_cast<const char*>(&bytes[at]));
    };
    EXPECT_EQ(Vec(bytes).at(0), 1);
    EXPECT_EQ(text_at(4), "wlan0");
    EXPECT_EQ(text_at(20), "Home");
    EXPECT_EQ(text_at(68), "WPA2PSK");
    EXPECT_EQ(text_at(92), "AES");
    EXPECT_EQ(text_at(116), std::string(47, 'k'));
    EXPECT_EQ(bytes[164], 1);
    EXPECT_EQ(text_at(168), "10.0.0.2");
    EXPECT_EQ(text_at(184), "255.255.255.0");
    EXPECT_EQ(text_at(200), "10.0.0.1");
    EXPECT_EQ(text_at(216), "00:11:22:33:44:55");
    // The library's C record holds the same bytes.
    const CtpWirelessNicInfo info = ds::ToCtpWirelessNic(s);
    // Comparing all 248 bytes also covers the unused tail behind each text, which the reads above
    // stop short of.
    EXPECT_EQ(std::memcmp(&info, bytes.data(), bytes.size()), 0);
}
