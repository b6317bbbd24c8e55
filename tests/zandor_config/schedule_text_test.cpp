// The schedule text: parsing, formatting and their round trips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zandor/config/schedule_text.h"

namespace zandor {
namespace {

// Takes ints so that callers can pass plain numbers; the casts are needed because braces refuse to
// narrow an int variable.
ScheduleRange range(int sh, int sm, int ss, int eh, int em, int es) {
    return {static_cast<uint8_t>(sh), static_cast<uint8_t>(sm), static_cast<uint8_t>(ss),
            static_cast<uint8_t>(eh), static_cast<uint8_t>(em), static_cast<uint8_t>(es)};
}

TEST(ScheduleTextTest, WritesTheDocumentedExample) {
    ScheduleRecord r{};
    r.enabled = 1;
    r.number = 127;
    r.mask = 0x7F;
    r.range_count = 2;
    r.ranges[0] = range(8, 0, 0, 12, 0, 0);
    r.ranges[1] = range(13, 30, 0, 18, 0, 0);
    EXPECT_EQ(FormatScheduleText(r), "+ 127; 0x7F; 08:00:00-12:00:00, 13:30:00-18:00:00");
}

// Number 0 is written without a mask field. Number 5 brings the mask with it, in upper-case hex,
// so 0xab comes out as 0xAB.
TEST(ScheduleTextTest, WritesDisabledWithoutMaskOrRanges) {
    ScheduleRecord r{};
    EXPECT_EQ(FormatScheduleText(r), "_ 0");
    r.number = 5;
    r.mask = 0xab;
    EXPECT_EQ(FormatScheduleText(r), "_ 5; 0xAB");
}

// The number is 0 and so has no mask field: the first range follows it directly after "; " and the
// others after ", ".
TEST(ScheduleTextTest, WritesAtMostTenRanges) {
    ScheduleRecord r{};
    r.enabled = 1;
    r.range_count = 99;  // a caller's bad count never reads past the array
    for (auto& x : r.ranges)
        x = range(1, 2, 3, 4, 5, 6);
    std::string expected = "+ 0";
    for (int i = 0; i < 10; ++i)
        expected += std::string(i == 0 ? "; " : ", ") + "01:02:03-04:05:06";
    EXPECT_EQ(FormatScheduleText(r), expected);
}

// One input with the expected verdict and fields; the fields are not looked at when ok is false.
struct ParseCase {
    const char* text;
    bool ok;
    uint16_t enabled;
    uint16_t number;
    uint32_t mask;
    uint32_t ranges;
};

class ScheduleParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScheduleParseTest, ReadsTheFields) {
    const ParseCase& c = GetParam();
    ScheduleRecord r{};
    // Filled with a pattern that matches no expected value in the table, so a field the parser
    // leaves unset fails the comparison.
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(ParseScheduleText(c.text, &r), c.ok) << c.text;
    if (!c.ok) return;
    EXPECT_EQ(r.enabled, c.enabled);
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.mask, c.mask);
    EXPECT_EQ(r.range_count, c.ranges);
}

