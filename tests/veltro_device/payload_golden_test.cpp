// The device object's payloads against their documented bytes, and the
// link choice and result map as tables.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "veltro/device/p2p/p2p_device.h"
#include "veltro/device/p2p/p2p_payloads.h"

namespace veltro {
namespace {

// Runs the payload builders and encoders on fixed inputs and compares whole byte sequences, so a
// moved field, a changed width or a swapped byte order fails a test. No device or network is
// involved. Requests mostly go through a Build function, which picks the field values, and then an
// Encode function, which lays them out; the helper here copies the fixed-size array into a vector
// so that length and content are compared together. The link choice and result map tests call one
// pure function per lookup and check it against table rows.
template <size_t N>
std::vector<uint8_t> bytes(const std::array<uint8_t, N>& a) {
    return {a.begin(), a.end()};
}

// The first three numbers are the inputs; `expected` is the whole 16-byte request. The channel
// starts at byte 0, a 2 stands at byte 4 in each row, and what is derived from selector and stream
// word starts at byte 8. The selector decides how the word is read and is not always sent: in the
// row with selector 3, no 3 appears in the bytes.
struct StartVideoCase {
    const char* name;
    int32_t selector;
    int32_t stream_word;
    int32_t channel;
    std::vector<uint8_t> expected;
};

class StartVideoGolden : public ::testing::TestWithParam<StartVideoCase> {};

TEST_P(StartVideoGolden, Bytes) {
    const auto& c = GetParam();
    EXPECT_EQ(bytes(EncodeStartVideoReq(BuildStartVideoReq(c.selector, c.stream_word, c.channel))),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, StartVideoGolden,
    ::testing::Values(
        // The device's defaults: selector 101, stream word 1, channel 0.
        StartVideoCase{"Default", 101, 1, 0, {0, 0, 0, 0, 2, 0, 0, 0, 0x65, 0, 0, 0, 0, 0, 0, 0}},
        // The zoom call's word 1 x 65536 + 101: bits 16..23 into bytes 10-11.
        StartVideoCase{
            "SecondStream", 101, 65637, 0, {0, 0, 0, 0, 2, 0, 0, 0, 0x65, 0, 1, 0, 0, 0, 0, 0}},
        // Only bits 16..23 count with selector 101.
        StartVideoCase{"HighBitsDropped",
                       101,
                       0x7F02FFFF,
                       0,
                       {0, 0, 0, 0, 2, 0, 0, 0, 0x65, 0, 2, 0, 0, 0, 0, 0}},
        // Another selector sends the word's low 16 bits and 0.
        StartVideoCase{"OtherSelector",
                       3,
                       0x00021234,
                       5,
                       {5, 0, 0, 0, 2, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// `value` is what the caller passes and `sent_value` what must reach the payload; they differ
// where the code takes no value.
struct PtzCase {
    int32_t code;
    int32_t value;
    uint32_t sent_value;
};

class PtzGolden : public ::testing::TestWithParam<PtzCase> {};

TEST_P(PtzGolden, ValueOnlyForCodes129To131) {
    const auto& c = GetParam();
    // The code is spread over bytes 4 and 5, low byte first, but only the low byte of the value is
    // written here, so a row's `sent_value` must stay within 0 to 255. Code 129 with value 5
    // expects 0x81 at byte 4 and 5 at byte 8.
    const std::vector<uint8_t> expected = {0,
                                           0,
                                           0,
                                           0,
                                           static_cast<uint8_t>(c.code),
                                           static_cast<uint8_t>(c.code >> 8),
                                           0,
                                           0,
                                           static_cast<uint8_t>(c.sent_value),
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0};
    EXPECT_EQ(bytes(EncodePtzCtrlReq(BuildPtzCtrlReq(c.code, c.value))), expected);
}

// 128 and 132 sit just outside the range that carries a value, so an off-by-one at either end
// shows up as a 5 where 0 is expected.
INSTANTIATE_TEST_SUITE_P(Codes, PtzGolden,
                         ::testing::Values(PtzCase{129, 5, 5}, PtzCase{130, 7, 7},
                                           PtzCase{131, 9, 9}, PtzCase{128, 5, 0},
                                           PtzCase{132, 5, 0}, PtzCase{1, 5, 0}));

TEST(PayloadGolden, ColourRequest) {
    // The four settings take one byte each, in argument order, behind eight zero bytes.
    EXPECT_EQ(bytes(EncodeSetVideoColorReq(BuildSetVideoColorReq(50, 60, 70, 80))),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 50, 60, 70, 80}));
}

TEST(PayloadGolden, DateAndDatetime) {
    const kcs_datetime at{2023, 5, 7, 8, 9, 10, 0};
    // The year takes two bytes, low byte first: 2023 is 0x07E7 and goes out as E7 07. The other
    // fields take one byte each, with the month counted from 1.
    EXPECT_EQ(bytes(EncodeKcsDatetime(at)),
              (std::vector<uint8_t>{0xE7, 0x07, 0x05, 0x07, 0x08, 0x09, 0x0A, 0x00}));
    EXPECT_EQ(bytes(EncodeKcsDate(kcs_date{2023, 5, 7})),
              (std::vector<uint8_t>{0xE7, 0x07, 0x05, 0x07}));
}

TEST(PayloadGolden, LocalDatetimeOfATime) {
    // The time is made from local calendar fields and turned back into local fields, so the
    // expected bytes do not depend on the machine's time zone. `tm_mon` counts from 0, so 4 here
    // is the 5 in the payload.
    std::tm tm{};
    tm.tm_year = 2023 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 7;
    tm.tm_hour = 8;
    tm.tm_min = 9;
    tm.tm_sec = 10;
    // A negative value lets mktime work out whether daylight saving time applies; a fixed 0 or 1
    // could shift the hour in some zones.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_EQ(bytes(EncodeKcsDatetime(LocalDatetime(t))),
              (std::vector<uint8_t>{0xE7, 0x07, 0x05, 0x07, 0x08, 0x09, 0x0A, 0x00}));
}

TEST(PayloadGolden, DayWordsBothWays) {
    // The year fills the high 16 bits, then month and day take a byte each: 2023, 5, 7 gives 07E7
    // 05 07. Unlike the encoded date, this is a number, so the year comes first when written in
    // hex. The way back uses another date, 0x0C for 12 and 0x1F for 31, so each direction is held
    // to a literal and matching mistakes in both cannot cancel out.
    EXPECT_EQ(DayWordOfDate(kcs_date{2023, 5, 7}), 0x07E70507u);
    const kcs_date d = DateOfDayWord(0x07E70C1Fu);
    EXPECT_EQ(d.year, 2023);
    EXPECT_EQ(d.mon, 12);
    EXPECT_EQ(d.mday, 31);
}

TEST(PayloadGolden, RecordDaysQuery) {
    // First day, last day, then four zero bytes: 4 + 4 + 4 makes 12.
    EXPECT_EQ(bytes(EncodeRecordDaysReq(kcs_date{2023, 5, 1}, kcs_date{2023, 5, 31})),
              (std::vector<uint8_t>{0xE7, 0x07, 5, 1, 0xE7, 0x07, 5, 31, 0, 0, 0, 0}));
}

TEST(PayloadGolden, SoundAndPowerRequests) {
    EXPECT_EQ(bytes(EncodeStartAudioReq(BuildStartAudioReq())), (std::vector<uint8_t>{1, 0, 0, 0}));
    // The argument is not sent as it is: 7 goes out as 1, while 0 stays 0.
    EXPECT_EQ(bytes(EncodeSetPowerFreqReq(BuildSetPowerFreqReq(7))),
              (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(bytes(EncodeSetPowerFreqReq(BuildSetPowerFreqReq(0))),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes(EncodeWord(kTalkCodecQuery)), (std::vector<uint8_t>{101, 0, 0, 0}));
}

TEST(PayloadGolden, TalkBlockOfOneCaptureBlock) {
    // 960 bytes of PCM are 480 G.711 bytes behind the codec byte.
    const std::vector<uint8_t> encoded(480, 0xD5);
    const auto block = EncodeTalkBlock(2, encoded);
    ASSERT_EQ(block.size(), 481u);
    EXPECT_EQ(block[0], 0x02);
    EXPECT_EQ(block[1], 0xD5);
}

// One identifier gives two answers: `serial` and `type` for the live connection, `settings_serial`
// and `settings_type` for the settings connection. They are kept apart because the prefix may be
// cut for one and kept for the other.
struct LinkCase {
    const char* id;
    const char* serial;
    int32_t type;
    const char* settings_serial;
    int32_t settings_type;
};

class LinkChoiceTable : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkChoiceTable, LiveAndSettingsConnections) {
    const auto& c = GetParam();
    EXPECT_EQ(ChooseLinkType(c.id), (LinkChoice{c.serial, c.type})) << c.id;
    EXPECT_EQ(ChooseSettingsLinkType(c.id), (LinkChoice{c.settings_serial, c.settings_type}))
        << c.id;
}

// A prefix counts only in its exact case and with enough text behind it: Local1234, nine
// characters, loses its prefix and gets type 0, while Local123, eight characters, stays whole and
// gets 1 or 11. Relay12345678 is cut for the live connection only; the settings connection keeps
// the whole identifier, with type 11 for both. Identifiers with no usable prefix, the empty one
// included, pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, LinkChoiceTable,
    ::testing::Values(LinkCase{"Local12345678", "12345678", 0, "12345678", 0},
                      LinkCase{"Local123", "Local123", 1, "Local123", 11},
                      LinkCase{"Local1234", "1234", 0, "1234", 0},
                      LinkCase{"Relay12345678", "12345678", 11, "Relay12345678", 11},
                      LinkCase{"Relay123", "Relay123", 1, "Relay123", 11},
                      LinkCase{"ABCD12345678", "ABCD12345678", 1, "ABCD12345678", 11},
                      LinkCase{"local12345678", "local12345678", 1, "local12345678", 11},
                      LinkCase{"", "", 1, "", 11}));

struct MapCase {
    int32_t link;
    int32_t control;
};

class ResultMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(ResultMap, Maps) {
    EXPECT_EQ(MapLinkResult(GetParam().link), GetParam().control);
}

// Several link results share one control result, such as 1 and 6 giving 2005, so the map cannot be
// turned round. The last five rows, from 5 to 555, all give 2024: a negative or unlisted result
// still comes out as a failure and not as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultMap,
    ::testing::Values(MapCase{0, 0}, MapCase{1, 2005}, MapCase{6, 2005}, MapCase{2, 2017},
                      MapCase{4, 2017}, MapCase{3, 2009}, MapCase{9, 2009}, MapCase{7, 2011},
                      MapCase{8, 2012}, MapCase{10, 2004}, MapCase{13, 2022}, MapCase{14, 2019},
                      MapCase{15, 2006}, MapCase{101, 2010}, MapCase{103, 2008}, MapCase{104, 2002},
                      MapCase{105, 2015}, MapCase{5, 2024}, MapCase{102, 2024}, MapCase{106, 2024},
                      MapCase{-107, 2024}, MapCase{555, 2024}));

}  // namespace
}  // namespace veltro
