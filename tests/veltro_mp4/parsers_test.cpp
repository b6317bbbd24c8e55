// The picture-size parsers and the unit splitter, as tables of cases.
#include <gtest/gtest.h>

#include "tests/veltro_mp4/box_walk.h"
#include "veltro/media/mp4/nal_units.h"
#include "veltro/media/mp4/picture_size.h"

namespace {

using mp4_test::hex;
using veltro::mp4::NalUnitWalker;
using veltro::mp4::parse_jpeg_size;
using veltro::mp4::parse_sps;

// Runs parse_sps, parse_jpeg_size and NalUnitWalker over tables of small inputs written as hex.
// Each table row becomes a test of its own, named by the row's name field, which therefore must be
// unique in its table and hold only letters, digits and underscores. The parsers answer with an
// optional-like result that is empty for input they refuse, while the walker hands out units until
// it returns an empty one.
struct SpsCase {
    const char* name;
    const char* sps;  // as libx264 wrote it, emulation-prevention bytes in
    uint32_t width;
    uint32_t height;
    uint8_t profile;
};

// Every one holds 00 00 03 sequences; 1080 is coded as 1088 and cropped;
// 576i is coded as 18 rows of field pairs.
const SpsCase kSpsCases[] = {
    {"high_1080p", "67640028acd940780227e5c044000003000400000300c83c60c658", 1920, 1080, 100},
    {"main_576p", "674d401eeca05809360220000003002000000641e2c5b2c0", 704, 576, 77},
    {"baseline_240p", "6742c00dd90141fb011000000300100000030320f142a480", 320, 240, 66},
    {"high_576i", "6764001eacd940b424d8088000000300800000190f8a14cb", 720, 576, 100},
    {"high_720p", "6764001facd9405005bb011000000300100000030320f1831960", 1280, 720, 100},
    {"high444_288p", "67f4000d919b282c12d808800000030080000019078a14cb", 352, 288, 244},
    {"high_144p", "6764000bacd942c4ec0440000003004000000c83c50a6580", 176, 144, 100},
};

class SpsSize : public ::testing::TestWithParam<SpsCase> {};

// The size is the one after cropping and the profile is the second byte of the SPS, such as 0x64 =
// 100 or 0xf4 = 244. The ASSERT has to precede the accesses through info.
TEST_P(SpsSize, DisplayedSize) {
    const auto info = parse_sps(hex(GetParam().sps));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, GetParam().width);
    EXPECT_EQ(info->height, GetParam().height);
    EXPECT_EQ(info->profile_idc, GetParam().profile);
}

INSTANTIATE_TEST_SUITE_P(X264, SpsSize, ::testing::ValuesIn(kSpsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The last row is zeros behind the level byte: 80 zero bits without the 1 that ends an Exp-Golomb
// prefix. The parser must give up there instead of counting on or shifting too far.
TEST(SpsSize, RefusesWhatIsNoSps) {
    const char* bad[] = {
        "",
        "68ebe3cb22c0",                  // a PPS
        "676400",                        // cut short
        "67640028ac",                    // cut inside the Exp-Golomb values
        "6764002800000000000000000000",  // a value of more than 32 bits
    };
    for (const char* text : bad)
        EXPECT_FALSE(parse_sps(hex(text))) << text;
}

struct JpegCase {
    const char* name;
    const char* bytes;
    uint32_t width;  // 0: no size
    uint32_t height;
};

// A segment length counts its own two bytes, so ffe0 0004 covers two more. The frame header stores
// height before width, the reverse of the columns here: 01e0 0280 is 640 by 480. Fill bytes and
// the length-less marker ffd0 are stepped over. A scan (ffda) before any frame header, a length
// past the end, bytes that are no marker and a zero dimension give no size.
const JpegCase kJpegCases[] = {
    {"sof0_after_app0", "ffd8 ffe0 0004 0000 ffc0 0011 08 01e0 0280 03 012200 021101 031101", 640,
     480},
    {"fill_bytes", "ffd8 ffff ffc0 000b 08 0010 0020 01 011100", 32, 16},
    {"progressive", "ffd8 ffc2 000b 08 0100 0200 01 011100", 512, 256},
    {"restart_marker_skipped", "ffd8 ffd0 ffc0 000b 08 0002 0003 01 011100", 3, 2},
    {"not_jpeg", "0000 ffc0 000b 08 0002 0003 01 011100", 0, 0},
    {"data_before_frame", "ffd8 ffda 0008 010100 3f00", 0, 0},
    {"segment_overruns", "ffd8 ffe0 ff00 00", 0, 0},
    {"lost_chain", "ffd8 1234 ffc0 000b 08 0002 0003 01 011100", 0, 0},
    {"zero_size", "ffd8 ffc0 000b 08 0000 0003 01 011100", 0, 0},
    {"short_sof", "ffd8 ffc0 0004 0800", 0, 0},
};

class JpegSize : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegSize, FromTheFrameHeader) {
    const auto size = parse_jpeg_size(hex(GetParam().bytes));
    // Width 0 marks a row that must be refused; its height is not looked at.
    if (GetParam().width == 0) {
        EXPECT_FALSE(size);
    } else {
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, GetParam().width);
        EXPECT_EQ(size->height, GetParam().height);
    }
}

INSTANTIATE_TEST_SUITE_P(Segments, JpegSize, ::testing::ValuesIn(kJpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    const char* frame;
    std::vector<const char*> units;
};

// Zeros before a start code or at the end belong to no unit, so 674200 gives 6742, while the 03 of
// an escaped sequence stays in. Bytes before the first code form a unit, and so does input without
// any code.
const SplitCase kSplitCases[] = {
    {"four_byte_codes", "00000001 6742 00000001 68ce 00000001 6588", {"6742", "68ce", "6588"}},
    {"three_byte_codes", "000001 6742 000001 68ce 000001 6588", {"6742", "68ce", "6588"}},
    {"mixed_codes", "00000001 6742 000001 6588 00000001 4188", {"6742", "6588", "4188"}},
    {"trailing_zeros", "00000001 674200 0000 00000001 6588 0000", {"6742", "6588"}},
    {"empty_units", "00000001 00000001 6588 000001", {"6588"}},
    {"no_start_code", "65881234", {"65881234"}},
    {"bytes_before_first_code", "0912 00000001 6588", {"0912", "6588"}},
    {"escaped_zeros_stay", "00000001 65000003 0100", {"65000003 01"}},
    {"nothing", "", {}},
    {"only_a_code", "00000001", {}},
};

class NalSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(NalSplit, Units) {
    const auto frame = hex(GetParam().frame);
    NalUnitWalker walker(frame);
    std::vector<std::vector<uint8_t>> got;
    // An empty unit is the end signal, so the walker itself must skip empty units. If it returned
    // the one between two adjacent codes in empty_units, this loop would stop before 6588.
    for (auto unit = walker.next(); !unit.empty(); unit = walker.next())
        got.emplace_back(unit.begin(), unit.end());
    std::vector<std::vector<uint8_t>> want;
    for (const char* u : GetParam().units)
        want.push_back(hex(u));
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(StartCodes, NalSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