// A number other than 0 must be followed by ";" and a mask, read with the C prefixes: 010 is 8, 12
// is 12 and 0x7F is 127. After number 0 the ranges come at once. The space after the sign may be
// missing, as in "_0", but a space before the sign is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleParseTest,
    ::testing::Values(
        ParseCase{"_ 0", true, 0, 0, 0, 0}, ParseCase{"_0", true, 0, 0, 0, 0},
        ParseCase{"+ 0; 00:00:00-23:59:59", true, 1, 0, 0, 1},
        ParseCase{"+ 127; 0x7F; 08:00:00-12:00:00, 13:30:00-18:00:00", true, 1, 127, 0x7F, 2},
        ParseCase{"+ 3; 010", true, 1, 3, 8, 0},                     // octal mask
        ParseCase{"+ 3; 12; 01:00:00-02:00:00", true, 1, 3, 12, 1},  // decimal mask
        ParseCase{"+ 3", false, 0, 0, 0, 0},                         // number without ";"
        ParseCase{"* 0", false, 0, 0, 0, 0}, ParseCase{"", false, 0, 0, 0, 0},
        ParseCase{" + 0", false, 0, 0, 0, 0},
        // A range that cannot be read ends the list; what came before stays.
        ParseCase{"+ 0; 01:00:00-02:00:00, xx:00:00-03:00:00, 04:00:00-05:00:00", true, 1, 0, 0, 1},
        ParseCase{"+ 0; 01:00:00 02:00:00", true, 1, 0, 0, 0},  // no "-"
        ParseCase{"+ 0; 01:00-02:00:00", true, 1, 0, 0, 0},     // too few numbers
        ParseCase{"+ 0; ", true, 1, 0, 0, 0}));

// Range i runs from i:00 to i:30, so finding 09:00 to 09:30 at index 9 shows that the list lost
// its last entry and not an earlier one.
TEST(ScheduleTextTest, KeepsTheFirstTenOfElevenRanges) {
    std::string text = "+ 0";
    for (int i = 0; i < 11; ++i) {
        char part[48];  // room for any two numbers, so the compiler sees no truncation
        std::snprintf(part, sizeof part, "%s%02d:00:00-%02d:30:00", i == 0 ? "; " : ", ", i, i);
        text += part;
    }
    ScheduleRecord r{};
    ASSERT_TRUE(ParseScheduleText(text.c_str(), &r));
    ASSERT_EQ(r.range_count, 10u);
    EXPECT_EQ(r.ranges[9].start_hour, 9);
    EXPECT_EQ(r.ranges[9].end_minute, 30);
}

// Numbers are not checked against the clock: 300 becomes 44, 61 stays as it is and -1 becomes 255.
// For the oversized end hour the test asks only that the range still counts.
TEST(ScheduleTextTest, CutsBadNumbersToEightBits) {
    ScheduleRecord r{};
    ASSERT_TRUE(ParseScheduleText("+ 0; 300:61:-1-99999999999:0:0", &r));
    ASSERT_EQ(r.range_count, 1u);
    EXPECT_EQ(r.ranges[0].start_hour, 300 % 256);
    EXPECT_EQ(r.ranges[0].start_minute, 61);
    EXPECT_EQ(r.ranges[0].start_second, 255);  // -1
}

// The fill leaves 0xEE in every start hour, so the zeros expected at indexes 1 to 9 must have been
// written by the parser.
TEST(ScheduleTextTest, ClearsRangesBeyondTheCount) {
    ScheduleRecord r{};
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_TRUE(ParseScheduleText("+ 1; 0x1; 01:02:03-04:05:06", &r));
    EXPECT_EQ(r.range_count, 1u);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(r.ranges[i].start_hour, 0) << i;
}

// The texts are compared whole, so each must be in the writer's exact form: two-digit times,
// upper-case hex and its separators. 65535 and 0xFFFFFFFF are the largest 16-bit and 32-bit
// values, and the last row shows that a number other than 0 keeps its mask even when that is 0.
TEST(ScheduleTextTest, RoundTrips) {
    const char* texts[] = {
        "+ 0; 00:00:00-23:59:59",
        "_ 0",
        "+ 127; 0x7F; 08:00:00-12:00:00, 13:30:00-18:00:00",
        "_ 65535; 0xFFFFFFFF",
        "+ 1; 0x0; 00:00:01-00:00:02, 00:00:03-00:00:04, 00:00:05-00:00:06",
    };
    for (const char* text : texts) {
        ScheduleRecord r{};
        ASSERT_TRUE(ParseScheduleText(text, &r)) << text;
        EXPECT_EQ(FormatScheduleText(r), text);
    }
}

}  // namespace
}  // namespace zandor
