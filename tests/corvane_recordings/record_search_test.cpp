// The device's record search as the browser speaks it: the request's bytes,
// replies that claim more than they hold, the paging and the channel
// choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "corvane/recordings/record_search.h"

namespace {

using namespace corvane::recordings;

// The fields are little-endian and sit in a fixed order: record_count 50 is 32 00 00 00, then
// page, the new-search flag, the channel, the record type and the two times. ChannelValue(0) gives
// 1000, which is 0x03E8 and so goes out as E8 03. A time takes eight bytes: 2024 as E8 07, one
// byte each for month, day, hour, minute and second, and a closing zero.
TEST(RecordSearchRequest, IsTheThirtyTwoBytesTheDeviceReads) {
    SearchRequest request;
    request.record_count = 50;
    request.page = 1;
    request.new_search = 1;
    request.channel = ChannelValue(0);
    request.record_type = static_cast<int32_t>(RecordType::kAlarm);
    request.begin = {2024, 3, 5, 7, 8, 9};
    request.end = {2024, 3, 6, 0, 0, 0};
    const std::vector<uint8_t> expected = {0x32, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                           0x01, 0x00, 0xE8, 0x03, 0x01, 0x00, 0x00, 0x00,
                                           0xE8, 0x07, 0x03, 0x05, 0x07, 0x08, 0x09, 0x00,
                                           0xE8, 0x07, 0x03, 0x06, 0x00, 0x00, 0x00, 0x00};
    const auto bytes = EncodeSearchRequest(request);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

// Builds a reply: a 12-byte head of three little-endian 32-bit numbers, then `entries` blocks of
// 20 bytes. `count` is only written into the head and never compared with `entries`, so a caller
// can make a reply that claims more or fewer records than it carries.
std::vector<uint8_t> Reply(int32_t total, int32_t first, int32_t count, size_t entries) {
    std::vector<uint8_t> out;
    for (int32_t v : {total, first, count})
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    for (size_t i = 0; i < entries; ++i) {
        // Bytes 8 to 14 hold the start time, 2024-3-5 7:08, with the entry's index as its second
        // so that a test can tell the rows apart. The five bytes not listed are zero.
        uint8_t entry[20] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4,
                             0xA5, 0xA6, 0xA7, 0xE8, 0x07,
                             3,    5,    7,    8,    static_cast<uint8_t>(i)};
        out.insert(out.end(), entry, entry + 20);
    }
    return out;
}

// The rows expected are the smallest of the count (a negative one taken as 0), the entries held,
// the number requested and a ceiling of 64.
struct ClampCase {
    const char* name;
    int32_t count;      // what the reply says
    size_t entries;     // what it holds
    int32_t requested;  // what was asked for
    size_t rows;        // rows listed
};

class RecordPageClamp : public ::testing::TestWithParam<ClampCase> {};

// Each reply is its own heap block of exactly its size: a read past it is
// caught by the address sanitizer.
TEST_P(RecordPageClamp, ListsOnlyWhatTheReplyHolds) {
    const ClampCase& c = GetParam();
    const std::vector<uint8_t> reply = Reply(900, 51, c.count, c.entries);
    const auto page = DecodeRecordPage(reply, c.requested);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->total, 900);
    EXPECT_EQ(page->first, 51);
    // This has to stop the test on a mismatch, because the loop below indexes records up to
    // c.rows.
    ASSERT_EQ(page->records.size(), c.rows);
    for (size_t i = 0; i < c.rows; ++i) {
        EXPECT_EQ(page->records[i].start.second, i);
        EXPECT_EQ(page->records[i].entry[0], 0xA0);
        EXPECT_EQ(page->records[i].entry[19], 0);
    }
}

