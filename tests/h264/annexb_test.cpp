// The Annex-B splitter that the decoder tests and benchmarks rely on.
#include "tools/media/annexb/annexb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// NAL units given as (start code length, header byte, first payload byte).
struct Nal {
    // Only 4 adds the extra zero byte; every other value gives the three-byte code.
    int start_code;
    uint8_t header;
    uint8_t first;
};

std::vector<uint8_t> stream_of(const std::vector<Nal>& nals) {
    std::vector<uint8_t> s;
    for (const Nal& n : nals) {
        if (n.start_code == 4) s.push_back(0);
        // The closing 0x5A 0x11 are non-zero, so no payload byte can be taken for part of the next
        // start code. {4, 0x67, 0x42} becomes 00 00 00 01 67 42 5A 11, eight bytes.
        s.insert(s.end(), {0, 0, 1, n.header, n.first, 0x5A, 0x11});
    }
    return s;
}

constexpr uint8_t kFirstMbZero = 0x88;   // ue(v) "1": first_mb_in_slice = 0
// 0x24 is 0010 0100: two leading zeros, a one, then two bits of value 0, so 2^2 - 1 + 0 = 3. Any
// non-zero value marks a slice that continues the current picture.
constexpr uint8_t kFirstMbLater = 0x24;  // ue(v) "00100": 3

struct SplitCase {
    const char* name;
    std::vector<Nal> nals;
    // One inner list per expected access unit, holding the low five bits of each header byte: 0x67
    // gives 7, 0x65 gives 5, 0x41 gives 1.
    std::vector<std::vector<uint8_t>> unit_types;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SplitCase.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitTest : public testing::TestWithParam<SplitCase> {};

// Each case opens a unit by a different sign: a delimiter, a parameter set or SEI after a slice,
// or a slice whose first_mb_in_slice is 0. The names become test name suffixes, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Streams, SplitTest,
                         testing::Values(SplitCase{"Delimited",
                                                   {{4, 0x09, 0xF0},
                                                    {4, 0x67, 0x42},
                                                    {4, 0x68, 0xCE},
                                                    {4, 0x65, kFirstMbZero},
                                                    {4, 0x09, 0xF0},
                                                    {4, 0x41, kFirstMbZero}},
                                                   {{9, 7, 8, 5}, {9, 1}}},
                                         SplitCase{"HeadersBeforeKeyPictures",
                                                   {{4, 0x67, 0x42},
                                                    {4, 0x68, 0xCE},
                                                    {3, 0x65, kFirstMbZero},
                                                    {3, 0x41, kFirstMbZero},
                                                    {4, 0x67, 0x42},
                                                    {4, 0x68, 0xCE},
                                                    {3, 0x65, kFirstMbZero}},
                                                   {{7, 8, 5}, {1}, {7, 8, 5}}},
                                         SplitCase{"SeveralSlicesPerPicture",
                                                   {{4, 0x65, kFirstMbZero},
                                                    {3, 0x65, kFirstMbLater},
                                                    {3, 0x41, kFirstMbZero},
                                                    {3, 0x41, kFirstMbLater},
                                                    {3, 0x41, kFirstMbLater}},
                                                   {{5, 5}, {1, 1, 1}}},
                                         SplitCase{"SeiOpensTheNextPicture",
                                                   {{4, 0x06, 0x05},
                                                    {4, 0x65, kFirstMbZero},
                                                    {4, 0x06, 0x05},
                                                    {4, 0x41, kFirstMbZero}},
                                                   {{6, 5}, {6, 1}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SplitTest, UnitsStartWhereAPictureStarts) {
    const std::vector<uint8_t> stream = stream_of(GetParam().nals);
    // The units are views into stream, which must stay alive and unchanged while they are used.
    const auto units = annexb::split_access_units(stream);
    std::vector<std::vector<uint8_t>> types;
    size_t covered = 0;
    for (const auto& unit : units) {
        types.push_back(annexb::nal_types(unit));
        covered += unit.size();
    }
    EXPECT_EQ(types, GetParam().unit_types);
    EXPECT_EQ(covered, stream.size()) << "units cover the stream";
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(units.empty());
    // The first unit begins at its start code, including the extra zero byte of the four-byte
    // form.
    EXPECT_EQ(units.front().data(), stream.data());
}

TEST(AnnexB, NothingWithoutStartCodes) {
    // 0, 0, 2 matches a start code up to its last byte.
    const std::vector<uint8_t> bytes = {1, 2, 3, 0, 0, 2, 9};
    EXPECT_TRUE(annexb::split_access_units(bytes).empty());
    EXPECT_TRUE(annexb::split_nal_units({}).empty());
}

}  // namespace
