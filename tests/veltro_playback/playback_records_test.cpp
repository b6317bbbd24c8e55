// The records of the playback members as bytes: the search request, the
// playback request and the record list, from their documented layouts.
#include <gtest/gtest.h>

#include <memory>

#include "veltro/playback/playback_records.h"

namespace veltro {
namespace {

// Numbers are little-endian: 0xDF, 7 is 0x07DF, or 2015. The fields add up to 4 + 4 + 2 + 2 + 4 +
// 8 + 8 = 32 bytes.
TEST(PlaybackRecords, SearchRequestFromItsBytes) {
    const std::vector<uint8_t> bytes = {
        10,   0, 0, 0,                 // records per page
        2,    0, 0, 0,                 // page
        1,    0,                       // new search
        0xE8, 3,                       // channel 1000 (all)
        1,    0, 0, 0,                 // alarm records
        0xDF, 7, 3, 7, 10, 20, 30, 0,  // 2015-03-07 10:20:30
        0xDF, 7, 3, 8, 0,  0,  0,  0,
    };
    const auto request = DecodeSearchRequest(bytes);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->record_count, 10);
    EXPECT_EQ(request->page, 2);
    EXPECT_EQ(request->new_search, 1);
    EXPECT_EQ(request->channel, 1000);
    EXPECT_EQ(request->record_type, 1);
    EXPECT_EQ(request->begin.year, 2015);
    EXPECT_EQ(request->begin.sec, 30);
    EXPECT_EQ(request->end.mday, 8);
    // The size must match exactly: one byte less or more than 32 is refused.
    EXPECT_FALSE(DecodeSearchRequest(std::vector<uint8_t>(31)).has_value());
    EXPECT_FALSE(DecodeSearchRequest(std::vector<uint8_t>(33)).has_value());
}

// The request is 20 bytes: two device words, the 8-byte time, and the duration at offset 16, where
// 0x2C, 1 is 300.
TEST(PlaybackRecords, PlaybackRequestRoundTripAndWords) {
    const std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xDF, 0x07,
                                        3,    7,    10,   20,   30,   0,    0x2C, 0x01, 0,    0};
    const auto request = DecodePlaybackRequest(bytes);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->device_word[0], 0x44332211u);
    EXPECT_EQ(request->device_word[1], 0x88776655u);
    EXPECT_EQ(request->duration, 300);
    // The year fills the low 16 bits, the month the next 8 and the day the top 8. The time word
    // packs hour, minute and second upwards from the lowest byte.
    EXPECT_EQ(DateWord(*request), 2015u | 3u << 16 | 7u << 24);
    EXPECT_EQ(TimeWord(*request), 10u | 20u << 8 | 30u << 16);
    EXPECT_EQ(EncodePlaybackRequest(*request), bytes);
    EXPECT_FALSE(DecodePlaybackRequest(std::vector<uint8_t>(19)).has_value());
}

// `count` is what the device claims, `entries` what may be encoded of it.
struct ListCase {
    int32_t count;
    size_t entries;  // what the block carries
};

class RecordList : public ::testing::TestWithParam<ListCase> {};

// A device's count is cut to the list's room; a negative one gives none.
TEST_P(RecordList, CountIsCutToTheList) {
    auto list = std::make_unique<CmdGetListSearchReocrdResp>();
    *list = {};
    list->total = 77;
    list->first = 5;
    list->count = GetParam().count;
    list->entries[0].year = 2023;
    list->entries[0].duration = 60;
    const std::vector<uint8_t> bytes = EncodeRecordList(*list);
    // The block's length follows the cut count, not the claimed one: a count of 3 gives 12 + 3 *
    // 20 = 72 bytes.
    ASSERT_EQ(bytes.size(), kRecordListHeadBytes + GetParam().entries * kPlaybackRequestBytes);
    EXPECT_EQ(bytes[0], 77);
    EXPECT_EQ(bytes[4], 5);
    // The count written into the head is the cut one as well, so a reader never walks past the
    // block.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, static_cast<int>(GetParam().entries));
    // Without entries the block ends after its 12-byte head, and the offsets below would lie
    // outside it.
    if (GetParam().entries > 0) {
        // An entry is laid out like a playback request: year at 8, duration at 16.
        EXPECT_EQ(bytes[12 + 8] | bytes[12 + 9] << 8, 2023);
        EXPECT_EQ(bytes[12 + 16], 60);
    }
}

// The cases sit on both sides of the limits: none, a few, exactly full, far too many, and
// negative.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordList,
    ::testing::Values(ListCase{0, 0}, ListCase{3, 3},
                      ListCase{KVP2P_SEARCH_RECORDS_MAX, KVP2P_SEARCH_RECORDS_MAX},
                      ListCase{1000000, KVP2P_SEARCH_RECORDS_MAX}, ListCase{-4, 0}));

}  // namespace
}  // namespace veltro
