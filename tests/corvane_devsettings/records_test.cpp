// The settings records byte for byte, their size checks, and texts that do
// not fit their field or hold a line break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/devsettings/settings_records.h"

namespace {

using namespace corvane::devsettings;

// Checks the settings encoders against records written out by hand, then decodes the same bytes
// and expects the original settings back. The byte comparison fixes the layout, which a round trip
// alone could not do, since an encoder and decoder sharing a mistake would still agree. The later
// tests cover the edges: records one byte short or long, addresses that are refused when too long,
// and time names that are cut instead.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Zero padding marks the end of the text, so the text has to be shorter than the field to keep a
// closing NUL.
Bytes TextField(std::string_view text, size_t size) {
    Bytes out(size, 0);
    std::copy(text.begin(), text.end(), out.begin());
    return out;
}

// Valid in every field, so a test can spoil one of them and know that a refusal comes from that
// change.
NetSettings SampleNet() {
    NetSettings s;
    s.ip_type = 0;
    s.dns_type = 1;
    s.addresses = {"192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"};
    s.http_port = 8080;
    return s;
}

// The types take 2 bytes each, the five addresses 16 each and the port 2: 4 + 80 + 2 = 86.
TEST(SettingsRecords, NetInfoIsItsEightySixBytes) {
    const std::optional<Bytes> bytes = EncodeNetInfo(SampleNet());
    ASSERT_TRUE(bytes);
    const Bytes expected = Concat({{0x00, 0x00, 0x01, 0x00},
                                   TextField("192.168.1.10", 16),
                                   TextField("255.255.255.0", 16),
                                   TextField("192.168.1.1", 16),
                                   TextField("8.8.8.8", 16),
                                   TextField("8.8.4.4", 16),
                                   {0x90, 0x1F}});
    // Checks the hand-written bytes first, so a slip in the expectation is not blamed on the
    // encoder.
    ASSERT_EQ(expected.size(), kNetInfoBytes);
    EXPECT_EQ(*bytes, expected);
    EXPECT_EQ(DecodeNetInfo(*bytes), SampleNet());
}

// Gives each number a different value where it can: mode 4, zone 57 (0x39) and interval 1 would
// show up at once if two fields changed places.
TEST(SettingsRecords, TimeInfoIsItsHundredTwentyFourBytes) {
    TimeSettings s;
    s.now = {2014, 5, 6, 9, 3, 7};
    s.mode = kTimeModeServer;
    s.area = 57;
    s.set = s.now;
    s.server = "pool.ntp.org";
    s.interval = 1;
    s.gmt = "UTC+08:00";
    const std::optional<Bytes> bytes = EncodeTimeInfo(s);
    ASSERT_TRUE(bytes);
    // The year 2014 is 0x07DE with its low byte first; the last zero only pads the time to 8
    // bytes.
    const Bytes when = {0xDE, 0x07, 0x05, 0x06, 0x09, 0x03, 0x07, 0x00};
    const Bytes expected = Concat({when,
                                   {0x04, 0, 0, 0},
                                   {0x39, 0, 0, 0},
                                   when,
                                   TextField("pool.ntp.org", 48),
                                   {0x01, 0, 0, 0},
                                   TextField("UTC+08:00", 48)});
    ASSERT_EQ(expected.size(), kTimeInfoBytes);
    EXPECT_EQ(*bytes, expected);
    EXPECT_EQ(DecodeTimeInfo(*bytes), s);
}

TEST(SettingsRecords, InitSetIsOneLittleEndianWord) {
    EXPECT_EQ(EncodeInitSet(kInitRestart), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(EncodeInitSet(kInitFactoryReset), (Bytes{1, 0, 0, 0}));
    // A negative value must survive the trip, so the word is read back as signed.
    EXPECT_EQ(DecodeInitSet(EncodeInitSet(-2)), -2);
}

// Sizes one below and one above the right ones (86, 124 and 4) are refused, so a decoder neither
// reads past a short record nor ignores extra bytes.
TEST(SettingsRecords, DecodersTakeOnlyTheirSize) {
    for (size_t size : {size_t{0}, size_t{85}, size_t{87}})
        EXPECT_FALSE(DecodeNetInfo(Bytes(size))) << size;
    for (size_t size : {size_t{0}, size_t{123}, size_t{125}})
        EXPECT_FALSE(DecodeTimeInfo(Bytes(size))) << size;
    for (size_t size : {size_t{3}, size_t{5}})
        EXPECT_FALSE(DecodeInitSet(Bytes(size))) << size;
}

// An address cut short would be a different address, so one that does not fit is refused. Line
// breaks and NUL bytes are refused in addresses and server names alike.
TEST(SettingsRecords, TextsThatDoNotFitOrBreakLinesAreRefused) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // The explicit length 6 keeps the NUL inside the string; built from the literal alone it would
    // end at "1.2" and test nothing.
    const Case cases[] = {
        {"255.255.255.255", true},    // 15 bytes and the NUL: fits
        {"255.255.255.2550", false},  // 16 bytes
        {"1.2.3.4\r\n", false},      {"1.2.3.4\n", false}, {std::string("1.2\0.4", 6), false},
    };
    for (const Case& c : cases) {
        NetSettings s = SampleNet();
        s.addresses[kGateway] = c.text;
        EXPECT_EQ(EncodeNetInfo(s).has_value(), c.accepted) << c.text;
    }
    for (const std::string& server :
         {std::string("ntp\r\nx"), std::string("a\nb"), std::string("a\0b", 3)}) {
        TimeSettings t;
        t.server = server;
        EXPECT_FALSE(EncodeTimeInfo(t)) << server;
    }
}

// Time names are cut to 47 bytes, leaving room for the NUL in 48. The last character of gmt takes
// 3 bytes, so 46 + 3 = 49 does not fit; cutting at 47 would leave one stray byte, so the whole
// character goes and 46 remain.
TEST(SettingsRecords, LongTimeNamesAreCutToTheirField) {
    TimeSettings t;
    t.server = std::string(60, 's');
    t.gmt = std::string(46, 'g') + "时";  // would split the character at 47
    const std::optional<Bytes> bytes = EncodeTimeInfo(t);
    ASSERT_TRUE(bytes);
    const std::optional<TimeSettings> back = DecodeTimeInfo(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->server, std::string(47, 's'));
    EXPECT_EQ(back->gmt, std::string(46, 'g'));
}

}  // namespace
