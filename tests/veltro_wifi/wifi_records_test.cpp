// The Wi-Fi dialog's records against their documented bytes, the access-
// point list's bounds, and the names the list shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "veltro/ui/wifi/signal_icons.h"
#include "veltro/ui/wifi/wifi_records.h"

namespace veltro {
namespace {

// Builds access-point answers byte by byte and checks what the Wi-Fi record functions make of
// them. A number helper feeds an entry builder, whose entries are joined behind a count to form a
// whole answer for the parser. Settings are checked in both directions against bytes laid out by
// hand, and tables of cases cover the list's bounds, the signal steps and the choice of link.
std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// An entry is 40 bytes: the name in the first 32, zero-padded or cut, then security at offset 32
// and signal at offset 36, both little-endian.
std::vector<uint8_t> entry(const std::string& name, uint32_t security, uint32_t signal) {
    std::vector<uint8_t> e(32, 0);
    std::memcpy(e.data(), name.data(), std::min<size_t>(name.size(), 32));
    const auto s = le32(security), g = le32(signal);
    e.insert(e.end(), s.begin(), s.end());
    e.insert(e.end(), g.begin(), g.end());
    return e;
}

// The count is written as given and not taken from the entries, so a case can make the two
// disagree; -1 becomes FF FF FF FF.
std::vector<uint8_t> list(int32_t count, const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> out = le32(static_cast<uint32_t>(count));
    for (const auto& e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

TEST(WifiSetting, SixtyEightBytesBothWays) {
    _tagWifiSetting s{};
    PutWifiText(s.ssid, "home");
    PutWifiText(s.key, "k3y");
    s.security = 6;
    const auto bytes = EncodeWifiSetting(s);
    // 32 bytes of network name, 32 of key and 4 of security make 68. The expected bytes are set
    // without the encoder, so an error shared by encoder and decoder would still show.
    std::vector<uint8_t> expected(68, 0);
    std::memcpy(expected.data(), "home", 4);
    std::memcpy(expected.data() + 32, "k3y", 3);
    expected[64] = 6;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
    const _tagWifiSetting back = DecodeWifiSetting(bytes);
    EXPECT_EQ(WifiText(back.ssid), "home");
    EXPECT_EQ(WifiText(back.key), "k3y");
    EXPECT_EQ(back.security, 6u);
}

TEST(WifiSetting, TextsThatFillTheirFieldHaveNoNul) {
    _tagWifiSetting s{};
    const std::string full(32, 'n');
    // 35 characters go into a 32-byte field: "cut" is dropped and no terminator is left, so
    // reading back has to stop at the field's end.
    PutWifiText(s.ssid, full + "cut");
    PutWifiText(s.key, std::string(32, 'k'));
    EXPECT_EQ(WifiText(s.ssid), full);
    EXPECT_EQ(WifiText(s.key), std::string(32, 'k'));
}

// The name becomes part of the generated test's name, so it must be unique in the suite and hold
// only letters, digits or underscores.
struct ListCase {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t expected;
};

class ApListBounds : public ::testing::TestWithParam<ListCase> {};

TEST_P(ApListBounds, CountBoundedByBytesAndRoom) {
    EXPECT_EQ(ParseAccessPoints(GetParam().bytes).size(), GetParam().expected);
}

std::vector<std::vector<uint8_t>> entries(size_t n) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(entry("ap" + std::to_string(i), 3, 50));
    return out;
}

// The result is limited by the count, by the whole entries present and by the list's room. A count
// of 9 with 2 entries gives 2, a count of 1 with 3 entries gives 1, and the largest positive count
// with 30 entries gives 25. A negative count gives an empty list even though entries follow.
INSTANTIATE_TEST_SUITE_P(Lists, ApListBounds,
                         ::testing::Values(ListCase{"Empty", {}, 0},
                                           ListCase{"CountOnly", list(0, {}), 0},
                                           ListCase{"ShortCount", {1, 0}, 0},
                                           ListCase{"Three", list(3, entries(3)), 3},
                                           ListCase{"CountBeyondBytes", list(9, entries(2)), 2},
                                           ListCase{"PartialEntryDropped",
                                                    [] {
                                                        auto b = list(2, entries(2));
                                                        // Two entries make 4 + 80 = 84 bytes. With one byte
                                                        // gone, 79 remain after the count, which hold one
                                                        // whole entry and 39 bytes of a second.
                                                        b.resize(b.size() - 1);
                                                        return b;
                                                    }(),
                                                    1},
                                           ListCase{"NegativeCount", list(-1, entries(2)), 0},
                                           ListCase{"HugeCount", list(0x7FFFFFFF, entries(30)), 25},
                                           ListCase{"FewerThanCount", list(1, entries(3)), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApList, FieldsAndNamesWithoutNul) {
    // Fills the name field completely, so the name's end can come only from the field's size.
    const std::string full(32, 'W');
    const auto aps = ParseAccessPoints(list(2, {entry(full, 0, 9), entry("open", 6, 90)}));
    ASSERT_EQ(aps.size(), 2u);
    EXPECT_EQ(aps[0].name, full);
    EXPECT_EQ(aps[0].security, 0u);
    EXPECT_EQ(aps[0].signal, 9u);
    EXPECT_EQ(aps[1].name, "open");
    EXPECT_EQ(aps[1].security, 6u);
    EXPECT_EQ(aps[1].signal, 90u);
}

TEST(ApList, SecurityNames) {
    // Indexed by the security value: 1 to 6 have names, while 0 and 7, just outside that range,
    // give an empty text.
    const char* expected[] = {"",        "None",      "Wep",      "WPA-TKIP",
                              "WPA-AES", "WPA2-TKIP", "WPA2-AES", ""};
    for (uint32_t t = 0; t < 8; ++t)
        EXPECT_EQ(SecurityName(t), expected[t]) << t;
    EXPECT_EQ(SecurityName(0xFFFFFFFFu), "");
}

struct SignalCase {
    uint32_t signal;
    int icon;
};

class SignalIcons : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalIcons, StrengthToIcon) {
    EXPECT_EQ(SignalIconId(GetParam().signal), GetParam().icon);
    // Icon ids run from 204 with no bars to 209 with five, so the bar count is the distance from
    // 204.
    EXPECT_EQ(SignalIconBars(GetParam().icon), GetParam().icon - 204);
}

// Each pair holds the lowest and highest strength tested for an icon, which pins the steps at 10,
// 30, 50, 70 and 90. A strength of 1000 still gives the top icon.
INSTANTIATE_TEST_SUITE_P(Strengths, SignalIcons,
                         ::testing::Values(SignalCase{0, 204}, SignalCase{9, 204},
                                           SignalCase{10, 205}, SignalCase{29, 205},
                                           SignalCase{30, 206}, SignalCase{49, 206},
                                           SignalCase{50, 207}, SignalCase{69, 207},
                                           SignalCase{70, 208}, SignalCase{89, 208},
                                           SignalCase{90, 209}, SignalCase{1000, 209}));

struct WifiLinkCase {
    const char* id;
    const char* serial;
    int32_t type;
};

class WifiLink : public ::testing::TestWithParam<WifiLinkCase> {};

TEST_P(WifiLink, Choice) {
    EXPECT_EQ(ChooseWifiLinkType(GetParam().id),
              (WifiLinkChoice{GetParam().serial, GetParam().type}));
}

// "Local1234" loses its prefix and gets type 0. "Local123" has the same prefix but one digit
// fewer, and is kept whole with type 1, as are the identifiers without that prefix.
INSTANTIATE_TEST_SUITE_P(Identifiers, WifiLink,
                         ::testing::Values(WifiLinkCase{"Local1234", "1234", 0},
                                           WifiLinkCase{"Local123", "Local123", 1},
                                           WifiLinkCase{"Relay12345678", "Relay12345678", 1},
                                           WifiLinkCase{"ABCDEFGH1234", "ABCDEFGH1234", 1}));

}  // namespace
}  // namespace veltro
