// The picture size read from sequence parameter sets (libx264's, High
// profile), and damaged ones that must give no size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/decoder/sps_size.h"

namespace decoder {
namespace {

// Turns two hex digits into each byte after a four-byte start code, so "67" becomes 0, 0, 0, 1,
// 0x67. An odd digit at the end is dropped by the loop bound, and std::stoi throws on a pair that
// does not start with a hex digit.
std::vector<uint8_t> unit_from_hex(const std::string& hex) {
    std::vector<uint8_t> unit = {0, 0, 0, 1};
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        unit.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return unit;
}

struct SpsCase {
    const char* name;
    const char* hex;  // NAL unit without its start code
    bool readable;
    uint32_t width, height;  // whole macroblocks
};

// Readable rows expect the coded size, not the cropped one: 1080 rows need 67.5 macroblocks, so
// the height is 68 * 16 = 1088. The "truncated" row is the first six bytes of the 1080p set. Sizes
// in unreadable rows are placeholders that the test does not compare.
const SpsCase kCases[] = {
    {"cif_320x240", "6764000dacb40a0fd808800000030080000019078a155000", true, 320, 240},
    {"hd_1280x720", "6764001facb402802dd808800000030080000019078c195000", true, 1280, 720},
    {"fhd_1920x1080", "67640028acb403c0113f2e0220000003002000000641e3065400", true, 1920, 1088},
    {"qhd_2560x1440", "67640032acb4014005ad80880000030008000003019078c19500", true, 2560, 1440},
    {"truncated", "67640028acb4", false, 0, 0},
    {"long_zero_run", "676400280000000000000000", false, 0, 0},
    {"not_an_sps", "6588840021", false, 0, 0},
    {"empty_sps", "67", false, 0, 0},
};

class SpsSizeTest : public ::testing::TestWithParam<SpsCase> {};

TEST_P(SpsSizeTest, ReadsTheCodedSize) {
    const SpsCase& c = GetParam();
    const std::vector<uint8_t> unit = unit_from_hex(c.hex);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(
        read_sps_picture_size(unit.data(), static_cast<uint32_t>(unit.size()), &width, &height),
        c.readable);
    if (c.readable) {
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Sps, SpsSizeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The length of 10 is deliberately not zero, so the refusal has to come from the null pointer and
// not from an empty unit.
TEST(SpsSize, NullUnitGivesNoSize) {
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_FALSE(read_sps_picture_size(nullptr, 10, &width, &height));
}

}  // namespace
}  // namespace decoder