// The 70-entry case asks for 100, so neither the request nor the bytes limit it and only the
// ceiling of 64 does. A negative count still decodes to a page, just one without rows. The names
// become part of the test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, RecordPageClamp,
                         ::testing::Values(ClampCase{"as_said", 3, 3, 50, 3},
                                           ClampCase{"count_beyond_bytes", 50, 2, 50, 2},
                                           ClampCase{"huge_count", 0x7FFFFFFF, 4, 50, 4},
                                           ClampCase{"negative_count", -5, 4, 50, 0},
                                           ClampCase{"more_than_asked", 30, 30, 20, 20},
                                           ClampCase{"beyond_block_size", 70, 70, 100, 64},
                                           ClampCase{"half_entry", 2, 1, 50, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two outcomes are told apart: 11 bytes, one short of the head, give no page at all, while a whole
// head with an incomplete entry gives a page with no records.
TEST(RecordPage, AReplyShorterThanItsHeadListsNothing) {
    const std::vector<uint8_t> reply = Reply(1, 1, 1, 0);
    EXPECT_FALSE(DecodeRecordPage(std::span(reply).first(11), 50).has_value());
    // A half entry after the head is not read.
    std::vector<uint8_t> half = Reply(1, 1, 1, 1);
    // The 12-byte head plus 19 of the entry's 20 bytes.
    half.resize(12 + 19);
    ASSERT_TRUE(DecodeRecordPage(half, 50).has_value());
    EXPECT_TRUE(DecodeRecordPage(half, 50)->records.empty());
}

TEST(RecordPage, RowsNameTheStartWithoutLeadingZeros) {
    RemoteRecord record;
    record.start = {2024, 3, 5, 7, 8, 9};
    EXPECT_EQ(record.RowName(), "2024-3-5-7-8-9.v264");
    EXPECT_TRUE(record.Playable());
    record.start = {};
    EXPECT_EQ(record.RowName(), "0-0-0-0-0-0.v264");
    EXPECT_FALSE(record.Playable());
    // A zero day alone makes the record unplayable, even with the year and month set.
    record.start = {2024, 3, 0, 1, 1, 1};
    EXPECT_FALSE(record.Playable());
}

// `page` and `count` are compared only where `next` is true; the zeros in the other rows are not
// checked.
struct PagingCase {
    int32_t total;
    int32_t first;  // of the page shown now
    bool next;      // whether Next asks for a page
    int32_t page;   // the page it asks for
    int32_t count;  // and how many records
    int32_t pages;
};

// The range a search starts with holds the last day: from the same moment
// a day before to the end of today, whenever the page was made (a day's
// first second, its last, a new year, a leap day).
TEST(DefaultRange, HoldsTheLastDayUpToTheEndOfToday) {
    const char* previous = std::getenv("TZ");
    // Copied because the setenv call below may invalidate the pointer getenv returned. Afterwards
    // `previous` serves only to tell an unset TZ from an empty one.
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct Case {
        std::time_t now;
        SearchTime begin;
        SearchTime end;
    };
    // The first moment is 2023-11-14 22:13:20 UTC, so the range begins at that time on the 13th
    // and ends at 23:59:59 on the 14th. These values hold only with TZ set to UTC.
    const Case cases[] = {
        {1700000000, {2023, 11, 13, 22, 13, 20}, {2023, 11, 14, 23, 59, 59}},
        {1704067200, {2023, 12, 31, 0, 0, 0}, {2024, 1, 1, 23, 59, 59}},
        {1704067199, {2023, 12, 30, 23, 59, 59}, {2023, 12, 31, 23, 59, 59}},
        {1709251199, {2024, 2, 28, 23, 59, 59}, {2024, 2, 29, 23, 59, 59}},
    };
    // The checks in this loop are EXPECTs, so a failed one still lets the test reach the code that
    // restores TZ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        const SearchRange range = DefaultSearchRange(c.now);
        EXPECT_EQ(range.begin, c.begin);
        EXPECT_EQ(range.end, c.end);
        // Unlike a range of one instant, the search is not refused.
        EXPECT_LT(range.begin, range.end);
    }
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// With 50 to a page, 120 records make 3 pages. From first = 51, page 2, the next is page 3 with
// 120 - 100 = 20 records; from first = 1 it is a full 50. A total of 100 shown from 51 is already
// at its end, and a total of 0 has no pages.
TEST(Paging, NextPageAsksForTheRestOnTheLast) {
    const PagingCase cases[] = {
        {100, 1, true, 2, 50, 2}, {100, 51, false, 0, 0, 2},  {120, 51, true, 3, 20, 3},
        {120, 1, true, 2, 50, 3}, {120, 101, false, 0, 0, 3}, {50, 1, false, 0, 0, 1},
        {0, 1, false, 0, 0, 0},   {51, 1, true, 2, 1, 2},
    };
    for (const PagingCase& c : cases) {
        PagingState paging;
        paging.new_search = 1;
        // The state is fresh, so the current page can only be worked out from the reply's `first`.
        paging.Take({c.total, c.first, {}});
        EXPECT_EQ(paging.NextPage(), c.next) << c.total << " " << c.first;
        // Checked for the refused cases too: the flag is cleared even when there is no next page.
        EXPECT_EQ(paging.new_search, 0);
        EXPECT_EQ(paging.pages, c.pages);
        if (c.next) {
            EXPECT_EQ(paging.page, c.page) << c.total << " " << c.first;
            EXPECT_EQ(paging.record_count, c.count) << c.total << " " << c.first;
        }
    }
}

TEST(Paging, PreviousPageStopsAtTheFirst) {
    PagingState paging;
    paging.Take({120, 1, {}});
    EXPECT_FALSE(paging.PreviousPage());
    // First = 101 is page 3, so going back leads to page 2, which is a full page of 50.
    paging.Take({120, 101, {}});
    ASSERT_TRUE(paging.PreviousPage());
    EXPECT_EQ(paging.page, 2);
    EXPECT_EQ(paging.record_count, 50);
}

TEST(Paging, OnlyAChangedSearchIsNewAndEverySearchStartsAtPageOne) {
    SearchCriteria criteria{1, {2024, 1, 1, 0, 0, 0}, {2024, 1, 2, 0, 0, 0}, 1000};
    PagingState paging;
    paging.BeginSearch(criteria);
    EXPECT_EQ(paging.new_search, 1);
    paging.Take({120, 1, {}});
    ASSERT_TRUE(paging.NextPage());
    // The comma expression takes the second page's reply and then moves on, leaving record_count
    // at the 20 that remain. The repeated search below must put it back to 50.
    ASSERT_TRUE((paging.Take({120, 51, {}}), paging.NextPage()));
    EXPECT_EQ(paging.record_count, 20);
    paging.BeginSearch(criteria);
    EXPECT_EQ(paging.new_search, 0);
    EXPECT_EQ(paging.page, 1);
    EXPECT_EQ(paging.record_count, 50);
    // Each copy differs from the base search in one field, so a field left out of the comparison
    // would show up.
    SearchCriteria changed[4] = {criteria, criteria, criteria, criteria};
    changed[0].record_type = 2;
    changed[1].begin.second = 1;
    changed[2].end.minute = 1;
    changed[3].channel = 0;
    for (const SearchCriteria& c : changed) {
        // Returns to the base search first, so that `c` is compared with it and not with the
        // previous changed copy.
        paging.BeginSearch(criteria);
        paging.BeginSearch(c);
        EXPECT_EQ(paging.new_search, 1);
        EXPECT_EQ(paging.Request(c).new_search, 1);
    }
}

// With no channel or one there is nothing to choose, so only the given default name is listed.
// Twelve channels give 13 entries, "All" being the first.
TEST(Channels, SeveralChannelsOfferAllThenEachOne) {
    EXPECT_EQ(ChannelEntries(0, "Default"), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(ChannelEntries(1, "Default"), (std::vector<std::string>{"Default"}));
    const std::vector<std::string> twelve = ChannelEntries(12, "Default");
    ASSERT_EQ(twelve.size(), 13u);
    EXPECT_EQ(twelve[0], "All");
    EXPECT_EQ(twelve[1], "Channel01");
    EXPECT_EQ(twelve[9], "Channel09");
    EXPECT_EQ(twelve[10], "Channel10");
    EXPECT_EQ(twelve[12], "Channel12");
    // The argument is the position in the list: 0 becomes 1000, and the others become zero-based
    // channel numbers, so position 3, "Channel03", is sent as 2.
    EXPECT_EQ(ChannelValue(0), 1000);
    EXPECT_EQ(ChannelValue(1), 0);
    EXPECT_EQ(ChannelValue(3), 2);
    // An absurd channel count is cut to kMaxChannels; the one extra entry is "All".
    EXPECT_EQ(ChannelEntries(100000, "Default").size(), static_cast<size_t>(kMaxChannels) + 1);
}

}  // namespace
